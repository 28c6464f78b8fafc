#include "layer/dos_files/dos_call.hpp"

#include <cstddef>

#include "pc/machine/machine.hpp"

namespace doslayer::dos_files {

pc::Registers dos_call(Context& context, pc::Registers registers) {
  context.machine.interrupt(0x21, registers);
  return registers;
}

void put_path(pc::Machine& machine, std::uint16_t offset, const char* text) {
  constexpr std::size_t longest = 128;
  std::size_t length = 0;
  if (text != nullptr) {
    while (length < longest && text[length] != '\0') {
      machine.write_byte(path_segment, static_cast<std::uint16_t>(offset + length),
                         static_cast<std::uint8_t>(text[length]));
      ++length;
    }
  }
  if (length < longest) {
    machine.write_byte(path_segment, static_cast<std::uint16_t>(offset + length), 0);
  }
}

}  // namespace doslayer::dos_files
