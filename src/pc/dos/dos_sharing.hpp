// The sharing modes of an open (3Dh and 6Ch, bits 4-6 of the open mode), enforced as SHARE
// enforces them: among the handles of one program, and across programs (host processes, or
// other machines in one process) that open the same host file.
//
// Every open makes a claim: what it does (reads, writes) and what it denies the others (reads,
// writes), or, in compatibility mode, that it is a compatibility-mode open. A new open is
// refused with sharing_violation when its claim and one held on the same file exclude each
// other (see compatible). The claims of other programs are kept on the host as open file
// description locks (F_OFD_SETLK) on reserved bytes far beyond any offset a DOS program can
// reach, one byte per part of a claim, taken as shared (read) locks: a claim is seen by every
// program whose description of the file probes the byte with F_OFD_GETLK, and it goes when the
// handle, or the process, ends. Each file a program has open gets one description for its
// claims, so that its own claims never show up in its probes; its own handles are checked from
// its table, where two compatibility-mode opens go together.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "pc/dos/host_folder.hpp"

namespace doslayer::pc {

enum class SharingMode : std::uint8_t {
  compatibility = 0,
  deny_all = 1,  // deny read and write: EXCLUSIVE
  deny_write = 2,
  deny_read = 3,
  deny_none = 4,
};

// The sharing mode in bits 4-6 of an open mode; none for 5-7, which DOS refuses as an invalid
// access code.
std::optional<SharingMode> sharing_mode_of(std::uint8_t open_mode);

// One open as the sharing rules see it.
struct ShareClaim {
  bool reads = false;
  bool writes = false;
  bool denies_reads = false;
  bool denies_writes = false;
  bool compatibility = false;  // a compatibility-mode open (of a file that is not read-only)

  bool operator==(const ShareClaim&) const = default;
};

// The claim of an open with `access` (0 read, 1 write, 2 both) and `mode`. A compatibility-mode
// open for reading of a read-only file claims what a deny-write open does, as SHARE takes it,
// so that such files can be read by many programs at once.
ShareClaim claim_of(std::uint8_t access, SharingMode mode, bool read_only_file);

// Whether `wanted` may be made while `held` is: neither denies what the other does, and a
// compatibility-mode open goes only with other compatibility-mode opens of the same program
// (`same_program`), never with an open in a sharing mode.
bool compatible(const ShareClaim& held, const ShareClaim& wanted, bool same_program);

class ShareTable {
 public:
  // A claim held in the table: released when the ticket goes (the handle closes).
  class Ticket {
   public:
    Ticket() = default;
    ~Ticket() { release(); }
    Ticket(Ticket&& other) noexcept
        : table_(std::exchange(other.table_, nullptr)),
          file_(std::move(other.file_)),
          id_(other.id_) {}
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

   private:
    friend class ShareTable;
    using FileKey = std::pair<dev_t, ino_t>;  // the file's device and inode
    Ticket(ShareTable* table, FileKey file, std::uint64_t id)
        : table_(table), file_(file), id_(id) {}
    void release();
    ShareTable* table_ = nullptr;
    FileKey file_;
    std::uint64_t id_ = 0;
  };

  ShareTable() = default;
  ShareTable(const ShareTable&) = delete;
  ShareTable& operator=(const ShareTable&) = delete;

  // Claims the file open as `descriptor` (its state `status`) for `claim`: a ticket, or none
  // when a claim of this program's other handles or of another program excludes it (the
  // caller refuses the open with sharing_violation). Where the host cannot keep the claim for
  // other programs (no description of the file for reading, or no open file description locks
  // on its file system), only this program's handles are checked.
  std::optional<Ticket> claim(int descriptor, const struct stat& status, const ShareClaim& claim);

 private:
  using FileKey = Ticket::FileKey;
  // The parts of a claim, each one reserved byte.
  enum Part : std::uint8_t {
    reading,
    writing,
    denying_reads,
    denying_writes,
    compatibility_open,
    sharing_open,
    part_count
  };
  struct OpenFile {
    UniqueDescriptor description;  // this program's claims, as locks; invalid: none kept
    std::array<int, part_count> holders{};
    std::vector<std::pair<std::uint64_t, ShareClaim>> claims;
  };
  static std::array<bool, part_count> parts_of(const ShareClaim& claim);
  // Whether another description of the file holds `part`.
  static bool held_elsewhere(int description, Part part);
  // Takes or drops this program's lock on `part` as the count of its holders goes from 0 to 1
  // or back; false when the host refused the lock.
  static bool lock_part(int description, Part part, bool take);
  void release(const FileKey& file, std::uint64_t id);

  std::map<FileKey, OpenFile> files_;
  std::uint64_t next_id_ = 1;
};

}  // namespace doslayer::pc
