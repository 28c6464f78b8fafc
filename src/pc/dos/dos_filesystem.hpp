// The emulated DOS file system over host folders: drives A: to Z: mapped onto folders, a current
// drive and a current directory per drive, DOS path resolution confined to each drive's folder,
// 8.3 names (with short aliases for host names that are not), the handle table and byte-range
// locks. Every operation returns a DOS error code; the kernel (dos_kernel.cpp) turns it into the
// registers of INT 21h with MS-DOS's per-function substitution.
//
// Safety rules kept throughout: a failed operation changes nothing on the host, opening for
// reading never truncates, setting a file's stamp never touches its contents, and no DOS path
// reaches a host file outside its drive's folder. Each drive holds an open descriptor of its
// folder; every path is walked from it one name at a time without following symbolic links
// (a link is followed only through the kernel's check that it stays beneath the drive's
// folder), and every host operation acts on a descriptor or on one name in an open folder,
// never on a host path string, so that folders swapped for links while a call runs cannot lead
// it outside (see docs/dos.md).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_attributes.hpp"
#include "pc/dos/dos_names.hpp"
#include "pc/dos/dos_path.hpp"
#include "pc/dos/dos_sharing.hpp"
#include "pc/dos/host_folder.hpp"

namespace doslayer::pc {

// DOS error codes (the subset the emulated DOS produces).
enum class DosError : std::uint16_t {
  none = 0,
  invalid_function = 1,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  arena_trashed = 7,  // the memory control blocks are destroyed
  insufficient_memory = 8,
  invalid_block = 9,  // no memory block at that address
  invalid_access_code = 12,
  invalid_drive = 15,
  current_directory = 16,
  not_same_device = 17,
  no_more_files = 18,
  sharing_violation = 32,
  lock_violation = 33,
  sharing_buffer_overflow = 36,
  write_fault = 29,  // a character device refused what was written (a printer not ready)
  file_exists = 80,
};

inline constexpr std::uint16_t code_of(DosError error) {
  return static_cast<std::uint16_t>(error);
}

// File attribute bits as DOS reports them (43h, 4Eh).
enum class DosAttribute : std::uint8_t {
  read_only = 0x01,
  hidden = 0x02,
  system = 0x04,
  volume_label = 0x08,
  directory = 0x10,
  archive = 0x20,
};

inline constexpr std::uint8_t bit_of(DosAttribute attribute) {
  return static_cast<std::uint8_t>(attribute);
}

// A result or a DOS error.
template <typename T>
struct DosResult {
  DosError error = DosError::none;
  T value{};
  bool ok() const { return error == DosError::none; }
};

// Packed file stamp: time (bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2) and date (bits 15-9
// year - 1980, 8-5 month, 4-0 day), local time.
struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// One directory entry as DOS sees it.
struct DosDirectoryEntry {
  std::string dos_name;  // upper case 8.3 name or alias
  std::string host_name;
  std::uint8_t attributes = 0;
  DosStamp stamp;
  std::uint32_t size_bytes = 0;
};

inline constexpr std::uint16_t handle_limit = 20;       // handles 0 to 19, as a program's own table
inline constexpr std::uint16_t first_file_handle = 5;   // 0-4: standard devices
inline constexpr std::size_t max_directory_bytes = 64;  // a current directory, its NUL included

class DosFileSystem {
 public:
  DosFileSystem();
  ~DosFileSystem();
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  // Maps drive `letter` (A-Z, either case) onto an existing host folder, which the drive then
  // holds open. Throws std::invalid_argument for a bad letter, a folder that does not exist or
  // is not a directory, and a folder whose own name is a symbolic link. The first drive mapped
  // becomes current when the current drive (C:) is unmapped.
  void map_drive(char letter, const std::filesystem::path& folder);
  bool drive_mapped(int drive) const;  // 0-based
  // The folder a drive was mapped onto, as its canonical path was then.
  std::optional<std::filesystem::path> drive_folder(char letter) const;

  // ---- drives and directories ----
  int current_drive() const { return current_drive_; }  // 0-based
  void select_drive(int drive);  // an unmapped drive leaves the current drive as it is
  DosError change_directory(std::string_view path);
  DosError make_directory(std::string_view path);
  DosError remove_directory(std::string_view path);
  // The current directory of `drive` (1-based, 0 = current), without drive or leading '\'.
  DosResult<std::string> current_directory(int drive) const;

  // ---- files by name ----
  // Opens with `mode`: the access in bits 0-2 (0 read, 1 write, 2 both; more is
  // invalid_access_code), the sharing mode in bits 4-6 (SharingMode; 5-7 are
  // invalid_access_code too), the inherit bit 7 ignored. An open that the sharing mode of
  // another handle of the file, this program's or another's, excludes (or that excludes one)
  // fails with sharing_violation (see dos_sharing.hpp).
  DosResult<std::uint16_t> open(std::string_view path, std::uint8_t mode);
  // Creates a file, or truncates the one there, and opens it with `mode` as open does (3Ch,
  // 5Ah and 5Bh: compatibility mode, read and write; 6Ch: its own). With `only_new` a file
  // that exists is left alone and refused with file_exists (functions 5Ah, 5Bh and 6Ch),
  // tested as it is created, so that another process that makes the file meanwhile does not
  // lose it. A file whose sharing excludes the open fails with sharing_violation before it is
  // truncated.
  DosResult<std::uint16_t> create(std::string_view path, std::uint8_t attributes,
                                  bool only_new = false, std::uint8_t mode = 0x02);
  DosError remove_file(std::string_view path);
  DosError rename(std::string_view old_path, std::string_view new_path);
  DosResult<std::uint8_t> get_attributes(std::string_view path);
  DosError set_attributes(std::string_view path, std::uint8_t attributes);

  // ---- handles ----
  DosError close(std::uint16_t handle);
  // Reads and writes that touch a byte another handle (of this or another program) has locked
  // fail with lock_violation, as with SHARE loaded; the handle holding the lock is free.
  DosResult<std::uint16_t> read(std::uint16_t handle, std::span<std::uint8_t> buffer);
  // A write of no bytes sets the file's size to the current position, as DOS does.
  DosResult<std::uint16_t> write(std::uint16_t handle, std::span<const std::uint8_t> bytes);
  DosResult<std::uint32_t> seek(std::uint16_t handle, std::uint8_t origin, std::int32_t distance);
  DosResult<DosStamp> get_stamp(std::uint16_t handle);
  DosError set_stamp(std::uint16_t handle, DosStamp stamp);
  // 5Ch: mode 0 lock, 1 unlock.
  DosError lock(std::uint16_t handle, std::uint8_t mode, std::uint32_t offset,
                std::uint32_t length);
  // The device behind a handle, when it is one.
  std::optional<DosDevice> device_of(std::uint16_t handle) const;
  bool handle_open(std::uint16_t handle) const;

  // ---- directory search (4Eh/4Fh) ----
  // The entries of the directory named by the directory part of `pattern` that match its last
  // component (wildcards allowed) and the attribute mask, in host order; no_more_files when
  // none does.
  DosResult<std::vector<DosDirectoryEntry>> find(std::string_view pattern, std::uint8_t attributes);

  // ---- free space (36h) ----
  struct SpaceInfo {
    std::uint16_t sectors_per_cluster = 0;
    std::uint16_t free_clusters = 0;
    std::uint16_t bytes_per_sector = 0;
    std::uint16_t total_clusters = 0;
  };
  DosResult<SpaceInfo> free_space(int drive) const;  // 1-based, 0 = current

  // The cache of the folders' names (for the tests and diagnostics).
  const FolderCache& folder_cache() const { return folders_; }

 private:
  struct Resolved;
  struct OpenFile;
  struct Drive {
    std::filesystem::path folder;  // canonical when mapped; for messages only
    UniqueDescriptor descriptor;   // the folder itself, open
    FolderId id;                   // the folder's identity (an open folder keeps it)
  };
  // Resolves a DOS path to the host: parse_dos_path reads it, walk_folders opens its folders
  // from the drive's descriptor, look_at_entry looks its last name up.
  DosResult<Resolved> resolve(std::string_view path, PathLookup lookup);
  // Opens the first `folders` components of `resolved.components` one after the other from
  // its drive's descriptor, each a name looked up in the folder before (look_up) and opened
  // there (open_sub_folder), and leaves `resolved` at the last one: its descriptor (owned
  // unless it is the drive's), identity, path from the drive's folder and state, also in
  // `folder_status`; `walked` gets every folder's identity from the root down. The drive's
  // folder itself is looked at (fstat) even for no folders. The first failure is returned:
  // path_not_found for a name that is not there, else what look_up and open_sub_folder say.
  DosError walk_folders(Resolved& resolved, std::size_t folders, struct stat& folder_status);
  // The sub folder `host_name` of the open folder `folder` (at `folder_path` from the drive's
  // folder), opened without following a symbolic link; a link only as far as the kernel
  // confirms it stays beneath the drive's folder (open_beneath). Its descriptor and its path
  // from the drive's folder. path_not_found when it is gone or no folder (a link's target
  // too), access_denied when a link leads out or its target cannot be opened; another failure
  // to open it as its errno says (error_from_errno).
  struct SubFolder {
    UniqueDescriptor descriptor;
    std::string path;
  };
  DosResult<SubFolder> open_sub_folder(int drive, int folder, const std::string& folder_path,
                                       const std::string& host_name);
  // The entry of the open folder `folder` (its state just read into `status`) whose DOS name
  // is `dos_name`, from the folder cache; null when there is none, access_denied when the
  // folder cannot be read.
  DosResult<const FolderNames::Entry*> look_up(int folder, const struct stat& status,
                                               std::string_view dos_name);
  // Looks the last component of `resolved` up in its folder, whose state is `folder_status`,
  // without opening it: the entry's host name and state (a link's as where it leads, only
  // beneath the drive's folder), or, when there is no entry, the device the name names. An
  // entry not there (also one gone since its folder was read) leaves `exists` false and
  // `host_name` the DOS name. access_denied when the folder or the entry cannot be read or a
  // link leads out.
  DosError look_at_entry(Resolved& resolved, const struct stat& folder_status);
  // Whether the folder `id` is the current directory of a mapped drive or, with `or_above`,
  // one of the folders above one.
  bool holds_current_directory(const FolderId& id, bool or_above);
  // Opens what a resolved entry is: the entry in its folder, or where its link leads.
  int open_target(const Resolved& resolved, int flags);
  std::optional<std::uint16_t> free_handle() const;
  OpenFile* file_of(std::uint16_t handle);
  // The attribute byte stored for a resolved entry (where its link leads, for a link).
  std::optional<std::uint8_t> stored_attributes_of(const Resolved& resolved);
  // Sets the stored archive bit at a handle's first change of its file.
  static void mark_changed(OpenFile& file);

  std::array<std::optional<Drive>, drive_count> drives_;
  FolderCache folders_;
  StoredAttributeCache stored_attributes_;  // what searches read of user.DOSATTRIB
  std::array<std::vector<std::string>, drive_count> current_directories_;  // DOS names
  int current_drive_ = 2;                                                  // C:
  ShareTable sharing_;  // before the handles, whose claims it holds
  std::vector<std::unique_ptr<OpenFile>> handles_;
};

}  // namespace doslayer::pc
