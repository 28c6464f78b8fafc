// ARJ archives, read from their headers (no library reads the format): the listing, and a
// member's bytes, stored (method 0) or packed with methods 1 to 4 (arj_methods.hpp).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "manager/archives/archive_reader.hpp"

namespace doslayer::archives {

inline constexpr std::uint8_t arj_first_id_byte = 0x60;
inline constexpr std::uint8_t arj_second_id_byte = 0xEA;

// True when the source starts with the ARJ header id.
bool is_arj(ByteSource& source);

// The file and folder members of an ARJ archive (the main header and volume labels are not
// members). Throws ArchiveError for a damaged header (bad id, size over 2600, CRC mismatch) or
// a member whose data runs past the end of the file.
Listing list_arj(ByteSource& source);

// The bytes of a member, as read_member describes. Throws ArchiveError when the member is
// garbled (encrypted), packed with a method above 4, damaged or fails its CRC check.
std::optional<std::string> read_arj_member(ByteSource& source, std::span<const std::string> names,
                                           std::size_t limit);

}  // namespace doslayer::archives
