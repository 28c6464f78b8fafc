// The DOS console (CON): the character functions of INT 21h (01h, 02h, 06h to 0Ch) and the
// console side of handle writes, over the keyboard BIOS (INT 16h) and the video BIOS teletype
// (INT 10h AH=0Eh), as MS-DOS's CON driver and its standard input and output functions work.
//
// Input waits through INT 16h AH=00h, so a headless machine with no key typed and nothing
// scheduled raises InputStall as every other wait for a key does. An extended key (character
// 00h) comes as two characters: 00h first, then its scan code on the next call. Ctrl-C is
// handed to the program as character 03h: no break handler (INT 23h) can run, as the emulated
// machine runs no program code.
//
// Output in cooked mode (the default) expands a tab into blanks up to the next column that is a
// multiple of 8; CR, LF, backspace and the bell go to the teletype as they are (a LF moves down
// without a CR). In raw mode (INT 21h AX=4401h with DL bit 5) every byte goes out unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pc/core/registers.hpp"

namespace doslayer::pc {

class Board;
class KeyboardBios;

// The character functions of INT 21h, by their number in AH.
enum class ConsoleFunction : std::uint8_t {
  read_with_echo = 0x01,
  write_character = 0x02,
  direct_io = 0x06,
  direct_input = 0x07,
  read_without_echo = 0x08,
  write_string = 0x09,
  buffered_input = 0x0A,
  input_status = 0x0B,
  flush_and_read = 0x0C,
};

class DosConsole {
 public:
  DosConsole(Board& machine, KeyboardBios& keyboard);

  // Serves the character function in AH; false (registers untouched) for any other function.
  bool serve(Registers& registers);

  // Writes bytes to the screen as CON does for handle writes.
  void write(std::span<const std::uint8_t> bytes);

  // Raw (binary) mode of CON, as INT 21h AX=4400h/4401h report and set it (bit 5).
  bool raw() const { return raw_; }
  void set_raw(bool raw) { raw_ = raw; }

  // True when a character is ready: a pending scan code or a key in the BIOS buffer.
  bool input_ready();

 private:
  // The next character, waiting for a key when none is ready.
  std::uint8_t read_character();
  // The next character when one is ready, without waiting.
  std::optional<std::uint8_t> poll_character();
  std::uint8_t character_of(std::uint16_t key_word);
  void put(std::uint8_t character);
  void teletype(std::uint8_t character);
  void buffered_input(Registers& registers);
  void flush();

  Board& machine_;
  KeyboardBios& keyboard_;
  std::optional<std::uint8_t> pending_scan_code_;
  bool raw_ = false;
};

}  // namespace doslayer::pc
