#include "layer/dos_files/dos_error.hpp"

#include <algorithm>
#include <array>

#include "layer/dos_files/context.hpp"
#include "layer/dos_files/dos_call.hpp"

namespace doslayer::dos_files {

void record_dos_error(Context& context, std::uint16_t code) {
  LastDosError& last = context.state.last_dos_error;
  last.code = code;
  if (!last.platform_major_version) {
    pc::Registers version;
    version.set_ah(0x30);
    last.platform_major_version = dos_call(context, version).al();
  }
  if (*last.platform_major_version >= 3) {
    pc::Registers extended;
    extended.set_ah(0x59);
    last.code = dos_call(context, extended).ax;
  }
}

std::string_view dos_error_words(std::uint16_t code) {
  struct Words {
    std::uint16_t code;
    const char* words;
  };
  static constexpr std::array<Words, 17> table = {{
      {1, "invalid function"},
      {2, "file not found"},
      {3, "path not found"},
      {4, "too many open files"},
      {5, "access denied"},
      {6, "invalid handle"},
      {12, "invalid access code"},
      {15, "invalid drive"},
      {16, "the current directory"},
      {17, "not the same drive"},
      {18, "no more files"},
      {29, "write fault"},
      {32, "sharing violation"},
      {33, "lock violation"},
      {36, "sharing buffer overflow"},
      {39, "disk full"},
      {80, "file exists"},
  }};
  const auto* found = std::find_if(table.begin(), table.end(),
                                   [code](const Words& entry) { return entry.code == code; });
  return found == table.end() ? "unknown" : found->words;
}

std::string describe_dos_error(std::uint16_t code) {
  return "DOS error " + std::to_string(code) + " (" + std::string(dos_error_words(code)) + ")";
}

void DOS_ERROR(Context& context) {
  context.host.host_return_int(static_cast<std::int16_t>(context.state.last_dos_error.code));
}

}  // namespace doslayer::dos_files
