// The C interface of include/doslayer/doslayer.h over Program, the routine table, the host
// library, the machine and the front-end registry. No C++ exception leaves a function of this
// file: each becomes a status and the program's last error.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "doslayer/doslayer.h"
#include "frontends/common/front_end_registry.hpp"
#include "frontends/common/printer_output.hpp"
#include "frontends/common/screenshot.hpp"
#include "frontends/sound/live_sound.hpp"
#include "host/host_error.hpp"
#include "hosts/c/foreign_host.hpp"
#include "hosts/c/values.hpp"
#include "layer/table/routines.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/printer.hpp"
#include "pc/bios/speaker.hpp"
#include "pc/bios/speaker_audio.hpp"
#include "pc/bios/video_bios.hpp"
#include "pc/core/adapter.hpp"
#include "pc/core/clock.hpp"
#include "pc/core/code_page_437.hpp"
#include "pc/core/cpu_profile.hpp"
#include "pc/core/program_termination.hpp"
#include "pc/machine/machine.hpp"
#include "program/program.hpp"
#include "runtime/key_codes.hpp"

static_assert(DOSLAYER_ABI_VERSION == 1, "the soname and the version script follow this number");

struct doslayer_program {
  std::unique_ptr<doslayer::Program> program;
  // A reader (a const function) that fails leaves its message too.
  mutable std::string last_error;
  int exit_code = 0;
  bool ended = false;
  void* user_data = nullptr;
  // The events scheduled through the interface that have not run yet, for doslayer_cancel.
  struct PendingEvent {
    std::uint64_t number;  // the machine's
    doslayer_event_function function;
    void* user;
  };
  std::vector<PendingEvent> pending_events;
  const doslayer::frontends::FrontEndKind* front_end_kind = nullptr;
  doslayer::frontends::FrontEndOptions front_end_options;
  // Created (so its options are checked) with the program, opened by doslayer_attach, dropped
  // by doslayer_detach.
  std::unique_ptr<doslayer::frontends::SessionFrontEnd> front_end;
  bool attached = false;
  int clock = DOSLAYER_CLOCK_DEFAULT;
  int sound = DOSLAYER_SOUND_DEFAULT;
  // The innermost routine running now (null when none): the outer ones are running too, each
  // waiting for a call-back into the host.
  const doslayer::RoutineEntry* running = nullptr;
  // What the printer ports print to (doslayer_attach_printer), LPT1 first.
  std::array<std::unique_ptr<doslayer::frontends::HostPrinterOutput>,
             doslayer::pc::Printer::port_count>
      printers;

  // The program's machine, also for the readers: a const program is one the host does not
  // change, while reading the machine may need its non-const accessors.
  doslayer::pc::Machine& machine() const { return program->machine(); }

  void end(int code) {
    ended = true;
    exit_code = code;
    last_error = "the program ended";
  }

  // Closes the front-end (never throws); the next attach makes a new one.
  void close_front_end() noexcept {
    if (!attached) return;
    attached = false;
    front_end->close(machine());
    front_end.reset();
    if (clock != DOSLAYER_CLOCK_PACED) machine().set_live(false);
  }
};

namespace {

using doslayer::host::HostError;
using doslayer::library::ForeignHost;
using doslayer::pc::ProgramTermination;

// Every operation is there but the host functions' call-back, which a host need not have.
bool complete(const doslayer_host_operations& ops) {
  return ops.param_count && ops.param_type && ops.param_string && ops.param_length &&
         ops.param_int && ops.param_long && ops.param_logical && ops.return_int &&
         ops.return_long && ops.return_logical && ops.return_string && ops.return_bytes &&
         ops.return_nil && ops.release_locks && ops.alloc && ops.free;
}

void write_error(char* error, size_t error_size, const std::string& message) {
  if (error == nullptr || error_size == 0) return;
  const size_t length = std::min(message.size(), error_size - 1);
  std::memcpy(error, message.data(), length);
  error[length] = '\0';
}

int refuse(const doslayer_program& program, int status, std::string message) {
  program.last_error = std::move(message);
  return status;
}

// Runs `body` (which returns a status) and makes every exception its status: a host error (a
// call-back that failed), a refused argument, or any other failure of the machine.
template <typename Body>
int caught(const doslayer_program& program, Body&& body) {
  try {
    return body();
  } catch (const HostError& failure) {
    return refuse(program, DOSLAYER_HOST_ERROR, failure.what());
  } catch (const std::invalid_argument& failure) {
    return refuse(program, DOSLAYER_BAD_ARGUMENT, failure.what());
  } catch (const std::exception& failure) {
    return refuse(program, DOSLAYER_FAILED, failure.what());
  } catch (...) {
    return refuse(program, DOSLAYER_FAILED, "an unknown failure");
  }
}

// Runs `body(program)` on a program that need not be running any more (a null program is
// answered at once); its exceptions become statuses, the end of the program among them.
template <typename Body>
int guarded(doslayer_program* program, Body&& body) {
  if (program == nullptr) return DOSLAYER_BAD_ARGUMENT;
  return caught(*program, [&]() -> int {
    try {
      return body(*program);
    } catch (const ProgramTermination& ended) {
      program->end(ended.exit_code());
      return DOSLAYER_PROGRAM_ENDED;
    }
  });
}

// As guarded, for a function that only reads the program.
template <typename Body>
int reading(const doslayer_program* program, Body&& body) {
  if (program == nullptr) return DOSLAYER_BAD_ARGUMENT;
  return caught(*program, [&]() -> int { return body(*program); });
}

// As guarded, for a function that runs the program: an ended one is answered at once.
template <typename Body>
int running(doslayer_program* program, Body&& body) {
  if (program != nullptr && program->ended) return DOSLAYER_PROGRAM_ENDED;
  return guarded(program, std::forward<Body>(body));
}

// A scheduled event runs inside whatever routine is busy at that moment, which may hold
// pointers into the layer's state: starting another routine (or a host function, which may
// start one) there would break the one-routine-at-a-time model, as the built-in host refuses
// it too. (A call-back the running routine makes itself, GET_SETCOL's, may call routines.)
// Refuses such a call of `name`; DOSLAYER_OK when it may go ahead.
int refuse_inside_event(doslayer_program& program, std::string_view name) {
  if (program.running == nullptr || !program.machine().running_events()) return DOSLAYER_OK;
  return refuse(program, DOSLAYER_HOST_ERROR,
                std::string(name) + " cannot be called from a scheduled event while " +
                    std::string(program.running->name) + " is running: routines run one at a time");
}

// While it lives, `routine` is the innermost routine running on the program.
class RunningRoutine {
 public:
  RunningRoutine(doslayer_program& program, const doslayer::RoutineEntry& routine)
      : program_(program), outer_(program.running) {
    program.running = &routine;
  }
  ~RunningRoutine() { program_.running = outer_; }
  RunningRoutine(const RunningRoutine&) = delete;
  RunningRoutine& operator=(const RunningRoutine&) = delete;

 private:
  doslayer_program& program_;
  const doslayer::RoutineEntry* outer_;
};

// Runs `call` (a routine's or a host function's) and makes its failures statuses: the end of
// the program, or a host error with the failure's message.
template <typename Call>
int run_call(doslayer_program& program, Call&& call) {
  try {
    call();
    program.machine().end_of_host_call();
    return DOSLAYER_OK;
  } catch (const ProgramTermination& ended) {
    program.end(ended.exit_code());
    return DOSLAYER_PROGRAM_ENDED;
  } catch (const std::exception& failure) {
    return refuse(program, DOSLAYER_HOST_ERROR, failure.what());
  } catch (...) {
    return refuse(program, DOSLAYER_HOST_ERROR, "an unknown failure");
  }
}

ForeignHost foreign_host(doslayer_program& program, const doslayer_host_operations& host) {
  return ForeignHost(host, program.program->host(), &program.ended, &program.exit_code);
}

int call_entry(doslayer_program* program, const doslayer::RoutineEntry& routine,
               const doslayer_host_operations& host) {
  if (const int refused = refuse_inside_event(*program, routine.name); refused != DOSLAYER_OK) {
    return refused;
  }
  const RunningRoutine running(*program, routine);
  return run_call(*program, [&] {
    ForeignHost foreign = foreign_host(*program, host);
    doslayer::Program& emulated = *program->program;
    doslayer::RoutineCall call{foreign, emulated.machine(), emulated.state()};
    routine(call);
  });
}

// Calls the host library's function `name` with the parameters of a foreign host's call, and
// sets the call's result through its operations.
int call_host_function(doslayer_program* program, const char* name,
                       const doslayer_host_operations& host) {
  if (const int refused = refuse_inside_event(*program, name); refused != DOSLAYER_OK) {
    return refused;
  }
  return run_call(*program, [&] {
    const std::vector<doslayer::host::Value> arguments = doslayer::library::arguments_of(host);
    doslayer::host::Host& library = program->program->host();
    const doslayer::host::Value result = library.call_function(name, arguments);
    // An operations table cannot take a by-reference argument's new value (doslayer_callv's
    // values can): the updates are dropped.
    library.take_reference_updates();
    doslayer::library::set_result(host, result);
  });
}

// Checks what a routine call needs; DOSLAYER_OK when the call may go ahead.
int check_call(doslayer_program* program, const void* routine,
               const doslayer_host_operations* host) {
  if (program == nullptr) return DOSLAYER_BAD_ARGUMENT;
  if (program->ended) return DOSLAYER_PROGRAM_ENDED;
  if (routine == nullptr || host == nullptr || !complete(*host)) {
    return refuse(*program, DOSLAYER_BAD_ARGUMENT, "a null argument or an incomplete host");
  }
  return DOSLAYER_OK;
}

doslayer::pc::MachineConfig machine_config(const doslayer_machine_options& options) {
  doslayer::pc::MachineConfig config;
  if (options.adapter != nullptr) {
    const auto adapter = doslayer::pc::adapter_from_name(options.adapter);
    if (!adapter) throw std::invalid_argument(std::string("unknown adapter ") + options.adapter);
    config.adapter = *adapter;
  }
  // Out of a byte's range a number would wrap into another mode or row count.
  if (options.mode < 0 || options.mode > 0xFF) {
    throw std::invalid_argument("mode " + std::to_string(options.mode) + " is not a text mode");
  }
  if (options.rows < 0 || options.rows > 0xFF) {
    throw std::invalid_argument(std::to_string(options.rows) + " is not a number of rows");
  }
  if (options.mode != 0) config.mode = static_cast<std::uint8_t>(options.mode);
  if (options.rows != 0) config.rows = static_cast<std::uint8_t>(options.rows);
  if (options.mouse_buttons != 0) {
    config.mouse_buttons = options.mouse_buttons < 0 ? 0 : options.mouse_buttons;
  }
  if (options.cpu != nullptr) {
    const auto cpu = doslayer::pc::cpu_profile_from_name(options.cpu);
    if (!cpu) throw std::invalid_argument(std::string("unknown CPU profile ") + options.cpu);
    config.cpu = *cpu;
  }
  if (options.drive_count > 0 && options.drives == nullptr) {
    throw std::invalid_argument("drive_count is not 0 but drives is NULL");
  }
  for (size_t index = 0; index < options.drive_count; ++index) {
    const doslayer_drive& drive = options.drives[index];
    const auto letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter)));
    if (letter < 'A' || letter > 'Z') {
      throw std::invalid_argument("a drive letter is A to Z, not '" + std::string(1, drive.letter) +
                                  "'");
    }
    if (drive.folder == nullptr) {
      throw std::invalid_argument(std::string("drive ") + letter + ": has no folder");
    }
    if (std::any_of(config.drives.begin(), config.drives.end(),
                    [letter](const auto& mapped) { return mapped.letter == letter; })) {
      throw std::invalid_argument(std::string("drive ") + letter + ": is mapped twice");
    }
    // The machine refuses a folder that does not exist, naming it.
    config.drives.push_back({letter, drive.folder});
  }
  if (options.sound < DOSLAYER_SOUND_DEFAULT || options.sound > DOSLAYER_SOUND_OFF) {
    throw std::invalid_argument("sound " + std::to_string(options.sound) +
                                " is not a DOSLAYER_SOUND_ value");
  }
  if (options.clock < DOSLAYER_CLOCK_DEFAULT || options.clock > DOSLAYER_CLOCK_VIRTUAL) {
    throw std::invalid_argument("clock " + std::to_string(options.clock) +
                                " is not a DOSLAYER_CLOCK_ value");
  }
  return config;
}

// The page the display shows: its first cell and its size.
struct DisplayedPage {
  std::uint16_t segment;
  std::uint16_t offset;
  int columns;
  int rows;
};

DisplayedPage displayed_page(doslayer::pc::Machine& machine) {
  doslayer::pc::VideoBios& video = machine.video_bios();
  return {video.display_segment(), video.display_offset(), static_cast<int>(video.columns()),
          static_cast<int>(video.rows())};
}

// The text of one row of a captured screen, as UTF-8.
std::string captured_row_text(const doslayer::frontends::DisplayedScreen& screen, int row) {
  std::string bytes(static_cast<std::size_t>(screen.columns), ' ');
  const auto first = static_cast<std::size_t>(row) * bytes.size() * 2;
  for (std::size_t column = 0; column < bytes.size(); ++column) {
    bytes[column] = static_cast<char>(screen.cells[first + column * 2]);
  }
  return doslayer::pc::code_page_437_to_utf8(bytes);
}

// The mouse driver of a program, or a refusal (DOSLAYER_FAILED) when it has none.
doslayer::pc::MouseDriver* mouse_or_refuse(const doslayer_program& live) {
  doslayer::pc::MouseDriver* mouse = live.machine().mouse_driver();
  if (mouse == nullptr) refuse(live, DOSLAYER_FAILED, "no mouse driver is installed");
  return mouse;
}

// The pointer position of a text cell of the displayed page (its top-left virtual pixel: the
// driver counts 8 pixels a column, 16 in 40-column modes, and 8 a row); false when the cell is
// off the screen.
bool cell_pixel(const doslayer_program& live, int row, int column, int& x, int& y) {
  const DisplayedPage page = displayed_page(live.machine());
  if (row < 0 || row >= page.rows || column < 0 || column >= page.columns) {
    refuse(
        live, DOSLAYER_BAD_ARGUMENT,
        "the cell " + std::to_string(row) + ", " + std::to_string(column) + " is off the screen");
    return false;
  }
  x = column * (page.columns == 40 ? 16 : 8);
  y = row * 8;
  return true;
}

}  // namespace

extern "C" {

const char* doslayer_version(void) {
  return DOSLAYER_VERSION_STRING;
}

int doslayer_abi_version(void) {
  return DOSLAYER_ABI_VERSION;
}

const char* doslayer_status_string(int status) {
  switch (status) {
    case DOSLAYER_OK:
      return "success";
    case DOSLAYER_UNKNOWN_ROUTINE:
      return "no routine or host function of that name";
    case DOSLAYER_HOST_ERROR:
      return "the call was aborted by a host run-time error";
    case DOSLAYER_BAD_ARGUMENT:
      return "a bad argument";
    case DOSLAYER_PROGRAM_ENDED:
      return "the program ended";
    case DOSLAYER_FAILED:
      return "the machine refused";
    default:
      return "an unknown status";
  }
}

doslayer_program* doslayer_program_create(const doslayer_machine_options* options, char* error,
                                          size_t error_size) {
  try {
    const doslayer_machine_options defaults{};
    const doslayer_machine_options& chosen = options != nullptr ? *options : defaults;
    auto created = std::make_unique<doslayer_program>();
    const char* front_end = chosen.front_end != nullptr ? chosen.front_end : "headless";
    created->front_end_kind = doslayer::frontends::find_front_end(front_end);
    if (created->front_end_kind == nullptr) {
      std::string known;
      for (const auto* kind : doslayer::frontends::front_ends()) {
        known += known.empty() ? kind->name : ", " + kind->name;
      }
      throw std::invalid_argument(std::string("there is no front-end named '") + front_end +
                                  "' (there are " + known + ")");
    }
    created->front_end_options = doslayer::frontends::parse_front_end_options(
        chosen.front_end_options != nullptr ? chosen.front_end_options : "");
    created->front_end =
        doslayer::frontends::create_front_end(*created->front_end_kind, created->front_end_options);
    created->program = std::make_unique<doslayer::Program>(machine_config(chosen));
    created->clock = chosen.clock;
    created->sound = chosen.sound;
    if (created->clock == DOSLAYER_CLOCK_PACED) created->machine().set_live(true);
    return created.release();
  } catch (const std::exception& failure) {
    write_error(error, error_size, failure.what());
    return nullptr;
  }
}

void doslayer_program_destroy(doslayer_program* program) {
  if (program == nullptr) return;
  program->close_front_end();
  delete program;
}

int doslayer_exit_code(const doslayer_program* program) {
  return program == nullptr ? 0 : program->exit_code;
}

const char* doslayer_last_error(const doslayer_program* program) {
  return program == nullptr ? "" : program->last_error.c_str();
}

int doslayer_set_user_data(doslayer_program* program, void* user) {
  if (program == nullptr) return DOSLAYER_BAD_ARGUMENT;
  program->user_data = user;
  return DOSLAYER_OK;
}

void* doslayer_get_user_data(const doslayer_program* program) {
  return program == nullptr ? nullptr : program->user_data;
}

int doslayer_call(doslayer_program* program, const char* name,
                  const doslayer_host_operations* host) {
  const int checked = check_call(program, name, host);
  if (checked != DOSLAYER_OK) return checked;
  const doslayer::RoutineEntry* routine = doslayer::routine_table().find(name);
  if (routine != nullptr) return call_entry(program, *routine, *host);
  if (program->program->host().has_function(name)) {
    return call_host_function(program, name, *host);
  }
  return refuse(*program, DOSLAYER_UNKNOWN_ROUTINE,
                std::string("there is no native routine or host function named '") + name + "'");
}

int doslayer_callv(doslayer_program* program, const char* name, doslayer_value* arguments,
                   size_t count, doslayer_value* result) {
  if (result != nullptr) *result = doslayer_value{};
  return running(program, [&](doslayer_program& live) -> int {
    if (name == nullptr || (arguments == nullptr && count > 0)) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "a null name, or arguments with a count");
    }
    if (count > UINT16_MAX) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "more than 65,535 arguments");
    }
    std::vector<doslayer::host::Value> values;
    values.reserve(count);
    for (size_t index = 0; index < count; ++index) {
      values.push_back(doslayer::library::value_from_c(arguments[index], index + 1));
    }
    doslayer::host::Host& library = live.program->host();
    const doslayer::RoutineEntry* routine = doslayer::routine_table().find(name);
    if (routine == nullptr && !library.has_function(name)) {
      return refuse(
          live, DOSLAYER_UNKNOWN_ROUTINE,
          std::string("there is no native routine or host function named '") + name + "'");
    }
    if (const int refused = refuse_inside_event(live, name); refused != DOSLAYER_OK) {
      return refused;
    }
    doslayer::host::Value answer;
    std::vector<doslayer::host::Host::ReferenceUpdate> updates;
    const int status = run_call(live, [&] {
      if (routine != nullptr) {
        const RunningRoutine marked(live, *routine);
        answer = library.call(*routine, values);
      } else {
        answer = library.call_function(name, values);
        updates = library.take_reference_updates();
      }
    });
    if (status != DOSLAYER_OK) return status;
    for (const auto& update : updates) {
      if (update.position < 1 || update.position > count) continue;
      doslayer_value& argument = arguments[update.position - 1];
      if ((argument.type & DOSLAYER_BY_REFERENCE) == 0) continue;
      doslayer_value changed = doslayer::library::value_to_c(update.value);
      changed.type |= DOSLAYER_BY_REFERENCE;
      doslayer_value_release(&argument);
      argument = changed;
    }
    if (result != nullptr) *result = doslayer::library::value_to_c(answer);
    return DOSLAYER_OK;
  });
}

const doslayer_routine* doslayer_resolve(const char* name) {
  if (name == nullptr) return nullptr;
  // A handle is the routine table's entry; the table lives as long as the process.
  return reinterpret_cast<const doslayer_routine*>(doslayer::routine_table().find(name));
}

int doslayer_call_routine(doslayer_program* program, const doslayer_routine* routine,
                          const doslayer_host_operations* host) {
  const int checked = check_call(program, routine, host);
  if (checked != DOSLAYER_OK) return checked;
  return call_entry(program, *reinterpret_cast<const doslayer::RoutineEntry*>(routine), *host);
}

size_t doslayer_routine_count(void) {
  return doslayer::routine_table().entries().size();
}

const char* doslayer_routine_name(size_t index) {
  const auto entries = doslayer::routine_table().entries();
  // Entry names are string_views over string literals, which are NUL-terminated.
  return index < entries.size() ? entries[index].name.data() : nullptr;
}

int doslayer_map_drive(doslayer_program* program, char letter, const char* folder) {
  return guarded(program, [&](doslayer_program& live) -> int {
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'Z' || folder == nullptr) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "give a drive letter A to Z and a folder");
    }
    live.machine().map_drive(upper, folder);
    return DOSLAYER_OK;
  });
}

int doslayer_attach_printer(doslayer_program* program, int port, const char* target, int utf8) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (port < 1 || port > doslayer::pc::Printer::port_count) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "a printer port is 1 (LPT1) to 3 (LPT3)");
    }
    const auto index = static_cast<std::size_t>(port - 1);
    live.machine().attach_printer(port - 1, nullptr);
    const int ended = live.printers[index] ? live.printers[index]->close() : 0;
    live.printers[index].reset();
    if (target != nullptr) {
      try {
        live.printers[index] = std::make_unique<doslayer::frontends::HostPrinterOutput>(
            target, utf8 != 0 ? doslayer::frontends::PrinterText::utf8
                              : doslayer::frontends::PrinterText::code_page_437);
      } catch (const std::runtime_error& failure) {
        return refuse(live, DOSLAYER_FAILED, failure.what());
      }
      live.machine().attach_printer(port - 1, live.printers[index].get());
    }
    if (ended != 0) {
      return refuse(live, DOSLAYER_FAILED, "the printer's earlier output was not all taken");
    }
    return DOSLAYER_OK;
  });
}

int doslayer_get_display(const doslayer_program* program, doslayer_display* display) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (display == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "display is NULL");
    doslayer::pc::Machine& machine = live.machine();
    doslayer::pc::VideoBios& video = machine.video_bios();
    // Adapter names are string literals, so their views are NUL-terminated.
    display->adapter = doslayer::pc::adapter_name(machine.adapter()).data();
    display->mode = video.mode();
    display->columns = video.columns();
    display->rows = video.rows();
    display->active_page = video.active_page();
    display->cursor_row = video.cursor_row(video.active_page());
    display->cursor_column = video.cursor_column(video.active_page());
    display->cursor_shape = machine.read_word(0x40, 0x60);  // the BIOS cursor shape
    display->blink = video.blink_enabled() ? 1 : 0;
    return DOSLAYER_OK;
  });
}

int doslayer_set_mode(doslayer_program* program, int mode, int rows) {
  return guarded(program, [&](doslayer_program& live) -> int {
    // Out of a byte's range a number would wrap into another mode or row count.
    if (mode < 0 || mode > 0xFF || rows < 0 || rows > 0xFF) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT,
                    "mode " + std::to_string(mode) + " with " + std::to_string(rows) +
                        " rows is out of range");
    }
    const int chosen_rows = rows == 0 ? 25 : rows;
    doslayer::pc::Machine& machine = live.machine();
    if (!machine.video_bios().set_text_mode(static_cast<std::uint8_t>(mode),
                                            static_cast<std::uint8_t>(chosen_rows))) {
      return refuse(live, DOSLAYER_FAILED,
                    "the " + std::string(doslayer::pc::adapter_name(machine.adapter())) +
                        " adapter offers no text mode " + std::to_string(mode & 0x7F) + " with " +
                        std::to_string(chosen_rows) + " rows");
    }
    return DOSLAYER_OK;
  });
}

int doslayer_get_cpu(const doslayer_program* program, const char** name) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (name == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "name is NULL");
    // Profile names are string literals, so their views are NUL-terminated.
    *name = live.machine().cpu().name.data();
    return DOSLAYER_OK;
  });
}

int doslayer_get_cell(const doslayer_program* program, int row, int column, uint8_t* character,
                      uint8_t* attribute) {
  return reading(program, [&](const doslayer_program& live) -> int {
    const DisplayedPage page = displayed_page(live.machine());
    if (row < 0 || row >= page.rows || column < 0 || column >= page.columns) {
      return refuse(
          live, DOSLAYER_BAD_ARGUMENT,
          "the cell " + std::to_string(row) + ", " + std::to_string(column) + " is off the screen");
    }
    const auto offset = static_cast<std::uint16_t>(page.offset + (row * page.columns + column) * 2);
    if (character != nullptr) *character = live.machine().read_byte(page.segment, offset);
    if (attribute != nullptr) {
      *attribute = live.machine().read_byte(page.segment, static_cast<std::uint16_t>(offset + 1));
    }
    return DOSLAYER_OK;
  });
}

int doslayer_get_text(const doslayer_program* program, int row, char* buffer, size_t size,
                      size_t* length) {
  return reading(program, [&](const doslayer_program& live) -> int {
    const doslayer::frontends::DisplayedScreen screen =
        doslayer::frontends::capture_screen(live.machine());
    if (row < -1 || row >= screen.rows) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT,
                    "row " + std::to_string(row) + " is off the screen");
    }
    std::string text;
    if (row == -1) {
      text = doslayer::frontends::screen_text(screen);
    } else {
      text = captured_row_text(screen, row);
    }
    if (length != nullptr) *length = text.size();
    write_error(buffer, size, text);
    return DOSLAYER_OK;
  });
}

int doslayer_read_memory(const doslayer_program* program, uint16_t segment, uint16_t offset,
                         void* bytes, size_t length) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (length > 0x10000 || (bytes == nullptr && length > 0)) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "give a buffer of at most 65,536 bytes");
    }
    live.machine().read_block(segment, offset, {static_cast<std::uint8_t*>(bytes), length});
    return DOSLAYER_OK;
  });
}

int doslayer_write_memory(doslayer_program* program, uint16_t segment, uint16_t offset,
                          const void* bytes, size_t length) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (length > 0x10000 || (bytes == nullptr && length > 0)) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "give at most 65,536 bytes");
    }
    live.machine().write_block(segment, offset, {static_cast<const std::uint8_t*>(bytes), length});
    return DOSLAYER_OK;
  });
}

int doslayer_type_key(doslayer_program* program, uint8_t scan_code, uint8_t character) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (!live.machine().keyboard().type({scan_code, character})) {
      return refuse(live, DOSLAYER_FAILED, "the BIOS key buffer is full");
    }
    return DOSLAYER_OK;
  });
}

int doslayer_type_text(doslayer_program* program, const char* text) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (text == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "text is NULL");
    for (const char* byte = text; *byte != '\0'; ++byte) {
      const auto key = doslayer::keystroke_for_character(static_cast<std::uint8_t>(*byte));
      if (!live.machine().keyboard().type(key)) {
        return refuse(
            live, DOSLAYER_FAILED,
            "the BIOS key buffer is full after " + std::to_string(byte - text) + " bytes");
      }
    }
    return DOSLAYER_OK;
  });
}

int doslayer_type_code(doslayer_program* program, int code) {
  return guarded(program, [&](doslayer_program& live) -> int {
    const auto key = doslayer::keystroke_for_code(code);
    if (!key)
      return refuse(live, DOSLAYER_BAD_ARGUMENT, std::to_string(code) + " is not a key code");
    if (!live.machine().keyboard().type(*key)) {
      return refuse(live, DOSLAYER_FAILED, "the BIOS key buffer is full");
    }
    return DOSLAYER_OK;
  });
}

int doslayer_get_shift_flags(const doslayer_program* program, uint8_t* flags) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (flags == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "flags is NULL");
    *flags = live.machine().keyboard().shift_flags();
    return DOSLAYER_OK;
  });
}

int doslayer_set_shift_flags(doslayer_program* program, uint8_t flags) {
  return guarded(program, [&](doslayer_program& live) -> int {
    live.machine().keyboard().set_shift_flags(flags);
    return DOSLAYER_OK;
  });
}

int doslayer_set_mouse(doslayer_program* program, int x, int y, int buttons) {
  return guarded(program, [&](doslayer_program& live) -> int {
    doslayer::pc::MouseDriver* mouse = live.machine().mouse_driver();
    if (mouse == nullptr) return refuse(live, DOSLAYER_FAILED, "no mouse driver is installed");
    if (buttons < -1 || buttons > 7) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "buttons is -1 or bits 0 to 2");
    }
    mouse->set_position(x, y);
    if (buttons != -1) mouse->set_buttons(static_cast<std::uint8_t>(buttons));
    return DOSLAYER_OK;
  });
}

int doslayer_get_mouse(const doslayer_program* program, int* x, int* y, int* buttons) {
  return reading(program, [&](const doslayer_program& live) -> int {
    doslayer::pc::MouseDriver* mouse = live.machine().mouse_driver();
    if (mouse == nullptr) return refuse(live, DOSLAYER_FAILED, "no mouse driver is installed");
    if (x != nullptr) *x = mouse->x();
    if (y != nullptr) *y = mouse->y();
    if (buttons != nullptr) *buttons = mouse->buttons();
    return DOSLAYER_OK;
  });
}

int doslayer_get_mouse_hide_count(const doslayer_program* program, int* count) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (count == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "count is NULL");
    const doslayer::pc::MouseDriver* mouse = mouse_or_refuse(live);
    if (mouse == nullptr) return DOSLAYER_FAILED;
    *count = mouse->hide_count();
    return DOSLAYER_OK;
  });
}

int doslayer_click(doslayer_program* program, int row, int column, int buttons) {
  return guarded(program, [&](doslayer_program& live) -> int {
    doslayer::pc::MouseDriver* mouse = mouse_or_refuse(live);
    if (mouse == nullptr) return DOSLAYER_FAILED;
    if (buttons < 1 || buttons > 7) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "buttons is bits 0 to 2, at least one set");
    }
    int x = 0;
    int y = 0;
    if (!cell_pixel(live, row, column, x, y)) return DOSLAYER_BAD_ARGUMENT;
    mouse->set_position(x, y);
    mouse->set_buttons(static_cast<std::uint8_t>(buttons));
    mouse->set_buttons(0);
    return DOSLAYER_OK;
  });
}

int doslayer_wheel(doslayer_program* program, int steps) {
  return guarded(program, [&](doslayer_program& live) -> int {
    doslayer::pc::MouseDriver* mouse = mouse_or_refuse(live);
    if (mouse == nullptr) return DOSLAYER_FAILED;
    mouse->wheel(steps);
    return DOSLAYER_OK;
  });
}

int doslayer_drag(doslayer_program* program, int row, int column, int to_row, int to_column,
                  int buttons) {
  return guarded(program, [&](doslayer_program& live) -> int {
    doslayer::pc::MouseDriver* mouse = mouse_or_refuse(live);
    if (mouse == nullptr) return DOSLAYER_FAILED;
    if (buttons < 1 || buttons > 7) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "buttons is bits 0 to 2, at least one set");
    }
    int from_x = 0;
    int from_y = 0;
    int to_x = 0;
    int to_y = 0;
    if (!cell_pixel(live, row, column, from_x, from_y) ||
        !cell_pixel(live, to_row, to_column, to_x, to_y)) {
      return DOSLAYER_BAD_ARGUMENT;
    }
    mouse->set_position(from_x, from_y);
    mouse->set_buttons(static_cast<std::uint8_t>(buttons));
    mouse->set_position(to_x, to_y);
    mouse->set_buttons(0);
    return DOSLAYER_OK;
  });
}

int doslayer_get_time(const doslayer_program* program, uint64_t* nanoseconds) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (nanoseconds == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "nanoseconds is NULL");
    *nanoseconds = live.machine().now_nanoseconds();
    return DOSLAYER_OK;
  });
}

int doslayer_advance(doslayer_program* program, uint64_t nanoseconds) {
  return running(program, [&](doslayer_program& live) -> int {
    // The clock counts picoseconds in 64 bits: about 213 days.
    if (nanoseconds > UINT64_MAX / 1000 - live.machine().now_nanoseconds()) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "the clock cannot go that far");
    }
    live.machine().advance_nanoseconds(nanoseconds);
    return DOSLAYER_OK;
  });
}

int doslayer_schedule(doslayer_program* program, uint64_t at_nanoseconds,
                      doslayer_event_function function, void* user) {
  return running(program, [&](doslayer_program& live) -> int {
    if (function == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "function is NULL");
    if (at_nanoseconds > UINT64_MAX / 1000) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "the clock cannot go that far");
    }
    doslayer_program* owner = &live;
    // The event's number is known once it is scheduled; it is kept with the event, which
    // takes itself off the pending list when it runs.
    auto number = std::make_shared<std::uint64_t>(0);
    *number = live.machine().schedule_at(
        at_nanoseconds, std::function<void()>([owner, function, user, number] {
          std::erase_if(owner->pending_events,
                        [&](const auto& pending) { return pending.number == *number; });
          const int failed = function(owner, user);
          if (owner->ended) throw ProgramTermination(owner->exit_code);
          if (failed != 0) throw HostError("a scheduled host call-back failed");
        }));
    live.pending_events.push_back({*number, function, user});
    return DOSLAYER_OK;
  });
}

int doslayer_cancel(doslayer_program* program, doslayer_event_function function, void* user,
                    size_t* cancelled) {
  if (cancelled != nullptr) *cancelled = 0;
  return guarded(program, [&](doslayer_program& live) -> int {
    size_t count = 0;
    std::erase_if(live.pending_events, [&](const doslayer_program::PendingEvent& pending) {
      if (pending.function != function || pending.user != user) return false;
      if (live.machine().cancel_event(pending.number)) ++count;
      return true;
    });
    if (cancelled != nullptr) *cancelled = count;
    return DOSLAYER_OK;
  });
}

int doslayer_set_date(doslayer_program* program, int year, int month, int day) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (!live.machine().clock().set_date({year, month, day})) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT,
                    std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) +
                        " is not a DOS date");
    }
    return DOSLAYER_OK;
  });
}

int doslayer_set_time(doslayer_program* program, int hour, int minute, int second, int hundredths) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (!live.machine().clock().set_time({hour, minute, second, hundredths})) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "not a time of day");
    }
    return DOSLAYER_OK;
  });
}

int doslayer_wait_for_text(doslayer_program* program, const char* text,
                           uint64_t timeout_nanoseconds, int* row, int* column) {
  return running(program, [&](doslayer_program& live) -> int {
    doslayer::pc::Machine& machine = live.machine();
    if (text == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "text is NULL");
    if (timeout_nanoseconds > UINT64_MAX / 1000 - machine.now_nanoseconds()) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "the clock cannot go that far");
    }
    const std::string wanted(text);
    const std::uint64_t deadline = machine.now_nanoseconds() + timeout_nanoseconds;
    constexpr std::uint64_t step_nanoseconds = 10'000'000;
    for (;;) {
      const doslayer::frontends::DisplayedScreen screen =
          doslayer::frontends::capture_screen(machine);
      for (int shown_row = 0; shown_row < screen.rows; ++shown_row) {
        const std::string shown = captured_row_text(screen, shown_row);
        const std::size_t found = shown.find(wanted);
        if (found == std::string::npos) continue;
        // The column counts glyphs: the UTF-8 bytes before the text that start a character.
        const auto glyphs = std::count_if(shown.begin(), shown.begin() + static_cast<long>(found),
                                          [](char byte) { return (byte & 0xC0) != 0x80; });
        if (row != nullptr) *row = shown_row;
        if (column != nullptr) *column = static_cast<int>(glyphs);
        return DOSLAYER_OK;
      }
      if (machine.now_nanoseconds() >= deadline) break;
      machine.advance_nanoseconds(std::min(step_nanoseconds, deadline - machine.now_nanoseconds()));
    }
    return refuse(live, DOSLAYER_FAILED,
                  "\"" + wanted + "\" did not show within " +
                      std::to_string(timeout_nanoseconds / 1'000'000) + " ms");
  });
}

int doslayer_screenshot(const doslayer_program* program, const char* path) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (path == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "path is NULL");
    doslayer::frontends::write_screenshot(live.machine(), path);
    return DOSLAYER_OK;
  });
}

int doslayer_write_audio(const doslayer_program* program, const char* path) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (path == nullptr) return refuse(live, DOSLAYER_BAD_ARGUMENT, "path is NULL");
    std::string error;
    if (!doslayer::pc::write_speaker_wav(live.machine(), path, &error)) {
      return refuse(live, DOSLAYER_FAILED, error);
    }
    return DOSLAYER_OK;
  });
}

int doslayer_get_speaker(const doslayer_program* program, doslayer_speaker_change* changes,
                         size_t capacity, size_t* count) {
  return reading(program, [&](const doslayer_program& live) -> int {
    if (changes == nullptr && capacity > 0) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "changes is NULL but capacity is not 0");
    }
    const doslayer::pc::SpeakerRecord& record = live.machine().speaker().record();
    const auto put = [&](size_t index, std::uint64_t at_picoseconds,
                         const doslayer::pc::SpeakerState& state) {
      if (index >= capacity) return;
      doslayer_speaker_change& entry = changes[index];
      entry.at_nanoseconds = at_picoseconds / 1000;
      entry.divisor = state.effective_divisor();
      entry.gate = (state.gate ? 1 : 0) | (state.speaker_data ? 2 : 0);
      entry.sounding = state.sounding() ? 1 : 0;
      entry.frequency_hertz = state.frequency_hertz();
    };
    put(0, record.start_picoseconds, record.start);
    for (size_t index = 0; index < record.changes.size(); ++index) {
      put(index + 1, record.changes[index].at_picoseconds, record.changes[index].state);
    }
    if (count != nullptr) *count = record.changes.size() + 1;
    return DOSLAYER_OK;
  });
}

size_t doslayer_front_end_count(void) {
  return doslayer::frontends::front_ends().size();
}

const char* doslayer_front_end_name(size_t index) {
  const auto kinds = doslayer::frontends::front_ends();
  return index < kinds.size() ? kinds[index]->name.c_str() : nullptr;
}

int doslayer_attach(doslayer_program* program) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (live.attached) return refuse(live, DOSLAYER_BAD_ARGUMENT, "a front-end is attached");
    if (!live.front_end) {
      live.front_end =
          doslayer::frontends::create_front_end(*live.front_end_kind, live.front_end_options);
    }
    // The speaker heard: by default with a live front-end, as far as a device opens.
    const bool heard = live.sound == DOSLAYER_SOUND_ON ||
                       (live.sound == DOSLAYER_SOUND_DEFAULT && live.front_end_kind->live);
    if (heard) {
      std::string error;
      std::unique_ptr<doslayer::frontends::sound::LiveSound> sound =
          doslayer::frontends::sound::LiveSound::open(live.machine(), &error);
      if (sound) {
        live.front_end = std::make_unique<doslayer::frontends::sound::SoundingFrontEnd>(
            std::move(live.front_end), std::move(sound));
      } else if (live.sound == DOSLAYER_SOUND_ON) {
        return refuse(live, DOSLAYER_FAILED,
                      "no sound: the audio device cannot be opened (" +
                          (error.empty() ? "no reason given" : error) + ")");
      }
    }
    try {
      live.front_end->open(live.machine());
    } catch (const std::exception& failure) {
      live.front_end->close(live.machine());
      live.front_end.reset();  // the next attach starts from a new one
      return refuse(live, DOSLAYER_FAILED, failure.what());
    }
    live.attached = true;
    if (live.clock == DOSLAYER_CLOCK_PACED) live.machine().set_live(true);
    if (live.clock == DOSLAYER_CLOCK_VIRTUAL) live.machine().set_live(false);
    return DOSLAYER_OK;
  });
}

int doslayer_present(doslayer_program* program) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (live.attached) live.front_end->present(live.machine());
    return DOSLAYER_OK;
  });
}

int doslayer_poll_input(doslayer_program* program) {
  return guarded(program, [&](doslayer_program& live) -> int {
    if (live.attached) live.front_end->deliver_input(live.machine());
    return DOSLAYER_OK;
  });
}

int doslayer_wait_input(doslayer_program* program, uint64_t timeout_nanoseconds, int* key_waiting) {
  return running(program, [&](doslayer_program& live) -> int {
    doslayer::pc::Machine& machine = live.machine();
    if (timeout_nanoseconds > UINT64_MAX / 1000 - machine.now_nanoseconds()) {
      return refuse(live, DOSLAYER_BAD_ARGUMENT, "the clock cannot go that far");
    }
    if (!machine.keyboard().peek()) {
      machine.idle(std::chrono::nanoseconds(static_cast<std::int64_t>(timeout_nanoseconds)));
      // A live machine took the input while it waited; a virtual one takes it now.
      if (live.attached && !machine.live()) live.front_end->deliver_input(machine);
    }
    if (key_waiting != nullptr) *key_waiting = machine.keyboard().peek() ? 1 : 0;
    return DOSLAYER_OK;
  });
}

int doslayer_detach(doslayer_program* program) {
  if (program == nullptr) return DOSLAYER_BAD_ARGUMENT;
  program->close_front_end();
  return DOSLAYER_OK;
}

}  // extern "C"
