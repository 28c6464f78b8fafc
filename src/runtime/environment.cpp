#include "runtime/environment.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "host/function_table.hpp"
#include "pc/bios/speaker.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/little_endian.hpp"
#include "pc/dos/dos_kernel.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using host_arguments::argument;
using host_arguments::call_dos;
using Arguments = std::span<const Value>;

// What the functions keep between calls: the exit code QUIT ends with.
struct EnvironmentRecord {
  std::uint8_t exit_code = 0;
};

constexpr double nanoseconds_per_tick = 65536.0 / pc::pit_input_hertz * 1e9;  // 18.2 a second
constexpr double lowest_tone_hertz = double{pc::pit_input_hertz} / 65536.0;

// Waits `nanoseconds` of the machine's time as a program waits for the timer: the clock moves
// on (in real time on a live machine) and scheduled events run meanwhile.
void wait_for(pc::Machine& machine, std::uint64_t nanoseconds) {
  const std::uint64_t deadline = machine.now_nanoseconds() + nanoseconds;
  while (machine.now_nanoseconds() < deadline) {
    machine.idle(std::chrono::nanoseconds(deadline - machine.now_nanoseconds()));
  }
}

// TONE(frequency, duration): the speaker sounds the frequency (Hz) for the duration in timer
// ticks (18.2 a second; fractions count); below 18.3 Hz, where the timer cannot count so slowly,
// it stays silent for the duration. Port 61h is put back as it was.
Value tone(EnvironmentRecord&, Host& host, Arguments arguments) {
  const Value* frequency_argument = argument(arguments, 1);
  const Value* duration_argument = argument(arguments, 2);
  const double frequency = frequency_argument != nullptr && frequency_argument->is_numeric()
                               ? frequency_argument->number()
                               : 0.0;
  const double ticks = duration_argument != nullptr && duration_argument->is_numeric()
                           ? duration_argument->number()
                           : 1.0;
  if (!(ticks > 0.0)) return Value::nil();
  pc::Machine& machine = host.machine();
  const std::uint8_t kept = machine.in_byte(pc::system_control_port);
  if (frequency >= lowest_tone_hertz) {
    const auto divisor = static_cast<std::uint16_t>(
        std::clamp(std::lround(pc::pit_input_hertz / frequency), 1L, 65535L));
    machine.out_byte(pc::pit_control_port, pc::pit_control::channel_2_square_wave);
    machine.out_byte(pc::pit_channel_2_port, pc::low_byte(divisor));
    machine.out_byte(pc::pit_channel_2_port, pc::high_byte(divisor));
    machine.out_byte(pc::system_control_port, kept | 0x03);
  }
  wait_for(machine,
           static_cast<std::uint64_t>(std::llround(std::min(ticks, 1e7) * nanoseconds_per_tick)));
  machine.out_byte(pc::system_control_port, kept);
  return Value::nil();
}

// GETENV(name): the value of the variable in the program's DOS environment (the block its PSP
// names), the name compared in either case; "" when there is none.
Value getenv(EnvironmentRecord&, Host& host, Arguments arguments) {
  std::string name = host_arguments::string_of(arguments, 1).value_or("");
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.empty()) return Value::string({});
  pc::Registers psp;
  psp.set_ah(0x62);
  psp = call_dos(host, psp);
  pc::Machine& machine = host.machine();
  const std::uint16_t segment = machine.read_word(psp.bx, 0x2C);
  std::uint16_t at = 0;
  constexpr std::uint16_t limit = 0x8000;  // an environment block is at most 32 KiB
  while (at < limit && machine.read_byte(segment, at) != 0) {
    std::string variable;
    for (std::uint8_t byte = 0; at < limit && (byte = machine.read_byte(segment, at)) != 0; ++at) {
      variable += static_cast<char>(byte);
    }
    ++at;
    const std::size_t equals = variable.find('=');
    std::string key = variable.substr(0, equals);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (equals != std::string::npos && key == name)
      return Value::string(variable.substr(equals + 1));
  }
  return Value::string({});
}

// DOSERROR([code]): the code of the last DOS error (function 59h). A code given becomes the
// extended error DOS reports until a DOS call fails again (function 5D0Ah), with the class,
// action and locus DOS gives that code.
Value doserror(EnvironmentRecord&, Host& host, Arguments arguments) {
  pc::Registers query;
  query.set_ah(0x59);
  query.bx = 0;
  Value result = Value::integer(call_dos(host, query).ax);
  const Value* code = argument(arguments, 1);
  if (code != nullptr && code->is_numeric()) {
    const auto number = static_cast<std::uint16_t>(host::numeric_as_long(*code));
    const pc::ExtendedError details = pc::extended_error_of(static_cast<pc::DosError>(number));
    pc::Machine& machine = host.machine();
    constexpr std::uint16_t list = dos_files::first_path_offset;
    for (std::uint16_t offset = 0; offset < 22; ++offset) {
      machine.write_byte(dos_files::path_segment, static_cast<std::uint16_t>(list + offset), 0);
    }
    machine.write_word(dos_files::path_segment, list, number);
    machine.write_byte(dos_files::path_segment, list + 2, details.action);
    machine.write_byte(dos_files::path_segment, list + 3, details.error_class);
    machine.write_byte(dos_files::path_segment, list + 5, details.locus);
    pc::Registers set;
    set.ax = 0x5D0A;
    set.ds = dos_files::path_segment;
    set.dx = list;
    call_dos(host, set);
  }
  return result;
}

// ERRORLEVEL([code]): the exit code QUIT ends the program with (at first 0); a code given (0 to
// 255) becomes it.
Value errorlevel(EnvironmentRecord& record, Host&, Arguments arguments) {
  Value result = Value::integer(record.exit_code);
  const Value* code = argument(arguments, 1);
  if (code != nullptr && code->is_numeric()) {
    record.exit_code = static_cast<std::uint8_t>(host::numeric_as_long(*code));
  }
  return result;
}

// QUIT(): ends the program through DOS (function 4Ch) with ERRORLEVEL()'s code.
Value quit(EnvironmentRecord& record, Host& host, Arguments) {
  pc::Registers end;
  end.set_ah(0x4C);
  end.set_al(record.exit_code);
  call_dos(host, end);
  return Value::nil();
}

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto environment_functions = std::to_array<host::FunctionEntry<EnvironmentRecord>>({
    {"TONE", &tone, "frequency, duration in ticks",
     "NIL; sounds the speaker for duration / 18.2 seconds"},
    {"GETENV", &getenv, "name",
     "character: the variable's value in the DOS environment, \"\" when it has none"},
    {"DOSERROR", &doserror, "[code]", "numeric: the last DOS error's code before the call"},
    {"ERRORLEVEL", &errorlevel, "[code]", "numeric: the exit code before the call"},
    {"QUIT", &quit, "none", "does not return: the program ends with ERRORLEVEL()"},
});

}  // namespace

std::function<void()> register_environment_functions(Host& host) {
  const auto record = std::make_shared<EnvironmentRecord>();
  host::register_functions(host, record, environment_functions);
  return [record] { *record = EnvironmentRecord(); };
}

}  // namespace doslayer
