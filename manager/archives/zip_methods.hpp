// Decoders of the ZIP methods that libarchive does not read: Shrink (1), Reduce with
// compression factors 1 to 4 (2-5), Implode (6) and Deflate64 (9), written from the
// descriptions of the format (PKWARE's application note, section 5). Each gives the first
// `size` bytes of the member (the caller passes at most the size the header states, capped) and
// throws ArchiveError when the packed data is damaged or ends early; none reads past its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace doslayer::archives {

std::string unshrink(std::span<const std::uint8_t> packed, std::size_t size);

// `factor` 1 to 4 (methods 2 to 5).
std::string unreduce(std::span<const std::uint8_t> packed, std::size_t size, unsigned factor);

// `flags`: the member's general purpose flags (bit 1: an 8 KiB window, bit 2: three trees).
std::string explode(std::span<const std::uint8_t> packed, std::size_t size, std::uint16_t flags);

// Deflate with a 64 KiB window, length code 285 taking 16 extra bits and distance codes 30 and
// 31; with `deflate64` false, plain Deflate.
std::string inflate(std::span<const std::uint8_t> packed, std::size_t size, bool deflate64);

}  // namespace doslayer::archives
