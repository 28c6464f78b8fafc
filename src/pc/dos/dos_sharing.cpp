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
    id_ = other.id_;
    description_ = std::move(other.description_);
  }
  return *this;
}

void ShareTable::Ticket::release() {
  if (table_ != nullptr) std::exchange(table_, nullptr)->release(id_);
}

int ShareTable::kind_of(const ShareClaim& claim) {
  const int group = claim.compatibility                         ? 0
                    : claim.denies_reads && claim.denies_writes ? 1
                    : claim.denies_reads                        ? 2
                    : claim.denies_writes                       ? 3
                                                                : 4;
  const int access = claim.reads && claim.writes ? 2 : claim.writes ? 1 : 0;
  return group * 3 + access;
}

ShareClaim ShareTable::claim_of_kind(int kind) {
  const int group = kind / 3;
  const int access = kind % 3;
  ShareClaim claim;
  claim.reads = access != 1;
  claim.writes = access != 0;
  claim.compatibility = group == 0;
  claim.denies_reads = group == 1 || group == 2;
  claim.denies_writes = group == 1 || group == 3;
  return claim;
}

namespace {

// For each kind of claim, the runs of kinds another program's claim of which excludes it, as
// {first, last}: the bytes to probe, a few ranges each.
using KindRuns = std::vector<std::pair<int, int>>;

const std::array<KindRuns, ShareTable::kind_count>& excluding_runs() {
  static const auto runs = [] {
    std::array<KindRuns, ShareTable::kind_count> all;
    for (int wanted = 0; wanted < ShareTable::kind_count; ++wanted) {
      const ShareClaim claim = ShareTable::claim_of_kind(wanted);
      KindRuns& wanted_runs = all[static_cast<std::size_t>(wanted)];
      for (int held = 0; held < ShareTable::kind_count; ++held) {
        if (compatible(ShareTable::claim_of_kind(held), claim, false)) continue;
        if (!wanted_runs.empty() && wanted_runs.back().second == held - 1) {
          wanted_runs.back().second = held;
        } else {
          wanted_runs.emplace_back(held, held);
        }
      }
    }
    return all;
  }();
  return runs;
}

}  // namespace

bool ShareTable::held_elsewhere(int description, int first, int last) {
  struct flock probe {};
  probe.l_type = F_WRLCK;  // conflicts with any lock another description holds there
  probe.l_whence = SEEK_SET;
  probe.l_start = claim_base + first;
  probe.l_len = last - first + 1;
  if (::fcntl(description, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool ShareTable::claimed_anywhere(int description) {
  return held_elsewhere(description, 0, kind_count - 1);
}

std::optional<ShareTable::Ticket> ShareTable::claim(int descriptor, const struct stat& status,
                                                    const ShareClaim& claim) {
  const FileKey key{status.st_dev, status.st_ino};
  bool compatibility_held = false;
  for (const Held& held : claims_) {
    if (held.file != key) continue;
    if (!compatible(held.claim, claim, true)) return std::nullopt;
    compatibility_held = compatibility_held || held.claim.compatibility;
  }
  // The lock is taken first and the others' looked at after, so that of two programs opening
  // at the same moment at least one sees the other.
  UniqueDescriptor own;
  int description = descriptor;
  if (!claim.reads) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    own = UniqueDescriptor(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    description = own.get();
  }
  const int kind = kind_of(claim);
  struct flock request {};
  request.l_type = F_RDLCK;
  request.l_whence = SEEK_SET;
  request.l_start = claim_base + kind;
  request.l_len = 1;
  const bool locked = description >= 0 && ::fcntl(description, F_OFD_SETLK, &request) == 0;
  if (locked && !compatibility_held) {
    for (const auto& [first, last] : excluding_runs()[static_cast<std::size_t>(kind)]) {
      if (held_elsewhere(description, first, last)) {
        request.l_type = F_UNLCK;
        ::fcntl(description, F_OFD_SETLK, &request);
        return std::nullopt;
      }
    }
  }
  const std::uint64_t id = next_id_++;
  claims_.push_back({key, id, claim});
  return Ticket(this, id, std::move(own));
}

void ShareTable::release(std::uint64_t id) {
  std::erase_if(claims_, [id](const Held& held) { return held.id == id; });
}

}  // namespace doslayer::pc
