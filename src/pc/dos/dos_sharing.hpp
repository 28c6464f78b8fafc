// The sharing modes of an open (3Dh and 6Ch, bits 4-6 of the open mode), enforced as SHARE
// enforces them: among the handles of one program, and across programs (host processes, or
// other machines in one process) that open the same host file.
//
// Every open makes a claim: what it does (reads, writes) and what it denies the others (reads,
// writes), or, in compatibility mode, that it is a compatibility-mode open. A new open is
// refused with sharing_violation when its claim and one held on the same file exclude each
// other (see compatible). This program's claims are kept in its table, by file. For other
// programs each handle's claim is also an open file description lock (F_OFD_SETLK) on its own
// description of the file, a shared (read) lock on one of 15 reserved bytes far beyond any
// offset a DOS program can reach, one for each kind of claim (a sharing mode with an access):
// a program sees the kinds others hold by probing those bytes with F_OFD_GETLK, and a claim
// goes when its handle, or the process, ends.
//
// A probe from a handle's description sees the claims of this program's other handles too.
// That never misleads: outside compatibility mode a claim of this program that would exclude
// the new one has excluded it in the table already, and while this program holds a
// compatibility-mode claim no other program can hold any, so such an open is not probed.
// For the same reason a probe over all 15 bytes from a description that holds no claim (one
// opened for the check) tells whether any handle of any program has the file open
// (claimed_anywhere), which is what a delete or a rename of an open file would ask.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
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
  // A claim held in the table: released when the ticket goes (the handle closes; its lock goes
  // with its description).
  class Ticket {
   public:
    Ticket() = default;
    ~Ticket() { release(); }
    Ticket(Ticket&& other) noexcept
        : table_(std::exchange(other.table_, nullptr)),
          id_(other.id_),
          description_(std::move(other.description_)) {}
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

   private:
    friend class ShareTable;
    Ticket(ShareTable* table, std::uint64_t id, UniqueDescriptor description)
        : table_(table), id_(id), description_(std::move(description)) {}
    void release();
    ShareTable* table_ = nullptr;
    std::uint64_t id_ = 0;
    UniqueDescriptor description_;  // for a handle that does not read: where its lock is
  };

  ShareTable() { claims_.reserve(20); }  // a program has 20 handles at most
  ShareTable(const ShareTable&) = delete;
  ShareTable& operator=(const ShareTable&) = delete;

  // Claims the file open as `descriptor` (its state `status`) for `claim`: a ticket, or none
  // when a claim of this program's other handles or of another program excludes it (the
  // caller refuses the open with sharing_violation). The lock goes on `descriptor`'s
  // description when the claim reads (a shared lock needs a description open for reading), on
  // one of its own else. Where the host cannot keep the claim for other programs (no such
  // description, or no open file description locks on the file system), only this program's
  // handles are checked.
  std::optional<Ticket> claim(int descriptor, const struct stat& status, const ShareClaim& claim);

  // Whether a description of the file other than `description` holds a claim of any kind;
  // from a description that holds none, whether any handle of any program has the file open.
  static bool claimed_anywhere(int description);

  // The 15 kinds of claim: the sharing modes compatibility, deny all, deny read, deny write and
  // deny none, in that order, each reading, writing, or both.
  static constexpr int kind_count = 15;
  static int kind_of(const ShareClaim& claim);
  static ShareClaim claim_of_kind(int kind);

 private:
  using FileKey = std::pair<dev_t, ino_t>;  // the file's device and inode
  // Whether another description of the file holds a claim of a kind from `first` to `last`.
  static bool held_elsewhere(int description, int first, int last);
  void release(std::uint64_t id);

  // This program's claims: a handful, as a program has few handles.
  struct Held {
    FileKey file;
    std::uint64_t id;
    ShareClaim claim;
  };
  std::vector<Held> claims_;
  std::uint64_t next_id_ = 1;
};

}  // namespace doslayer::pc
