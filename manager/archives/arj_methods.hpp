// Decoders of ARJ's packing methods: 1 to 3 (LZ77 with a 26,624-byte window and Huffman codes
// sent in blocks: the tables of code lengths, then the codes) and 4 (LZ77 with lengths and
// positions in growing widths of plain bits), written from the descriptions of the format. Each
// gives the first `size` bytes of the member and throws ArchiveError when the packed data is
// damaged or ends early; none reads past its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace doslayer::archives {

std::string unpack_arj(std::span<const std::uint8_t> packed, std::size_t size, unsigned method);

}  // namespace doslayer::archives
