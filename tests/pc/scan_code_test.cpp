// The keyboard interrupt: set 1 scan codes into shift flags and keystrokes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/scan_codes.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::pc {
namespace {

namespace bda = bios_data_area;

// Sends the bytes of scan code set 1 written as hex words ("E0 1D 1E 9E").
void send(Machine& machine, const std::string& codes) {
  std::size_t at = 0;
  while (at < codes.size()) {
    if (codes[at] == ' ') {
      ++at;
      continue;
    }
    machine.keyboard().receive_scan_code(
        static_cast<std::uint8_t>(std::stoul(codes.substr(at, 2), nullptr, 16)));
    at += 2;
  }
}

std::vector<std::uint16_t> typed(Machine& machine) {
  std::vector<std::uint16_t> words;
  while (const std::optional<Keystroke> key = machine.keyboard().take())
    words.push_back(key->word());
  return words;
}

struct KeyCase {
  const char* what;
  const char* codes;
  std::vector<std::uint16_t> words;
};

class ScanCodeKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ScanCodeKeys, StoreTheBiosKeystrokes) {
  Machine machine;
  send(machine, GetParam().codes);
  EXPECT_EQ(typed(machine), GetParam().words) << GetParam().what;
  EXPECT_EQ(machine.read_byte(bda::segment, bda::keyboard_status_3) & 0x03, 0)
      << "no prefix is left pending";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanCodeKeys,
    ::testing::Values(
        KeyCase{"a", "1E 9E", {0x1E61}}, KeyCase{"left Shift a", "2A 1E 9E AA", {0x1E41}},
        KeyCase{"right Shift 1", "36 02 82 B6", {0x0221}},
        KeyCase{"Ctrl a", "1D 1E 9E 9D", {0x1E01}}, KeyCase{"Alt a", "38 1E 9E B8", {0x1E00}},
        KeyCase{"right Ctrl 6 gives the Ctrl word", "E0 1D 07 87 E0 9D", {0x071E}},
        KeyCase{"Ctrl 1 stores nothing", "1D 02 82 9D", {}},
        KeyCase{"Caps Lock a, Shift with Caps Lock a", "3A BA 1E 9E 2A 1E 9E AA", {0x1E41, 0x1E61}},
        KeyCase{"Caps Lock leaves digits alone", "3A BA 02 82", {0x0231}},
        KeyCase{"keypad 8 without and with Num Lock", "48 C8 45 C5 48 C8", {0x4800, 0x4838}},
        KeyCase{"gray Up carries E0h", "E0 48 E0 C8", {0x48E0}},
        KeyCase{
            "gray Up with Num Lock and its fake Shift", "45 C5 E0 2A E0 48 E0 C8 E0 AA", {0x48E0}},
        KeyCase{"keypad Enter and /", "E0 1C E0 9C E0 35 E0 B5", {0xE00D, 0xE02F}},
        KeyCase{"F1, Shift F1, Ctrl F12, Alt F11",
                "3B 2A 3B AA 1D 58 9D 38 57 B8",
                {0x3B00, 0x5400, 0x8A00, 0x8B00}},
        KeyCase{"Alt with keypad 6 5 enters A when Alt goes up", "38 4D CD 4C CC B8", {0x0041}},
        KeyCase{"Alt with keypad 2 5 6 wraps to 0 and stores nothing", "38 50 4C 4D B8", {}},
        KeyCase{"Ctrl Print Screen", "1D E0 37 E0 B7 9D", {0x7200}},
        KeyCase{"Print Screen alone stores nothing", "E0 37 E0 B7", {}},
        KeyCase{"Pause stores nothing", "E1 1D 45 E1 9D C5", {}},
        KeyCase{"Enter, Ctrl Enter, Alt Enter", "1C 1D 1C 9D 38 1C B8", {0x1C0D, 0x1C0A, 0x1C00}},
        KeyCase{"Tab, Shift Tab", "0F 2A 0F AA", {0x0F09, 0x0F00}},
        KeyCase{"a break code alone stores nothing", "9E", {}}));

struct FlagCase {
  const char* what;
  const char* codes;
  std::uint8_t flags;     // 0040:0017
  std::uint8_t held;      // 0040:0018
  std::uint8_t status_3;  // 0040:0096, bits 2 and 3
};

class ScanCodeFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ScanCodeFlags, SetTheShiftAndLockBits) {
  Machine machine;
  send(machine, GetParam().codes);
  const FlagCase& expected = GetParam();
  EXPECT_EQ(machine.read_byte(bda::segment, bda::keyboard_flags), expected.flags) << expected.what;
  EXPECT_EQ(machine.read_byte(bda::segment, bda::keyboard_flags_extended), expected.held)
      << expected.what;
  EXPECT_EQ(machine.read_byte(bda::segment, bda::keyboard_status_3) & 0x0C, expected.status_3)
      << expected.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanCodeFlags,
    ::testing::Values(
        FlagCase{"left Shift held", "2A", 0x02, 0x00, 0x00},
        FlagCase{"right Shift held", "36", 0x01, 0x00, 0x00},
        FlagCase{"both Shifts, then the left up", "2A 36 AA", 0x01, 0x00, 0x00},
        FlagCase{"left Ctrl held", "1D", 0x04, 0x01, 0x00},
        FlagCase{"right Ctrl held", "E0 1D", 0x04, 0x00, 0x04},
        FlagCase{"both Ctrls, the right up: Ctrl still down", "1D E0 1D E0 9D", 0x04, 0x01, 0x00},
        FlagCase{"left Alt held", "38", 0x08, 0x02, 0x00},
        FlagCase{"right Alt held", "E0 38", 0x08, 0x00, 0x08},
        FlagCase{"Ctrl Alt held", "1D 38", 0x0C, 0x03, 0x00},
        FlagCase{"Ctrl Alt released", "1D 38 B8 9D", 0x00, 0x00, 0x00},
        FlagCase{"Caps Lock held", "3A", 0x40, 0x40, 0x00},
        FlagCase{"Caps Lock pressed and released", "3A BA", 0x40, 0x00, 0x00},
        FlagCase{"Caps Lock repeating toggles once", "3A 3A 3A BA", 0x40, 0x00, 0x00},
        FlagCase{"Caps Lock twice", "3A BA 3A BA", 0x00, 0x00, 0x00},
        FlagCase{"Num Lock", "45 C5", 0x20, 0x00, 0x00},
        FlagCase{"Scroll Lock held", "46", 0x10, 0x10, 0x00},
        FlagCase{"Insert (gray) toggles Insert", "E0 52 E0 D2", 0x80, 0x00, 0x00},
        FlagCase{"Insert held", "E0 52", 0x80, 0x80, 0x00},
        FlagCase{"keypad 0 under Num Lock types a digit", "45 C5 52 D2", 0x20, 0x00, 0x00},
        FlagCase{"SysRq held", "38 54", 0x08, 0x06, 0x00},
        FlagCase{"SysRq released", "38 54 D4", 0x08, 0x02, 0x00},
        FlagCase{"the fake Shift of a gray key", "E0 2A", 0x00, 0x00, 0x00}));

TEST(ScanCodes, CtrlBreakEmptiesTheBufferAndSetsTheBreakFlag) {
  Machine machine;
  send(machine, "1E 9E 30 B0");
  send(machine, "1D E0 46 E0 C6 9D");
  EXPECT_EQ(typed(machine), std::vector<std::uint16_t>{0x0000});
  EXPECT_EQ(machine.read_byte(bda::segment, bda::break_flag) & 0x80, 0x80);
}

TEST(ScanCodes, Int16Function12ReportsLeftAndRightApart) {
  Machine machine;
  send(machine, "E0 1D 38 3A");
  Registers registers{.ax = 0x1200};
  machine.interrupt(0x16, registers);
  EXPECT_EQ(registers.al(), 0x4C) << "Caps Lock, Alt, Ctrl";
  EXPECT_EQ(registers.ah(), 0x46) << "Caps Lock held, right Ctrl, left Alt";
}

// Characters to the keys that type them: the main block before the keypad and the 102nd key.
TEST(ScanCodes, KeyForCharacterFindsTheUsKeyAndItsShift) {
  struct Case {
    std::uint8_t character;
    std::optional<CharacterKey> key;
  };
  const Case cases[] = {
      {' ', CharacterKey{0x39, false}},
      {'1', CharacterKey{0x02, false}},
      {'!', CharacterKey{0x02, true}},
      {'7', CharacterKey{0x08, false}},
      {'*', CharacterKey{0x09, true}},
      {'+', CharacterKey{0x0D, true}},
      {'-', CharacterKey{0x0C, false}},
      {'.', CharacterKey{0x34, false}},
      {'/', CharacterKey{0x35, false}},
      {'a', CharacterKey{0x1E, false}},
      {'A', CharacterKey{0x1E, true}},
      {'\\', CharacterKey{0x2B, false}},
      {'|', CharacterKey{0x2B, true}},
      {'~', CharacterKey{0x29, true}},
      {'\b', CharacterKey{0x0E, false}},
      {'\t', CharacterKey{0x0F, false}},
      {'\r', CharacterKey{0x1C, false}},
      {0x1B, CharacterKey{0x01, false}},
      {0x00, std::nullopt},
      {0x01, std::nullopt},
      {0x0A, std::nullopt},
      {0x1C, std::nullopt},
      {0x7F, std::nullopt},
      {0x80, std::nullopt},
      {0xE0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_for_character(c.character), c.key) << "character " << int{c.character};
  }
}

// The named make codes against the table the interrupt stores from.
TEST(ScanCodes, NamedKeysTypeWhatTheyAreNamedAfter) {
  namespace code = scan_code;
  const std::pair<std::uint8_t, char> keys[] = {
      {code::a, 'a'},
      {code::b, 'b'},
      {code::c, 'c'},
      {code::d, 'd'},
      {code::e, 'e'},
      {code::f, 'f'},
      {code::g, 'g'},
      {code::h, 'h'},
      {code::i, 'i'},
      {code::j, 'j'},
      {code::k, 'k'},
      {code::l, 'l'},
      {code::m, 'm'},
      {code::n, 'n'},
      {code::o, 'o'},
      {code::p, 'p'},
      {code::q, 'q'},
      {code::r, 'r'},
      {code::s, 's'},
      {code::t, 't'},
      {code::u, 'u'},
      {code::v, 'v'},
      {code::w, 'w'},
      {code::x, 'x'},
      {code::y, 'y'},
      {code::z, 'z'},
      {code::digit_1, '1'},
      {code::digit_2, '2'},
      {code::digit_3, '3'},
      {code::digit_4, '4'},
      {code::digit_5, '5'},
      {code::digit_6, '6'},
      {code::digit_7, '7'},
      {code::digit_8, '8'},
      {code::digit_9, '9'},
      {code::digit_0, '0'},
      {code::minus, '-'},
      {code::equals, '='},
      {code::left_bracket, '['},
      {code::right_bracket, ']'},
      {code::semicolon, ';'},
      {code::apostrophe, '\''},
      {code::grave, '`'},
      {code::backslash, '\\'},
      {code::comma, ','},
      {code::period, '.'},
      {code::slash, '/'},
      {code::space, ' '},
      {code::escape, 0x1B},
      {code::backspace, '\b'},
      {code::tab, '\t'},
      {code::enter, '\r'},
  };
  for (const auto& [make_code, character] : keys) {
    const std::optional<CharacterKey> key = key_for_character(static_cast<std::uint8_t>(character));
    ASSERT_TRUE(key.has_value()) << character;
    EXPECT_EQ(key->make_code, make_code) << character;
  }
}

// Every printable character, typed with its key (and Shift when it needs it) through the
// keyboard interrupt, comes out as itself.
TEST(ScanCodes, EveryPrintableCharacterRoundTripsThroughItsKey) {
  Machine machine;
  for (int character = 0x20; character <= 0x7E; ++character) {
    const std::optional<CharacterKey> key = key_for_character(static_cast<std::uint8_t>(character));
    ASSERT_TRUE(key.has_value()) << character;
    if (key->shifted) send_key(machine.keyboard(), Key{scan_code::left_shift}, true);
    send_key(machine.keyboard(), Key{key->make_code}, true);
    send_key(machine.keyboard(), Key{key->make_code}, false);
    if (key->shifted) send_key(machine.keyboard(), Key{scan_code::left_shift}, false);
    const std::optional<Keystroke> typed = machine.keyboard().take();
    ASSERT_TRUE(typed.has_value()) << character;
    EXPECT_EQ(typed->word(), (key->make_code << 8) | character);
  }
}

TEST(ScanCodes, KeypadKeysEnterTheirDigitsWithAlt) {
  for (std::uint8_t digit = 0; digit <= 9; ++digit) {
    EXPECT_EQ(keypad_digit(keypad_key(digit)), digit);
  }
  Machine machine;
  send_key(machine.keyboard(), Key{scan_code::alt, true}, true);  // the right Alt
  for (const std::uint8_t digit : {std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{0}}) {
    send_key(machine.keyboard(), Key{keypad_key(digit)}, true);
    send_key(machine.keyboard(), Key{keypad_key(digit)}, false);
  }
  EXPECT_EQ(typed(machine), std::vector<std::uint16_t>{}) << "nothing before Alt goes up";
  send_key(machine.keyboard(), Key{scan_code::alt, true}, false);
  EXPECT_EQ(typed(machine), std::vector<std::uint16_t>{0x0082});
  EXPECT_EQ(machine.read_byte(bda::segment, bda::keyboard_status_3), 0) << "no prefix left";
}

TEST(MouseMickeys, MoveThePointerAtTheDefaultRatioAndCountForFunction0B) {
  Machine machine;
  MouseDriver& mouse = *machine.mouse_driver();
  mouse.set_position(100, 100);
  Registers registers{.ax = 0x000B};
  machine.interrupt(0x33, registers);  // the counters start from here
  mouse.move_by_mickeys(10, 7);        // 10 pixels right, 3 down and half a pixel kept
  EXPECT_EQ(mouse.x(), 110);
  EXPECT_EQ(mouse.y(), 103);
  mouse.move_by_mickeys(-4, 1);  // the kept half and this one make a pixel
  EXPECT_EQ(mouse.x(), 106);
  EXPECT_EQ(mouse.y(), 104);
  registers = {.ax = 0x000B};
  machine.interrupt(0x33, registers);
  EXPECT_EQ(registers.cx, 6);
  EXPECT_EQ(registers.dx, 8);
  registers = {.ax = 0x000B};
  machine.interrupt(0x33, registers);
  EXPECT_EQ(registers.cx, 0) << "reading clears the counters";
  mouse.move_by_mickeys(-1000, -1000);
  EXPECT_EQ(mouse.x(), 0) << "clipped to the range";
  EXPECT_EQ(mouse.y(), 0);
  registers = {.ax = 0x000B};
  machine.interrupt(0x33, registers);
  EXPECT_EQ(registers.cx, 0xFC18) << "negative motion as a 16-bit count";
}

}  // namespace
}  // namespace doslayer::pc
