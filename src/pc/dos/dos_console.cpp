#include "pc/dos/dos_console.hpp"

#include <utility>
#include <vector>

#include "pc/bios/keyboard_bios.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/core/board.hpp"

namespace doslayer::pc {

namespace bda = bios_data_area;

namespace {

constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t bell = 0x07;
constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t string_end = '$';
constexpr std::uint8_t no_input = 0xFF;  // function 06h: DL = FFh asks for input
constexpr int tab_stop = 8;

}  // namespace

DosConsole::DosConsole(Board& machine, KeyboardBios& keyboard)
    : machine_(machine), keyboard_(keyboard) {}

std::uint8_t DosConsole::character_of(std::uint16_t key_word) {
  const std::uint8_t character = low_byte(key_word);
  if (character == 0) pending_scan_code_ = high_byte(key_word);
  return character;
}

bool DosConsole::input_ready() {
  if (pending_scan_code_) return true;
  Registers peek;
  peek.set_ah(0x01);
  machine_.interrupt(0x16, peek);
  return !peek.flag(Flag::zero);
}

std::uint8_t DosConsole::read_character() {
  if (pending_scan_code_) return *std::exchange(pending_scan_code_, std::nullopt);
  Registers key;
  key.set_ah(0x00);
  machine_.interrupt(0x16, key);  // waits; a headless machine that cannot get a key raises
  return character_of(key.ax);
}

std::optional<std::uint8_t> DosConsole::poll_character() {
  if (!input_ready()) return std::nullopt;
  return read_character();
}

void DosConsole::flush() {
  pending_scan_code_.reset();
  while (keyboard_.take()) {
  }
}

void DosConsole::teletype(std::uint8_t character) {
  Registers registers;
  registers.set_ah(0x0E);
  registers.set_al(character);
  registers.set_bh(machine_.read_byte(bda::segment, bda::video_active_page));
  registers.set_bl(0x07);
  machine_.interrupt(0x10, registers);
}

void DosConsole::put(std::uint8_t character) {
  if (character != tab || raw_) return teletype(character);
  const std::uint8_t page = machine_.read_byte(bda::segment, bda::video_active_page);
  const auto column_now = [&] {
    return low_byte(machine_.read_word(
        bda::segment, static_cast<std::uint16_t>(bda::cursor_positions + 2 * page)));
  };
  // At least one blank, then blanks up to the next tab stop (or the start of a new row).
  do {
    teletype(' ');
  } while (column_now() % tab_stop != 0);
}

void DosConsole::write(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) put(byte);
}

void DosConsole::buffered_input(Registers& registers) {
  const std::uint16_t segment = registers.ds;
  const std::uint16_t buffer = registers.dx;
  const std::uint8_t capacity = machine_.read_byte(segment, buffer);  // CR included
  if (capacity == 0) return;
  const std::uint8_t page = machine_.read_byte(bda::segment, bda::video_active_page);
  const auto column_now = [&] {
    return low_byte(machine_.read_word(
        bda::segment, static_cast<std::uint16_t>(bda::cursor_positions + 2 * page)));
  };
  std::vector<std::uint8_t> text;
  std::vector<int> widths;  // the columns each character's echo took, for backspace
  const auto echo = [&](std::uint8_t character) {
    const int before = column_now();
    if (character < 0x20 && character != tab) {
      put('^');
      put(static_cast<std::uint8_t>(character + 0x40));
    } else {
      put(character);
    }
    widths.push_back(column_now() - before);
  };
  for (;;) {
    const std::uint8_t character = read_character();
    if (character == 0) {
      read_character();  // an extended key (the template editing keys): its scan code is dropped
      continue;
    }
    if (character == carriage_return) {
      put(carriage_return);
      break;
    }
    if (character == backspace) {
      if (text.empty()) continue;
      for (int column = 0; column < widths.back(); ++column) {
        put(backspace);
        put(' ');
        put(backspace);
      }
      text.pop_back();
      widths.pop_back();
      continue;
    }
    if (character == escape) {  // the line is cancelled and input starts again below
      put('\\');
      put(carriage_return);
      put(line_feed);
      text.clear();
      widths.clear();
      continue;
    }
    if (character == line_feed) {  // a new screen line, nothing stored
      put(carriage_return);
      put(line_feed);
      continue;
    }
    if (text.size() + 1 >= capacity) {
      teletype(bell);  // full: only the carriage return fits
      continue;
    }
    text.push_back(character);
    echo(character);
  }
  machine_.write_byte(segment, static_cast<std::uint16_t>(buffer + 1),
                      static_cast<std::uint8_t>(text.size()));
  text.push_back(carriage_return);
  machine_.write_block(segment, static_cast<std::uint16_t>(buffer + 2), text);
}

bool DosConsole::serve(Registers& registers) {
  switch (static_cast<ConsoleFunction>(registers.ah())) {
    case ConsoleFunction::read_with_echo: {
      const std::uint8_t character = read_character();
      if (character != 0) put(character);
      registers.set_al(character);
      return true;
    }
    case ConsoleFunction::write_character:
      put(registers.dl());
      // AL is the last character written: a blank for a tab that was expanded.
      registers.set_al(registers.dl() == tab && !raw_ ? ' ' : registers.dl());
      return true;
    case ConsoleFunction::direct_io:
      if (registers.dl() == no_input) {
        const std::optional<std::uint8_t> character = poll_character();
        registers.set_flag(Flag::zero, !character.has_value());
        registers.set_al(character.value_or(0));
      } else {
        put(registers.dl());
        registers.set_al(registers.dl());
      }
      return true;
    case ConsoleFunction::direct_input:
    case ConsoleFunction::read_without_echo:
      registers.set_al(read_character());
      return true;
    case ConsoleFunction::write_string: {
      // Up to the '$', which is not written; a string without one stops at the 64 KiB wrap.
      for (std::uint32_t index = 0; index < 0x10000; ++index) {
        const std::uint8_t character =
            machine_.read_byte(registers.ds, static_cast<std::uint16_t>(registers.dx + index));
        if (character == string_end) break;
        put(character);
      }
      registers.set_al(string_end);
      return true;
    }
    case ConsoleFunction::buffered_input:
      buffered_input(registers);
      return true;
    case ConsoleFunction::input_status:
      registers.set_al(input_ready() ? 0xFF : 0x00);
      return true;
    case ConsoleFunction::flush_and_read: {
      flush();
      const std::uint8_t function = registers.al();
      switch (static_cast<ConsoleFunction>(function)) {
        case ConsoleFunction::read_with_echo:
        case ConsoleFunction::direct_io:
        case ConsoleFunction::direct_input:
        case ConsoleFunction::read_without_echo:
        case ConsoleFunction::buffered_input:
          registers.set_ah(function);
          serve(registers);
          registers.set_ah(static_cast<std::uint8_t>(ConsoleFunction::flush_and_read));
          break;
        default:
          registers.set_al(0x00);  // only the flush
          break;
      }
      return true;
    }
  }
  return false;
}

}  // namespace doslayer::pc
