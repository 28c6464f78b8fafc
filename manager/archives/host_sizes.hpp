// The size of a file as the host has it, for the sizes DOS cannot give: DOS keeps a file's
// size in 32 bits, so a file of 4 GiB or more is listed as 4,294,967,295 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace doslayer::pc {
class DosFileSystem;
}

namespace doslayer::archives {

// The host's size of the file at a full DOS path (a drive or the current drive, the path from
// the root, each part looked up as DOS looks it up, aliases included); none when the path is
// not a full path without wildcards, a part is not found, or the host cannot say.
std::optional<std::uint64_t> host_file_size(pc::DosFileSystem& files, std::string_view dos_path);

}  // namespace doslayer::archives
