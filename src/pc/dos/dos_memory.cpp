#include "pc/dos/dos_memory.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/board.hpp"

namespace doslayer::pc {

namespace {

namespace layout = dos_memory;

constexpr std::uint16_t free_owner = 0x0000;
constexpr std::string_view program_name = "DOSLAYER";
// The environment's own strings, which the program's may replace, and the program's path
// (with its NUL) that follows the strings and their count.
constexpr std::array<std::string_view, 2> standard_environment{"COMSPEC=C:\\COMMAND.COM",
                                                               "PATH=C:\\"};
constexpr char program_path_text[] = "C:\\DOSLAYER.EXE";
constexpr std::string_view program_path{program_path_text, sizeof program_path_text};

// The name of a NAME=VALUE string, in upper case.
std::string variable_name(std::string_view variable) {
  std::string name(variable.substr(0, variable.find('=')));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// The list of lists, by offset from ES:BX. Pointers to tables that the emulated DOS has no
// equivalent of (drive parameter blocks, file tables, disk buffers) are FFFF:FFFF.
namespace list {
constexpr int first_mcb = -2;                        // word
constexpr std::uint16_t drive_parameters = 0x00;     // dword
constexpr std::uint16_t file_tables = 0x04;          // dword
constexpr std::uint16_t clock_device = 0x08;         // dword
constexpr std::uint16_t console_device = 0x0C;       // dword
constexpr std::uint16_t sector_bytes = 0x10;         // word
constexpr std::uint16_t disk_buffers = 0x12;         // dword
constexpr std::uint16_t current_directories = 0x16;  // dword
constexpr std::uint16_t fcb_tables = 0x1A;           // dword
constexpr std::uint16_t block_devices = 0x20;        // byte
constexpr std::uint16_t last_drive = 0x21;           // byte
constexpr std::uint16_t null_device = 0x22;          // 18 bytes: the NUL device header
}  // namespace list

bool valid_kind(std::uint8_t kind) {
  return kind == mcb::more || kind == mcb::last;
}

}  // namespace

DosMemory::DosMemory(Board& machine, std::uint8_t major_version, std::uint8_t minor_version)
    : machine_(machine) {
  const auto name_block = [&](std::uint16_t at, std::string_view name) {
    std::array<std::uint8_t, 8> bytes{};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), bytes.size()), bytes.begin());
    machine_.write_block(at, mcb::name, bytes);
  };
  write_block(
      {layout::first_block, mcb::more, layout::psp_segment, layout::environment_paragraphs});
  name_block(layout::first_block, program_name);
  write_block({layout::program_block, mcb::more, layout::psp_segment, layout::program_paragraphs});
  name_block(layout::program_block, program_name);
  write_block({layout::free_block, mcb::more, free_owner,
               static_cast<std::uint16_t>(layout::data_block - layout::free_block - 1)});
  write_block({layout::data_block, mcb::last, layout::psp_segment, layout::data_paragraphs});
  name_block(layout::data_block, program_name);

  write_environment({});

  // The PSP.
  const std::uint16_t segment = layout::psp_segment;
  machine_.write_byte(segment, psp::terminate, 0xCD);
  machine_.write_byte(segment, psp::terminate + 1, 0x20);
  machine_.write_word(segment, psp::memory_top, layout::free_block);
  static constexpr std::array<std::uint8_t, 5> far_call{0x9A, 0xF0, 0xFE, 0x1D, 0xF0};
  machine_.write_block(segment, psp::dispatcher, far_call);
  for (const auto& [field, vector] :
       {std::pair{psp::terminate_vector, 0x22}, std::pair{psp::break_vector, 0x23},
        std::pair{psp::error_vector, 0x24}}) {
    machine_.write_dword(segment, field,
                         machine_.read_dword(0, static_cast<std::uint16_t>(vector * 4)));
  }
  machine_.write_word(segment, psp::parent, segment);  // no shell: its own parent, as a shell is
  // Handles 0-2 on the console's file, 3 on AUX's, 4 on PRN's; the rest unused.
  std::array<std::uint8_t, handle_limit> handles;
  handles.fill(0xFF);
  handles[0] = handles[1] = handles[2] = 1;
  handles[3] = 0;
  handles[4] = 2;
  machine_.write_block(segment, psp::handle_table, handles);
  machine_.write_word(segment, psp::environment, layout::environment_segment);
  machine_.write_word(segment, psp::handle_count, handle_limit);
  machine_.write_word(segment, psp::handle_pointer, psp::handle_table);
  machine_.write_word(segment, psp::handle_pointer + 2, segment);
  machine_.write_dword(segment, psp::previous, 0xFFFFFFFF);
  set_version(major_version, minor_version);
  static constexpr std::array<std::uint8_t, 3> call_dos{0xCD, 0x21, 0xCB};
  machine_.write_block(segment, psp::call_dos, call_dos);
  std::array<std::uint8_t, 11> blank_name;
  blank_name.fill(' ');
  machine_.write_block(segment, psp::first_fcb + 1, blank_name);
  machine_.write_block(segment, psp::second_fcb + 1, blank_name);
  machine_.write_byte(segment, psp::command_tail, 0);
  machine_.write_byte(segment, psp::command_tail + 1, 0x0D);

  // The list of lists.
  const std::uint16_t lol = layout::list_of_lists_segment;
  const auto at_list = [](int field) {
    return static_cast<std::uint16_t>(layout::list_of_lists_offset + field);
  };
  machine_.write_word(lol, at_list(list::first_mcb), layout::first_block);
  for (const std::uint16_t pointer :
       {list::drive_parameters, list::file_tables, list::clock_device, list::console_device,
        list::disk_buffers, list::current_directories, list::fcb_tables}) {
    machine_.write_dword(lol, at_list(pointer), 0xFFFFFFFF);
  }
  machine_.write_word(lol, at_list(list::sector_bytes), 512);
  machine_.write_byte(lol, at_list(list::last_drive), static_cast<std::uint8_t>(drive_count));
  // The NUL device: no next device, attribute 8004h (character device, NUL), its name.
  machine_.write_dword(lol, at_list(list::null_device), 0xFFFFFFFF);
  machine_.write_word(lol, at_list(list::null_device + 4), 0x8004);
  static constexpr std::string_view null_name = "NUL     ";
  for (std::size_t index = 0; index < null_name.size(); ++index) {
    machine_.write_byte(lol, at_list(list::null_device + 10 + static_cast<int>(index)),
                        static_cast<std::uint8_t>(null_name[index]));
  }
  refresh_list_of_lists(0);
}

void DosMemory::set_version(std::uint8_t major_version, std::uint8_t minor_version) {
  machine_.write_byte(dos_memory::psp_segment, psp::version, major_version);
  machine_.write_byte(dos_memory::psp_segment, psp::version + 1, minor_version);
}

void DosMemory::refresh_list_of_lists(int block_devices) {
  machine_.write_byte(dos_memory::list_of_lists_segment,
                      dos_memory::list_of_lists_offset + list::block_devices,
                      static_cast<std::uint8_t>(block_devices));
}

DosMemory::Block DosMemory::read_block(std::uint16_t at) {
  return {at, machine_.read_byte(at, mcb::kind), machine_.read_word(at, mcb::owner),
          machine_.read_word(at, mcb::size)};
}

void DosMemory::write_block(const Block& block) {
  machine_.write_byte(block.at, mcb::kind, block.kind);
  machine_.write_word(block.at, mcb::owner, block.owner);
  machine_.write_word(block.at, mcb::size, block.size);
}

template <class Visit>
DosError DosMemory::walk(Visit visit) {
  std::uint32_t at = dos_memory::first_block;
  for (;;) {
    if (at >= dos_memory::memory_end) return DosError::arena_trashed;
    Block block = read_block(static_cast<std::uint16_t>(at));
    if (!valid_kind(block.kind)) return DosError::arena_trashed;
    // A free block takes in the free blocks that follow it, as DOS merges them when it looks.
    while (block.owner == free_owner && block.kind == mcb::more) {
      const std::uint32_t next_at = at + block.size + 1;
      if (next_at >= dos_memory::memory_end) return DosError::arena_trashed;
      const Block next = read_block(static_cast<std::uint16_t>(next_at));
      if (!valid_kind(next.kind)) return DosError::arena_trashed;
      if (next.owner != free_owner) break;
      block.size = static_cast<std::uint16_t>(block.size + next.size + 1);
      block.kind = next.kind;
      write_block(block);
    }
    if (visit(block) || block.kind == mcb::last) return DosError::none;
    at += block.size + 1u;
  }
}

void DosMemory::split(Block& block, std::uint16_t paragraphs) {
  if (block.size <= paragraphs) return;
  Block rest{static_cast<std::uint16_t>(block.at + paragraphs + 1), block.kind, free_owner,
             static_cast<std::uint16_t>(block.size - paragraphs - 1)};
  write_block(rest);
  static constexpr std::array<std::uint8_t, 11> cleared{};
  machine_.write_block(rest.at, 5, cleared);  // reserved bytes and name
  block.size = paragraphs;
  block.kind = mcb::more;
}

DosMemory::Outcome DosMemory::allocate(std::uint16_t paragraphs) {
  Outcome outcome;
  Block chosen;
  bool found = false;
  const DosError walked = walk([&](const Block& block) {
    if (block.owner != free_owner) return false;
    outcome.largest = std::max(outcome.largest, block.size);
    if (block.size < paragraphs) return false;
    chosen = block;
    found = true;
    return true;
  });
  if (walked != DosError::none) return {walked, 0, 0};
  if (!found) {
    outcome.error = DosError::insufficient_memory;
    return outcome;
  }
  split(chosen, paragraphs);
  chosen.owner = dos_memory::psp_segment;
  write_block(chosen);
  static constexpr std::array<std::uint8_t, 11> cleared{};
  machine_.write_block(chosen.at, 5, cleared);
  outcome.segment = static_cast<std::uint16_t>(chosen.at + 1);
  return outcome;
}

DosError DosMemory::find(std::uint16_t segment, Block& found) {
  bool on_chain = false;
  const DosError walked = walk([&](const Block& block) {
    if (block.at + 1u != segment) return false;
    found = block;
    on_chain = true;
    return true;
  });
  if (walked != DosError::none) return walked;
  return on_chain ? DosError::none : DosError::invalid_block;
}

std::vector<std::string> dos_environment(std::span<const std::string> variables) {
  std::vector<std::string> strings(standard_environment.begin(), standard_environment.end());
  for (const std::string& variable : variables) {
    const std::size_t equals = variable.find('=');
    if (equals == std::string::npos || equals == 0 || variable.find('\0') != std::string::npos) {
      throw std::invalid_argument("an environment variable is NAME=VALUE, not \"" + variable +
                                  "\"");
    }
    const std::string name = variable_name(variable);
    std::string string = name + variable.substr(equals);
    const auto same = std::find_if(strings.begin(), strings.end(), [&](const std::string& kept) {
      return variable_name(kept) == name;
    });
    if (same != strings.end()) {
      *same = std::move(string);
    } else {
      strings.push_back(std::move(string));
    }
  }
  std::size_t bytes = 1 + 2 + program_path.size();  // the empty string, the count, the path
  for (const std::string& string : strings) bytes += string.size() + 1;
  constexpr std::size_t room = std::size_t{layout::environment_paragraphs} * 16;
  if (bytes > room) {
    throw std::invalid_argument("the environment takes " + std::to_string(bytes) +
                                " bytes, more than the " + std::to_string(room) + " DOS gives it");
  }
  return strings;
}

void DosMemory::write_environment(std::span<const std::string> variables) {
  std::uint16_t at = 0;
  const auto put = [&](std::string_view bytes) {
    for (const char c : bytes) {
      machine_.write_byte(layout::environment_segment, at++, static_cast<std::uint8_t>(c));
    }
  };
  for (const std::string& string : dos_environment(variables)) {
    put(string);
    put(std::string_view("\0", 1));
  }
  put(std::string_view("\0", 1));
  machine_.write_word(layout::environment_segment, at, 1);
  at = static_cast<std::uint16_t>(at + 2);
  put(program_path);
  // The rest of the block is zero, as a block freshly filled is.
  while (at < layout::environment_paragraphs * 16) {
    machine_.write_byte(layout::environment_segment, at++, 0);
  }
}

DosError DosMemory::release(std::uint16_t segment) {
  Block target;
  const DosError error = find(segment, target);
  if (error != DosError::none) return error;
  target.owner = free_owner;
  write_block(target);
  return DosError::none;
}

DosMemory::Outcome DosMemory::resize(std::uint16_t segment, std::uint16_t paragraphs) {
  // DOS reads the block's MCB right before the segment first: no 'M' or 'Z' there is a
  // destroyed arena, not merely a wrong segment.
  if (!valid_kind(machine_.read_byte(static_cast<std::uint16_t>(segment - 1), mcb::kind))) {
    return {DosError::arena_trashed, 0, 0};
  }
  Block target;
  const DosError error = find(segment, target);
  if (error != DosError::none) return {error, 0, 0};
  // What the block could reach: itself and the free blocks right after it.
  std::uint32_t available = target.size;
  std::uint8_t kind = target.kind;
  std::uint32_t next_at = target.at + target.size + 1u;
  while (kind == mcb::more && available < paragraphs) {
    if (next_at >= dos_memory::memory_end) return {DosError::arena_trashed, 0, 0};
    const Block next = read_block(static_cast<std::uint16_t>(next_at));
    if (!valid_kind(next.kind)) return {DosError::arena_trashed, 0, 0};
    if (next.owner != free_owner) break;
    available += next.size + 1u;
    kind = next.kind;
    next_at += next.size + 1u;
  }
  // The block takes in what it can reach; a request beyond that leaves it there, at the
  // largest size it could have, as DOS does.
  target.size = static_cast<std::uint16_t>(std::min<std::uint32_t>(available, 0xFFFF));
  target.kind = kind;
  if (available < paragraphs) {
    write_block(target);
    return {DosError::insufficient_memory, 0, target.size};
  }
  split(target, paragraphs);
  write_block(target);
  return {DosError::none, segment, 0};
}

}  // namespace doslayer::pc
