#include "screen/video_run.hpp"

namespace doslayer::screen {

__attribute__((target_clones("avx2", "default"))) void store_masked(std::span<std::uint8_t> bytes,
                                                                    std::uint16_t keep,
                                                                    std::uint16_t put) {
  std::uint8_t* const data = bytes.data();
  const std::size_t cells = bytes.size() / 2;
  for (std::size_t index = 0; index < cells; ++index) {
    std::uint16_t cell = 0;
    std::memcpy(&cell, data + index * 2, sizeof cell);
    cell = static_cast<std::uint16_t>((cell & keep) | put);
    std::memcpy(data + index * 2, &cell, sizeof cell);
  }
}

}  // namespace doslayer::screen
