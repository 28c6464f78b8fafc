#include "runtime/printing.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/function_table.hpp"
#include "pc/bios/printer.hpp"
#include "pc/dos/dos_names.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using host_arguments::call_dos;
using host_arguments::failed;
using host_arguments::number_of;
using host_arguments::path_call;
using Arguments = std::span<const Value>;

constexpr std::uint16_t standard_printer = 4;  // DOS's handle of PRN

// Writes the bytes to a DOS handle; the DOS error code when DOS refused them, 0 when all went.
std::uint16_t dos_write(Host& host, std::uint16_t handle, std::string_view bytes) {
  for (std::size_t from = 0; from < bytes.size(); from += 0xFFFF) {
    const std::size_t count = std::min<std::size_t>(bytes.size() - from, 0xFFFF);
    host.machine().write_block(
        dos_files::data_segment, 0,
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data() + from), count));
    pc::Registers registers;
    registers.set_ah(0x40);
    registers.bx = handle;
    registers.cx = static_cast<std::uint16_t>(count);
    registers.ds = dos_files::data_segment;
    registers = call_dos(host, registers);
    if (failed(registers)) return registers.ax;
    if (registers.ax != count) return 39;  // the disk is full
  }
  return 0;
}

void close_handle(Host& host, std::optional<std::uint16_t>& handle) {
  if (!handle) return;
  pc::Registers registers;
  registers.set_ah(0x3E);
  registers.bx = *handle;
  call_dos(host, registers);
  handle.reset();
}

// A file of SET PRINTER TO or SET ALTERNATE TO: `extension` added to a name without one (not to
// a device's), created, or with `additive` opened at its end.
std::optional<std::uint16_t> open_output(Host& host, std::string name, bool additive,
                                         std::string_view extension) {
  const std::size_t base =
      name.find_last_of("\\:") == std::string::npos ? 0 : name.find_last_of("\\:") + 1;
  const bool device = pc::dos_device_name(std::string_view(name).substr(base)).has_value();
  if (!device && name.find('.', base) == std::string::npos) name += extension;
  if (additive) {
    pc::Registers open = path_call(host, 0x3D, name.c_str());
    open.set_al(0x01);  // for writing
    const pc::Registers opened = call_dos(host, open);
    if (!failed(opened)) {
      pc::Registers end;
      end.set_ah(0x42);
      end.set_al(0x02);
      end.bx = opened.ax;
      call_dos(host, end);
      return opened.ax;
    }
  }
  const pc::Registers created = call_dos(host, path_call(host, 0x3C, name.c_str()));
  if (failed(created)) {
    throw host::HostError("SET: " + name + " cannot be created for the output (DOS error " +
                          std::to_string(created.ax) + ")");
  }
  return created.ax;
}

// The printer's status through the BIOS: ready when not busy, selected and without an error.
bool printer_ready(Host& host) {
  pc::Registers registers;
  registers.set_ah(0x02);
  registers.dx = 0;
  host.machine().interrupt(0x17, registers);
  const std::uint8_t status = registers.ah();
  return (status & pc::printer_status::failed) == 0 &&
         (status & pc::printer_status::selected) != 0 &&
         (status & pc::printer_status::not_busy) != 0;
}

struct PrintingRecord {
  std::shared_ptr<PrintState> state;
  std::shared_ptr<LanguageSettings> settings;
};

// EJECT: a form feed to the printer; the print head at the top of the new page.
Value eject(PrintingRecord& record, Host& host, Arguments) {
  print_text(host, *record.state, "\f");
  return Value::nil();
}

Value print_row(PrintingRecord& record, Host&, Arguments) {
  return Value::integer(record.state->row);
}

Value print_column(PrintingRecord& record, Host&, Arguments) {
  return Value::integer(record.state->column);
}

// SETPRC(row, column): where the print head is taken to be, nothing printed.
Value set_print_position(PrintingRecord& record, Host&, Arguments arguments) {
  record.state->row = std::max(number_of(arguments, 1, record.state->row), 0);
  record.state->column = std::max(number_of(arguments, 2, record.state->column), 0);
  return Value::nil();
}

Value is_printer(PrintingRecord&, Host& host, Arguments) {
  return Value::logical(printer_ready(host));
}

// As `doslayer routines` lists them (docs/runtime.md).
constexpr auto printing_functions = std::to_array<host::FunctionEntry<PrintingRecord>>({
    {"EJECT", &eject, "none", "NIL; a form feed: the printer's next page"},
    {"PROW", &print_row, "none", "numeric: the print head's row"},
    {"PCOL", &print_column, "none", "numeric: the print head's column"},
    {"SETPRC", &set_print_position, "row, column", "NIL; where the print head is taken to be"},
    {"ISPRINTER", &is_printer, "none", "logical: the printer on LPT1 is ready"},
});

}  // namespace

void print_text(Host& host, PrintState& state, std::string_view text) {
  if (text.empty()) return;
  const std::uint16_t handle = state.print_file.value_or(standard_printer);
  if (const std::uint16_t error = dos_write(host, handle, text); error != 0) {
    throw host::HostError(state.print_file ? "the print file cannot be written (DOS error " +
                                                 std::to_string(error) + ")"
                                           : std::string("the printer is not ready"));
  }
  for (const char c : text) {
    if (c == '\r') {
      state.column = 0;
    } else if (c == '\n') {
      ++state.row;
    } else if (c == '\f') {
      state.row = 0;
      state.column = 0;
    } else if (c == '\b') {
      state.column = std::max(state.column - 1, 0);
    } else {
      ++state.column;
    }
  }
}

void print_position(Host& host, PrintState& state, const LanguageSettings& settings, int row,
                    int column) {
  row = std::max(row, 0);
  column = std::max(column, 0) + settings.margin;
  if (row < state.row) print_text(host, state, "\f");
  std::string lines;
  for (int at = state.row; at < row; ++at) lines += "\r\n";
  print_text(host, state, lines);
  if (column < state.column) print_text(host, state, "\r");
  print_text(host, state, std::string(static_cast<std::size_t>(column - state.column), ' '));
}

void write_alternate(Host& host, PrintState& state, std::string_view text) {
  if (!state.alternate_file || text.empty()) return;
  if (const std::uint16_t error = dos_write(host, *state.alternate_file, text); error != 0) {
    throw host::HostError("the alternate file cannot be written (DOS error " +
                          std::to_string(error) + ")");
  }
}

void register_printing_functions(Host& host, const std::shared_ptr<PrintState>& state,
                                 const std::shared_ptr<LanguageSettings>& settings,
                                 SettingFiles& files) {
  host::register_functions(host, std::make_shared<PrintingRecord>(PrintingRecord{state, settings}),
                           printing_functions);
  files.print_file = [state](Host& running, const std::string& name, bool additive) {
    close_handle(running, state->print_file);
    if (!name.empty()) state->print_file = open_output(running, name, additive, ".PRN");
  };
  files.alternate_file = [state](Host& running, const std::string& name, bool additive) {
    close_handle(running, state->alternate_file);
    if (!name.empty()) state->alternate_file = open_output(running, name, additive, ".TXT");
  };
}

}  // namespace doslayer
