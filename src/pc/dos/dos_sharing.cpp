#include "pc/dos/dos_sharing.hpp"

#include <fcntl.h>

#include <algorithm>
#include <string>

namespace doslayer::pc {

namespace {

// The first reserved byte: 2^62, far beyond the 2^33 that a DOS lock (5Ch, a 32-bit offset and
// length) or a transfer can reach, so claims never meet the program's own locks.
constexpr off_t claim_base = off_t{1} << 62;

}  // namespace

std::optional<SharingMode> sharing_mode_of(std::uint8_t open_mode) {
  const auto value = static_cast<std::uint8_t>((open_mode >> 4) & 0x07);
  if (value > static_cast<std::uint8_t>(SharingMode::deny_none)) return std::nullopt;
  return static_cast<SharingMode>(value);
}

ShareClaim claim_of(std::uint8_t access, SharingMode mode, bool read_only_file) {
  ShareClaim claim;
  claim.reads = access != 1;
  claim.writes = access != 0;
  switch (mode) {
    case SharingMode::compatibility:
      if (read_only_file && !claim.writes) {
        claim.denies_writes = true;
      } else {
        claim.compatibility = true;
      }
      break;
    case SharingMode::deny_all:
      claim.denies_reads = claim.denies_writes = true;
      break;
    case SharingMode::deny_write:
      claim.denies_writes = true;
      break;
    case SharingMode::deny_read:
      claim.denies_reads = true;
      break;
    case SharingMode::deny_none:
      break;
  }
  return claim;
}

bool compatible(const ShareClaim& held, const ShareClaim& wanted, bool same_program) {
  if (held.compatibility || wanted.compatibility) {
    return held.compatibility && wanted.compatibility && same_program;
  }
  return !(wanted.reads && held.denies_reads) && !(wanted.writes && held.denies_writes) &&
         !(wanted.denies_reads && held.reads) && !(wanted.denies_writes && held.writes);
}

ShareTable::Ticket& ShareTable::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    release();
    table_ = std::exchange(other.table_, nullptr);
    file_ = std::move(other.file_);
    id_ = other.id_;
  }
  return *this;
}

void ShareTable::Ticket::release() {
  if (table_ != nullptr) std::exchange(table_, nullptr)->release(file_, id_);
}

std::array<bool, ShareTable::part_count> ShareTable::parts_of(const ShareClaim& claim) {
  std::array<bool, part_count> parts{};
  parts[reading] = claim.reads;
  parts[writing] = claim.writes;
  parts[denying_reads] = claim.denies_reads;
  parts[denying_writes] = claim.denies_writes;
  parts[compatibility_open] = claim.compatibility;
  parts[sharing_open] = !claim.compatibility;
  return parts;
}

bool ShareTable::held_elsewhere(int description, Part part) {
  struct flock probe {};
  probe.l_type = F_WRLCK;  // conflicts with any lock another description holds there
  probe.l_whence = SEEK_SET;
  probe.l_start = claim_base + part;
  probe.l_len = 1;
  if (::fcntl(description, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool ShareTable::lock_part(int description, Part part, bool take) {
  struct flock request {};
  request.l_type = take ? F_RDLCK : F_UNLCK;
  request.l_whence = SEEK_SET;
  request.l_start = claim_base + part;
  request.l_len = 1;
  return ::fcntl(description, F_OFD_SETLK, &request) == 0;
}

std::optional<ShareTable::Ticket> ShareTable::claim(int descriptor, const struct stat& status,
                                                    const ShareClaim& claim) {
  const FileKey key{status.st_dev, status.st_ino};
  const bool known = files_.contains(key);
  OpenFile& file = files_[key];
  const auto give_up = [&]() -> std::optional<Ticket> {
    if (!known) files_.erase(key);
    return std::nullopt;
  };
  for (const auto& [id, held] : file.claims) {
    if (!compatible(held, claim, true)) return give_up();
  }
  if (!known) {
    // A description of its own, for reading (shared locks need no more), of the very file the
    // handle has open.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    file.description =
        UniqueDescriptor(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  }
  // The claim is taken first and the others' looked at after, so that of two programs opening
  // at the same moment at least one sees the other.
  const std::array<bool, part_count> parts = parts_of(claim);
  const int description = file.description.get();
  bool first_lock = !known;
  for (int part = 0; part < part_count; ++part) {
    if (!parts[part] || file.holders[part]++ > 0 || !file.description.valid()) continue;
    if (!lock_part(description, static_cast<Part>(part), true) && first_lock) {
      file.description.reset();  // no locks on this file system: this program's rules only
    }
    first_lock = false;
  }
  const auto release_parts = [&] {
    for (int part = 0; part < part_count; ++part) {
      if (parts[part] && --file.holders[part] == 0 && file.description.valid()) {
        lock_part(description, static_cast<Part>(part), false);
      }
    }
  };
  if (file.description.valid()) {
    const bool excluded = (claim.reads && held_elsewhere(description, denying_reads)) ||
                          (claim.writes && held_elsewhere(description, denying_writes)) ||
                          (claim.denies_reads && held_elsewhere(description, reading)) ||
                          (claim.denies_writes && held_elsewhere(description, writing)) ||
                          held_elsewhere(description, compatibility_open) ||
                          (claim.compatibility && held_elsewhere(description, sharing_open));
    if (excluded) {
      release_parts();
      return give_up();
    }
  }
  const std::uint64_t id = next_id_++;
  file.claims.emplace_back(id, claim);
  return Ticket(this, key, id);
}

void ShareTable::release(const FileKey& key, std::uint64_t id) {
  const auto found = files_.find(key);
  if (found == files_.end()) return;
  OpenFile& file = found->second;
  const auto claim = std::find_if(file.claims.begin(), file.claims.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  if (claim == file.claims.end()) return;
  const std::array<bool, part_count> parts = parts_of(claim->second);
  file.claims.erase(claim);
  if (file.claims.empty()) {
    files_.erase(found);  // closing the description drops every lock it holds
    return;
  }
  for (int part = 0; part < part_count; ++part) {
    if (parts[part] && --file.holders[part] == 0 && file.description.valid()) {
      lock_part(file.description.get(), static_cast<Part>(part), false);
    }
  }
}

}  // namespace doslayer::pc
