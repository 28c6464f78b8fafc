// Turns bytes into a sequence of host calls on one emulated program: any routine, any parameter
// count from 0 to 12, values of every kind, and parameters made from real saved strings that
// are then mutated. After every call the invariants below are checked; a violation aborts,
// which libFuzzer reports as a finding (and the soak run as a failure).
#include "fuzz/call_sequence.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_error.hpp"
#include "layer/table/routines.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "program/program.hpp"

namespace {

using doslayer::host::Value;

int current_call = 0;  // the call of the input that is running, for its time budget
namespace fs = std::filesystem;

// Some calls legitimately run for hours of emulated time (NOISE with 65,535 steps of 65,535
// units, repeated 65,536 times). Each call gets a budget of virtual time; when it runs out the
// call is abandoned by this exception and the rest of the input is dropped.
struct TimeBudgetSpent {};
constexpr std::uint64_t call_budget_nanoseconds = 5'000'000'000ULL;

[[noreturn]] void finding(const std::string& routine, const std::string& what) {
  std::fprintf(stderr, "FINDING after %s: %s\n", routine.c_str(), what.c_str());
  std::abort();
}

// Routines that own host blocks across calls (the hot-area table) may change the live count.
bool keeps_blocks(std::string_view name) {
  return name == "MT_SET" || name == "MT_RESTORE";
}

// Routines that write only video memory: nothing of conventional memory beyond the BIOS data
// area, which the emulated services keep up to date themselves.
bool is_screen_routine(std::string_view name) {
  static const std::vector<std::string_view> screen{"SCR_SETATT", "REST_SCRN", "ABOX", "SHADOW",
                                                    "ATSAY",      "BDRAW",     "XBXX", "NG_DISP"};
  for (const auto candidate : screen) {
    if (candidate == name) return true;
  }
  return false;
}

// Routines whose effect reaches wherever the registers point: INTERRUPT with random registers
// may read or write any emulated address, refused ones included.
bool reaches_anywhere(std::string_view name) {
  return name == "INTERRUPT";
}

const std::vector<std::string>& dos_paths() {
  static const std::vector<std::string> paths{
      "C:\\",
      "C:..\\..",
      "\\..\\..\\etc",
      "/etc/passwd",
      "SUB",
      "SUB\\FILE.TXT",
      "NUL",
      "CON.TXT",
      "A:\\",
      "C:\\SUB\\..\\..\\..",
      "LONGNAME.TOOLONG",
      "C:/SUB/./FILE.TXT",
      "Z:",
      ".",
      "..",
      "SUBLINK\\KEEP.TXT",
      "OUTLINK",
      "SUB\\FILELINK",
      "MOVED\\FILE.TXT",
  };
  return paths;
}

Value fuzzed_string(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return Value::string(data.ConsumeRandomLengthString(256));
    case 1:
      return Value::string(data.PickValueInArray<const char*>(
          {"W+/B", "N/W", "GR+/R*", "W/B,N/W,N,N,W+/B", "", ",", "X/Y", "u/n", "w+*/b+"}));
    case 2:
      return Value::string(
          dos_paths()[data.ConsumeIntegralInRange<std::size_t>(0, dos_paths().size() - 1)]);
    default: {
      const auto length = data.ConsumeIntegralInRange<std::size_t>(0, 65535);
      std::string bytes(length, static_cast<char>(data.ConsumeIntegral<std::uint8_t>()));
      return Value::string(std::move(bytes));
    }
  }
}

Value fuzzed_value(FuzzedDataProvider& data, std::vector<Value>& saved) {
  Value value;
  switch (data.ConsumeIntegralInRange<int>(0, 11)) {
    case 0:
      value = Value::nil();
      break;
    case 1:
      value = fuzzed_string(data);
      break;
    case 2:
      value = Value::integer(data.ConsumeIntegral<std::int32_t>());
      break;
    case 3:
      value = Value::integer(data.PickValueInArray<std::int32_t>(
          {0, 1, -1, 24, 25, 79, 80, 254, 255, 256, 32767, -32768, 65535, 65536,
           std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}));
      break;
    case 4:
      value = Value::real(data.PickValueInArray<double>(
          {0.5, -0.5, 3.99, -3.99, 1e300, -1e300, 2147483648.0, std::nan(""),
           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}));
      break;
    case 5:
      value = Value::real(data.ConsumeFloatingPoint<double>());
      break;
    case 6:
      value = Value::logical(data.ConsumeBool());
      break;
    case 7:
      value = Value::date(data.ConsumeIntegral<std::int32_t>());
      break;
    case 8:
      value = Value::array({Value::integer(1), Value::string("x")});
      break;
    case 9:
      value = Value::unclassified();
      break;
    default: {
      // A real saved string (a screen region, a hot-area table) with a few bytes changed.
      if (saved.empty()) {
        value = Value::integer(data.ConsumeIntegralInRange<std::int32_t>(0, 80));
        break;
      }
      std::string bytes =
          saved[data.ConsumeIntegralInRange<std::size_t>(0, saved.size() - 1)].bytes();
      const int changes = data.ConsumeIntegralInRange<int>(0, 4);
      for (int change = 0; change < changes && !bytes.empty(); ++change) {
        bytes[data.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] =
            static_cast<char>(data.ConsumeIntegral<std::uint8_t>());
      }
      if (data.ConsumeBool() && !bytes.empty()) {
        bytes.resize(data.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
      }
      value = Value::string(std::move(bytes));
      break;
    }
  }
  return data.ConsumeBool() && data.ConsumeBool() ? value.by_reference() : value;
}

// The scratch folder: DOSLAYER_FUZZ_SCRATCH (which tests/fuzz/run sets and removes afterwards),
// else a new temporary folder. It holds the drive and, beside it, a folder that must not change.
fs::path scratch_root() {
  static const fs::path root = [] {
    fs::path path;
    if (const char* given = std::getenv("DOSLAYER_FUZZ_SCRATCH")) {
      path = fs::path(given) / std::to_string(getpid());
      fs::create_directories(path);
    } else {
      char pattern[] = "/tmp/doslayer-fuzz-XXXXXX";
      const char* made = mkdtemp(pattern);
      if (made == nullptr) std::abort();
      path = made;
    }
    fs::create_directories(path / "outside");
    std::FILE* file = std::fopen((path / "outside" / "KEEP.TXT").c_str(), "w");
    if (file != nullptr) {
      std::fputs("must not change", file);
      std::fclose(file);
    }
    return path;
  }();
  return root;
}

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int number) : number_(number) {}
  ~Descriptor() {
    if (number_ >= 0) ::close(number_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return number_; }

 private:
  int number_;
};

// The scratch folder, open: the drive's snapshots, rebuilds and hostile changes all go through
// names relative to it, so none of them resolves (or allocates) a path of its own.
int scratch_folder() {
  static const Descriptor root(
      ::open(scratch_root().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return root.get();
}

// The listings of the folders being walked, one after another (entries in getdents64's form);
// kept from one walk to the next, so that a walk allocates nothing once it has grown.
std::vector<char>& folder_listings() {
  static std::vector<char> listings;
  return listings;
}

// Reads the whole listing of the open folder `folder` onto the end of folder_listings() and
// returns where it starts; false in `readable` when the folder could not be read.
std::size_t append_listing(int folder, bool& readable) {
  std::vector<char>& listings = folder_listings();
  const std::size_t start = listings.size();
  std::size_t end = start;
  readable = folder >= 0;
  for (long got = readable ? 1 : 0; got > 0;) {
    constexpr std::size_t chunk_bytes = 4096;
    listings.resize(end + chunk_bytes);
    got = ::getdents64(folder, listings.data() + end, chunk_bytes);
    if (got < 0) readable = false;
    if (got > 0) end += static_cast<std::size_t>(got);
  }
  listings.resize(end);
  return start;
}

// Calls `visit` with the name of every entry of the listing at `start` (to the end of
// folder_listings()) apart from "." and "..", then takes the listing off again. Each name is
// copied out first: the listings may move as the visits list folders of their own.
template <typename Visit>
void visit_listing(std::size_t start, const Visit& visit) {
  std::vector<char>& listings = folder_listings();
  const std::size_t end = listings.size();
  for (std::size_t offset = start; offset < end;) {
    dirent64 entry{};
    std::memcpy(&entry, listings.data() + offset, offsetof(dirent64, d_name));
    std::array<char, sizeof entry.d_name> name{};
    std::strncpy(name.data(), listings.data() + offset + offsetof(dirent64, d_name),
                 name.size() - 1);
    offset += entry.d_reclen;
    if (std::strcmp(name.data(), ".") != 0 && std::strcmp(name.data(), "..") != 0) {
      visit(name.data());
    }
  }
  listings.resize(start);
}

// Removes the entry `name` of the open folder `folder`, a folder with everything in it (links
// are removed, not followed).
void remove_entry(int folder, const char* name) {
  if (::unlinkat(folder, name, 0) == 0 || errno != EISDIR) return;
  const Descriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  bool readable = false;
  const std::size_t start = append_listing(inner.get(), readable);
  visit_listing(start, [&inner](const char* entry) { remove_entry(inner.get(), entry); });
  ::unlinkat(folder, name, AT_REMOVEDIR);
}

// Each input starts from the same drive: a folder with one subfolder and one file, so runs are
// reproducible and what one input creates does not pile up.
void make_drive() {
  const int root = scratch_folder();
  remove_entry(root, "drive");
  ::mkdirat(root, "drive", 0777);
  ::mkdirat(root, "drive/SUB", 0777);
  const Descriptor file(
      ::openat(root, "drive/SUB/FILE.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  constexpr std::string_view records = "record one\nrecord two\n";
  if (file.get() >= 0 && ::write(file.get(), records.data(), records.size()) < 0) return;
}

// Appends one entry of a tree to `snapshot`: its path, mode, size and modification time, and the
// bytes of a regular file of at most 4 KiB; a folder's entries follow it, in the order the
// folder lists them (links are not followed). Everything goes through descriptors relative to
// the folder above, and nothing is allocated once `snapshot` and the listings have grown to
// size: every input takes two snapshots.
void add_entry(int folder, const char* name, std::string& path, std::string& snapshot) {
  const std::size_t path_length = path.size();
  if (path_length != 0) path += '/';
  path += name;
  snapshot += path;
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    snapshot += " missing\n";
    path.resize(path_length);
    return;
  }
  std::array<char, 96> numbers{};
  std::snprintf(numbers.data(), numbers.size(), " %u %lld %lld.%ld\n",
                static_cast<unsigned>(info.st_mode), static_cast<long long>(info.st_size),
                static_cast<long long>(info.st_mtim.tv_sec),
                static_cast<long>(info.st_mtim.tv_nsec));
  snapshot += numbers.data();
  if (S_ISREG(info.st_mode) && info.st_size <= 4096) {
    const Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // One byte more than the size asks for the end too: a short read of a regular file is its
    // end.
    for (ssize_t got = 1; file.get() >= 0 && got > 0;) {
      const std::size_t start = snapshot.size();
      const auto wanted = static_cast<std::size_t>(info.st_size) + 1;
      snapshot.resize(start + wanted);
      got = ::read(file.get(), snapshot.data() + start, wanted);
      snapshot.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      if (got < static_cast<ssize_t>(wanted)) break;
    }
    snapshot += '\n';
  } else if (S_ISDIR(info.st_mode)) {
    const Descriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool readable = false;
    const std::size_t start = append_listing(inner.get(), readable);
    if (!readable) snapshot += "unreadable\n";
    visit_listing(start, [&](const char* entry) { add_entry(inner.get(), entry, path, snapshot); });
  }
  path.resize(path_length);
}

// Everything of the scratch folder's `name` (the drive, or the folder beside it) that a
// routine can see or that must not change: see add_entry. Into `snapshot`, which is reused.
void snapshot_of(const char* name, std::string& snapshot) {
  static std::string path;
  snapshot.clear();
  path.clear();
  add_entry(scratch_folder(), name, path, snapshot);
}

// Puts the drive back as make_drive leaves it, when the last input changed anything of it.
// Making it anew costs far more than looking at it.
void reset_drive() {
  static std::string fresh;
  static std::string now;
  if (!fresh.empty()) {
    snapshot_of("drive", now);
    if (now == fresh) return;
  }
  make_drive();
  snapshot_of("drive", fresh);
}

// A hostile host between two calls: another process swaps the drive's folder SUB for a link to
// the folder outside, or SUB\FILE.TXT for a link to the file outside, renames SUB away and
// back, or plants links leading outside. Whatever the calls do next, nothing outside may change.
void hostile_change(FuzzedDataProvider& data) {
  static const std::string outside = (scratch_root() / "outside").string();
  static const std::string kept_file = (scratch_root() / "outside" / "KEEP.TXT").string();
  const int root = scratch_folder();
  const auto exchange = [root](const char* a, const char* b) {
    ::renameat2(root, a, root, b, RENAME_EXCHANGE);
  };
  switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      ::symlinkat(outside.c_str(), root, "drive/SUBLINK");
      exchange("drive/SUB", "drive/SUBLINK");
      break;
    case 1: {
      // Only in the real folder: through a swapped-in link this would work outside itself.
      struct stat info {};
      if (::fstatat(root, "drive/SUB", &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
        break;
      }
      ::symlinkat(kept_file.c_str(), root, "drive/SUB/FILELINK");
      exchange("drive/SUB/FILE.TXT", "drive/SUB/FILELINK");
      break;
    }
    case 2:
      ::renameat(root, "drive/SUB", root, "drive/MOVED");
      break;
    case 3:
      ::renameat(root, "drive/MOVED", root, "drive/SUB");
      break;
    default:
      ::symlinkat("../outside", root, "drive/OUTLINK");
      break;
  }
}

// Brings `program` to where every input starts: the state of a program just built (a reset
// gives that at a fraction of the cost of building one), drive C: the scratch drive in its
// first state, and VID_INIT called.
void prepare(doslayer::Program& program) {
  reset_drive();
  program.reset();
  static const fs::path drive = scratch_root() / "drive";
  program.machine().map_drive('C', drive);
  program.call("VID_INIT");
}

// The one program every input runs on, prepared. Each input prepares it again for the next
// before it returns, so that what an input leaves allocated (the program's state) is also
// freed within it: an input then allocates as many blocks as it frees, unless it leaks, and
// libFuzzer's leak check (which runs the input again and looks for unreachable memory
// whenever a new input allocated more than it freed) runs only for one that does.
doslayer::Program& fuzzed_program() {
  static doslayer::Program program;
  static const bool prepared = (prepare(program), true);
  (void)prepared;
  return program;
}

// One input's run of the program under test, with what the invariants compare against.
struct Session {
  doslayer::Program& program;
  std::uint64_t clock_before = 0;
  int calls = 0;
  std::vector<Value> saved;    // string results long enough to be saved regions or tables
  std::vector<Value> results;  // every result, for the text form's $N

  Session() : program(fuzzed_program()) {
    clock_before = program.machine().now_picoseconds();
    current_call = 0;
  }
};

enum class Outcome : std::uint8_t { carry_on, stop };

// Runs one call with its time budget and checks every invariant after it.
Outcome checked_call(Session& session, const doslayer::RoutineEntry& routine,
                     const std::vector<Value>& parameters) {
  doslayer::Program& program = session.program;
  const int call = ++session.calls;
  const std::string name(routine.name);
  const auto counters = program.machine().memory_counters();
  const std::size_t blocks = program.host().live_blocks();
  program.machine().schedule_at(program.machine().now_nanoseconds() + call_budget_nanoseconds,
                                [call](doslayer::pc::Machine&) {
                                  if (call == current_call) throw TimeBudgetSpent{};
                                });
  current_call = call;
  Value result;
  try {
    result = program.host().call(routine, parameters);
  } catch (const TimeBudgetSpent&) {
    return Outcome::stop;
  } catch (const doslayer::host::HostError& error) {
    finding(name, std::string("host run-time error: ") + error.what());
  } catch (const std::exception& error) {
    // A program that ends itself (INT 20h and the like) or waits for input that can never
    // come is not a fault of the layer; the rest of this input is dropped.
    (void)error;
    return Outcome::stop;
  }
  const auto& after = program.machine().memory_counters();
  if (!reaches_anywhere(name) && (after.refused_reads != counters.refused_reads ||
                                  after.refused_writes != counters.refused_writes)) {
    finding(name, "an access outside the machine's memory");
  }
  if (is_screen_routine(name) && after.conventional_writes != counters.conventional_writes) {
    finding(name, "a screen routine wrote outside video memory");
  }
  if (!keeps_blocks(name) && program.host().live_blocks() != blocks) {
    finding(name, "the live-block count changed");
  }
  if (program.machine().now_picoseconds() < session.clock_before) {
    finding(name, "the virtual clock moved backwards");
  }
  session.clock_before = program.machine().now_picoseconds();
  if (result.kind() == doslayer::host::ValueKind::character && result.bytes().size() >= 7) {
    session.saved.push_back(result);
    if (session.saved.size() > 8) session.saved.erase(session.saved.begin());
  }
  session.results.push_back(result);
  return Outcome::carry_on;
}

// Schedules what a script's pc.at callback might do while the next call runs: move the mouse,
// press buttons, type a key, or start another routine, which must be refused (scheduled events
// run inside the busy routine, and routines run one at a time) with everything left intact.
void schedule_fuzzed_event(Session& session, FuzzedDataProvider& data) {
  doslayer::pc::Machine& machine = session.program.machine();
  const int kind = data.ConsumeIntegralInRange<int>(0, 5);
  if (kind == 0) return;
  const std::uint64_t at =
      machine.now_nanoseconds() + data.ConsumeIntegralInRange<std::uint64_t>(0, 20'000'000);
  const int x = data.ConsumeIntegralInRange<int>(-64, 700);
  const int y = data.ConsumeIntegralInRange<int>(-64, 420);
  const auto buttons = data.ConsumeIntegralInRange<std::uint8_t>(0, 7);
  const auto key = data.ConsumeIntegral<std::uint16_t>();
  const auto routines = doslayer::routine_table().entries();
  const auto& nested = routines[data.ConsumeIntegralInRange<std::size_t>(0, routines.size() - 1)];
  doslayer::host::Host& host = session.program.host();
  machine.schedule_at(at, [=, &host](doslayer::pc::Machine& m) {
    doslayer::pc::MouseDriver* mouse = m.mouse_driver();
    switch (kind) {
      case 1:
        if (mouse != nullptr) mouse->set_position(x, y);
        break;
      case 2:
        if (mouse != nullptr) mouse->set_buttons(buttons);
        break;
      case 3:
        m.keyboard().type({static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)});
        break;
      default: {
        if (host.call_depth() == 0) break;  // between calls nothing is running to refuse it
        bool refused = false;
        try {
          host.call(nested, {});
        } catch (const doslayer::host::HostError&) {
          refused = true;
        }
        if (!refused) finding(std::string(nested.name), "a call from a scheduled event ran");
        break;
      }
    }
  });
}

// ---- the readable form of the seeds ----
//
// An input that starts with "#calls" is a list of calls, one per line:
//   ROUTINE arg arg ...      ; a comment
// where an argument is an integer (42, -1, 0x1F), a real (3.99), a string in double quotes
// with \xNN, \n, \" and \\ escapes, nil, .T. or .F., a date D20000101, {} (an array), $N
// (the result of call N, counted from 1) or any of them after @ (passed by reference).

std::string_view next_token(std::string_view& line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] == ';') {
    line = {};
    return {};
  }
  std::size_t end = start;
  if (line[start] == '"' ||
      (line[start] == '@' && start + 1 < line.size() && line[start + 1] == '"')) {
    end = line.find('"', start) + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    end = std::min(end + 1, line.size());
  } else {
    end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
  }
  const std::string_view token = line.substr(start, end - start);
  line.remove_prefix(end);
  return token;
}

Value text_value(std::string_view token, const Session& session) {
  if (!token.empty() && token.front() == '@') {
    return text_value(token.substr(1), session).by_reference();
  }
  if (token == "nil") return Value::nil();
  if (token == ".T.") return Value::logical(true);
  if (token == ".F.") return Value::logical(false);
  if (token == "{}") return Value::array({});
  if (token.size() > 1 && token.front() == '$') {
    const std::size_t index = std::strtoul(std::string(token.substr(1)).c_str(), nullptr, 10);
    return index >= 1 && index <= session.results.size() ? session.results[index - 1]
                                                         : Value::nil();
  }
  if (token.size() == 9 && token.front() == 'D') {
    const int date = std::atoi(std::string(token.substr(1)).c_str());
    return Value::date(
        doslayer::host::julian_day_number(date / 10000, date / 100 % 100, date % 100));
  }
  if (!token.empty() && token.front() == '"') {
    std::string bytes;
    for (std::size_t index = 1; index + 1 < token.size(); ++index) {
      char character = token[index];
      if (character == '\\' && index + 2 < token.size()) {
        const char escape = token[++index];
        if (escape == 'n') {
          character = '\n';
        } else if (escape == 'x' && index + 2 < token.size()) {
          character = static_cast<char>(
              std::strtoul(std::string(token.substr(index + 1, 2)).c_str(), nullptr, 16));
          index += 2;
        } else {
          character = escape;
        }
      }
      bytes += character;
    }
    return Value::string(std::move(bytes));
  }
  const std::string text(token);
  if (text.find('.') != std::string::npos) return Value::real(std::strtod(text.c_str(), nullptr));
  return Value::integer(static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 0)));
}

std::size_t run_text_sequence(std::string_view text) {
  Session session;
  while (!text.empty() && session.calls < 256) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.front() == '#') continue;
    const std::string_view name = next_token(line);
    if (name.empty()) continue;
    const doslayer::RoutineEntry* routine = doslayer::routine_table().find(name);
    if (routine == nullptr) continue;
    std::vector<Value> parameters;
    for (std::string_view token = next_token(line); !token.empty(); token = next_token(line)) {
      parameters.push_back(text_value(token, session));
    }
    if (checked_call(session, *routine, parameters) == Outcome::stop) break;
  }
  return static_cast<std::size_t>(session.calls);
}

}  // namespace

namespace doslayer::fuzz {

std::size_t run_call_sequence(const std::uint8_t* bytes, std::size_t size) {
  static const std::string outside_before = [] {
    std::string snapshot;
    snapshot_of("outside", snapshot);
    return snapshot;
  }();
  static std::string outside_now;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::size_t calls = 0;
  if (text.starts_with("#calls")) {
    calls = run_text_sequence(text);
  } else {
    FuzzedDataProvider data(bytes, size);
    Session session;
    const auto routines = doslayer::routine_table().entries();
    while (data.remaining_bytes() > 0 && session.calls < 64) {
      const auto& routine =
          routines[data.ConsumeIntegralInRange<std::size_t>(0, routines.size() - 1)];
      const int count = data.ConsumeIntegralInRange<int>(0, 12);
      std::vector<Value> parameters;
      parameters.reserve(static_cast<std::size_t>(count));
      for (int position = 0; position < count; ++position) {
        parameters.push_back(fuzzed_value(data, session.saved));
      }
      schedule_fuzzed_event(session, data);
      if (checked_call(session, routine, parameters) == Outcome::stop) break;
      if (data.ConsumeIntegralInRange<int>(0, 7) == 0) hostile_change(data);
    }
    calls = static_cast<std::size_t>(session.calls);
  }
  snapshot_of("outside", outside_now);
  if (outside_now != outside_before) finding("the input", "a file outside the drive changed");
  prepare(fuzzed_program());
  return calls;
}

}  // namespace doslayer::fuzz
