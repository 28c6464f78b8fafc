// DOS names: the device names, what makes a valid 8.3 name, how one component of a DOS path is
// read (upper case, a trailing dot and padding blanks dropped), and the DOS names a host folder's
// entries get (their own name when it is a valid 8.3 name, else a short alias BASE~N.EXT).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace doslayer::pc {

// The standard devices and the devices that can be opened by name. PRN is LPT1, `printer`.
enum class DosDevice : std::uint8_t {
  console,
  auxiliary,
  printer,
  printer_2,
  printer_3,
  null,
  clock
};

// The printer port (0 is LPT1) a device prints on, or -1 for a device that is no printer.
int printer_port_of(DosDevice device);

// The device `name` (no path, either case) names, with or without an extension.
std::optional<DosDevice> dos_device_name(std::string_view name);

// Whether `name` is a valid 8.3 DOS name component (upper case expected, no wildcards).
bool valid_dos_name(std::string_view name);

// The DOS name one component of a path stands for, read as DOS reads it: letters in upper case,
// one trailing dot dropped ("NAME." is NAME, "IN.TXT." is IN.TXT) and the blanks that pad the
// name or the extension dropped ("FILE.TXT   " is FILE.TXT, "DIR   " is DIR). With
// `wildcards`, ? and * may stand in it (a search pattern). Nothing when what is left is not a
// valid 8.3 name: too long, a second dot, a blank inside, a character DOS does not allow. "."
// and ".." are not names; the caller handles them first.
std::optional<std::string> dos_component(std::string_view text, bool wildcards);

// The DOS names of one host folder's entries, handed out once and then kept: an entry keeps its
// DOS name for as long as the book lives, whatever the host adds to or removes from the folder
// meanwhile. The first naming follows the folder's bytewise order: every host name that is a
// valid 8.3 name once upper-cased, is no device name and is not taken yet keeps that name; every
// other one gets an alias BASE~N.EXT, N counting up per BASE and EXT from 1 (never reused, so
// numbering is linear in the number of names). Later namings keep every name already given,
// then name the new entries the same way (see docs/dos.md).
class AliasBook {
 public:
  // The DOS names of `host_names` (sorted bytewise, no two equal), in the same order: the whole
  // folder as it was just read.
  std::vector<std::string> name(const std::vector<std::string>& host_names);

  // The DOS names of entries new to a folder that the book has named before: `added` (sorted
  // bytewise, none of them in the folder yet), named as a naming of the whole folder would name
  // them, without taking any name `in_use` says the folder's other entries have. `entries` is
  // how many entries the folder has with them.
  std::vector<std::string> add(const std::vector<std::string>& added,
                               const std::function<bool(std::string_view)>& in_use,
                               std::size_t entries);
  // The entry `host_name` has left the folder; its DOS name is kept for it should it come back
  // while the name is free.
  void remove(const std::string& host_name);

 private:
  struct Given {
    std::string dos_name;
    bool present = false;  // the host name is in the folder, as far as the book knows
  };
  // Gives each `host_names[i]` whose `dos_names[i]` is empty a DOS name that `take` accepts
  // (true: it was free and is now taken): first the name it had before (with `kept_first`,
  // those of entries that were present before others), then its own 8.3 name, then an alias.
  void fill(const std::vector<std::string>& host_names, std::vector<std::string>& dos_names,
            const std::function<bool(const std::string&)>& take, bool kept_first);
  // Records the names given and forgets those of entries long gone (see docs/dos.md).
  void keep(const std::vector<std::string>& host_names, const std::vector<std::string>& dos_names,
            std::size_t entries);
  std::unordered_map<std::string, Given> given_;
  std::unordered_map<std::string, unsigned> next_number_;  // "BASE.EXT" -> next N to try
};

// The DOS names a fresh AliasBook gives `host_names` (any order; they are named in bytewise
// order and returned in the order given).
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

// Upper-cases the ASCII letters of `text`; other bytes stay.
std::string upper_ascii(std::string_view text);

}  // namespace doslayer::pc
