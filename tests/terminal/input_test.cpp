#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_front_end.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/bios/scan_codes.hpp"
#include "pc/machine/machine.hpp"
#include "terminal/fake_terminal.hpp"

namespace doslayer::frontends::terminal {
namespace {

using pc::Machine;
using pc::MachineConfig;
using testing::FakeTerminal;

// An open front-end on a machine, with the fake device still in reach of the test. The front-end
// owns the device, and `terminal` only borrows it, so the pointer must not be used once the
// front-end has gone.
struct InputRig {
  explicit InputRig(MachineConfig config = {}) : machine(config) {
    auto device = std::make_unique<FakeTerminal>();
    // Taken before the move below, which leaves `device` null.
    terminal = device.get();
    TerminalOptions options;
    options.live = false;
    options.colour_depth = ColourDepth::sixteen;
    front_end = std::make_unique<TerminalFrontEnd>(std::move(device), options);
    front_end->open(machine);
  }
  // Types `chunks`, one read each, and delivers them.
  void type(std::initializer_list<std::string> chunks) {
    // With an empty list nothing is queued, but deliver_input still runs; the Linux console test
    // uses that to have changed modifier state picked up without a key.
    for (const std::string& chunk : chunks) terminal->typed.push_back(chunk);
    front_end->deliver_input(machine);
  }
  // Empties the key buffer, so a second call returns only what was typed since the first.
  std::vector<std::uint16_t> keys() {
    std::vector<std::uint16_t> words;
    while (const auto key = machine.keyboard().take()) words.push_back(key->word());
    return words;
  }
  // Declared before front_end and so destroyed after it: the destructor of a front-end that is
  // still open detaches itself from the machine.
  Machine machine;
  FakeTerminal* terminal = nullptr;
  std::unique_ptr<TerminalFrontEnd> front_end;
};

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<std::uint16_t> keys;
  std::vector<pc::Key> down = {};  // sent to the keyboard interrupt first, as keys going down
  std::uint8_t flags = 0;          // then ORed into 0040:0017
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of a dump of the object.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

// The leading :: is needed: inside this namespace, plain `testing` finds the nested namespace that
// holds FakeTerminal.
class TerminalKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, GoIntoTheKeyBufferAsAPcKeyboardTypesThem) {
  InputRig rig;
  pc::KeyboardBios& keyboard = rig.machine.keyboard();
  for (const pc::Key key : GetParam().down) pc::send_key(keyboard, key, true);
  keyboard.set_shift_flags(static_cast<std::uint8_t>(keyboard.shift_flags() | GetParam().flags));
  rig.type({GetParam().bytes});
  EXPECT_EQ(rig.keys(), GetParam().keys);
  EXPECT_EQ(keyboard.shift_flags() & 0x70, GetParam().flags & 0x70) << "the locks as they were";
}

// 'a' is scan code 1Eh with character 61h, hence 0x1E61. In CSI sequences the modifier field is 1
// plus Shift 1, Alt 2, Ctrl 4, so "1;5A" is Ctrl+Up and "1;3B" Alt+Down. Characters off the US
// keyboard arrive as UTF-8 and become code page 437 with scan code 0: C3 A9 is U+00E9, which gives
// 0x0082. In the kitty cases a number after the colon is the event type, 2 for repeat and 3 for
// release.
INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalKeys,
    ::testing::Values(
        KeyCase{"letters", "aZ", {0x1E61, 0x2C5A}},
        KeyCase{"digits and shifted digits", "1!0", {0x0231, 0x0221, 0x0B30}},
        KeyCase{"punctuation",
                "-=[;',./\\` ",
                {0x0C2D, 0x0D3D, 0x1A5B, 0x273B, 0x2827, 0x332C, 0x342E, 0x352F, 0x2B5C, 0x2960,
                 0x3920}},
        KeyCase{"ctrl letters", "\x01\x03\x1A", {0x1E01, 0x2E03, 0x2C1A}},
        KeyCase{"enter, tab, backspace", "\r\t\x7F\x08", {0x1C0D, 0x0F09, 0x0E08, 0x0E08}},
        KeyCase{"shift tab", "\x1B[Z", {0x0F00}}, KeyCase{"escape alone", "\x1B", {0x011B}},
        KeyCase{"alt letter and digit",
                "\x1B"
                "a\x1B"
                "1",
                {0x1E00, 0x7800}},
        KeyCase{"arrows", "\x1B[A\x1B[B\x1B[D\x1B[C", {0x48E0, 0x50E0, 0x4BE0, 0x4DE0}},
        KeyCase{"application arrows", "\x1BOA\x1BOD", {0x48E0, 0x4BE0}},
        KeyCase{"ctrl and alt arrows", "\x1B[1;5A\x1B[1;3B\x1B[1;5D", {0x8DE0, 0xA000, 0x73E0}},
        KeyCase{"shift arrow", "\x1B[1;2C", {0x4DE0}},
        KeyCase{"home end", "\x1B[H\x1B[F\x1B[1~\x1B[4~", {0x47E0, 0x4FE0, 0x47E0, 0x4FE0}},
        KeyCase{"page keys", "\x1B[5~\x1B[6~\x1B[6;5~", {0x49E0, 0x51E0, 0x76E0}},
        KeyCase{"ins del", "\x1B[2~\x1B[3~\x1B[3;5~", {0x52E0, 0x53E0, 0x93E0}},
        KeyCase{"F1-F4", "\x1BOP\x1BOQ\x1BOR\x1BOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        KeyCase{"F5-F12",
                "\x1B[15~\x1B[17~\x1B[21~\x1B[23~\x1B[24~",
                {0x3F00, 0x4000, 0x4400, 0x8500, 0x8600}},
        KeyCase{"shifted function keys",
                "\x1B[1;2P\x1B[15;5~\x1B[21;3~\x1B[24;3~\x1B[23;2~",
                {0x5400, 0x6200, 0x7100, 0x8C00, 0x8700}},
        KeyCase{"linux console F1-F5", "\x1B[[A\x1B[[E", {0x3B00, 0x3F00}},
        KeyCase{"character off the US keyboard", "\xC3\xA9\xE2\x96\x91", {0x0082, 0x00B0}},
        KeyCase{"ctrl with digits the BIOS ignores", "\x1B[27;5;51~", {}},
        KeyCase{"kitty keys",
                "\x1B[97;5u\x1B[97;2;65u\x1B[13u\x1B[27u\x1B[9;2u",
                {0x1E01, 0x1E41, 0x1C0D, 0x011B, 0x0F00}},
        KeyCase{"kitty release types nothing", "\x1B[97;1:3u\x1B[1;1:3A", {}},
        KeyCase{"kitty repeat types again", "\x1B[97;1:2u", {0x1E61}},
        KeyCase{"ctrl enter", "\x1B[13;5u", {0x1C0A}},
        KeyCase{"replies are not keys", "\x1B[?62;22c", {}}));

constexpr pc::Key left_alt{pc::scan_code::alt};
constexpr pc::Key right_control{pc::scan_code::control, true};
constexpr pc::Key right_shift{pc::scan_code::right_shift};

// The keys go through the keyboard interrupt, but what they store is the terminal's: a letter
// keeps the case the terminal typed under the BIOS's Caps Lock, and modifier keys the BIOS has
// down (the last event's, a program's) do not change a key that came without them.
INSTANTIATE_TEST_SUITE_P(
    OverBiosState, TerminalKeys,
    ::testing::Values(
        KeyCase{"caps lock keeps the terminal's case", "aZ", {0x1E61, 0x2C5A}, {}, 0x40},
        KeyCase{"caps lock and shift named apart", "\x1B[27;2;97~", {0x1E41}, {}, 0x40},
        KeyCase{"caps lock leaves digits", "1!", {0x0231, 0x0221}, {}, 0x40},
        KeyCase{"num lock leaves the gray keys", "\x1B[H\x1B[A", {0x47E0, 0x48E0}, {}, 0x20},
        KeyCase{"ctrl and shift held", "a\x1B[A", {0x1E61, 0x48E0}, {right_control, right_shift}},
        KeyCase{"alt held", "a\x1B[1;5A", {0x1E61, 0x8DE0}, {left_alt}},
        KeyCase{"off the keyboard with alt held",
                "\xC3\xA9\xE2\x96\x91\xE2\x98\xBA",
                {0x0082, 0x00B0, 0x0001},
                {left_alt},
                0x40},
        KeyCase{"off the keyboard with alt named", "\x1B\xC3\xA9", {0x0082}}));

// The keystroke the front-end expects from the BIOS's table (what it counts Ctrl-C by) is what
// the keyboard interrupt stores, under each lock state.
TEST(TerminalInput, StoredKeystrokeIsWhatTheInterruptStores) {
  std::vector<KeyPress> keys;
  for (std::uint8_t modifiers = 0; modifiers < 8; ++modifiers) {
    for (const NamedKey named : {NamedKey::enter, NamedKey::tab, NamedKey::up, NamedKey::insert,
                                 NamedKey::delete_key, NamedKey::f1, NamedKey::f12}) {
      keys.push_back({named, 0, modifiers});
    }
    for (const char32_t character : {U'a', U'Z', U'1', U'!', U'6', U' ', U'/', U'\u00E9'}) {
      keys.push_back({NamedKey::none, character, modifiers});
    }
  }
  for (const int locks : {0x00, 0x20, 0x40, 0x60}) {
    for (const KeyPress& key : keys) {
      Machine machine;
      machine.keyboard().set_shift_flags(static_cast<std::uint8_t>(locks));
      const std::optional<PcKeyPress> press = pc_key_press(key, (locks & 0x40) != 0);
      ASSERT_TRUE(press.has_value());
      const std::optional<pc::Keystroke> expected =
          stored_keystroke(*press, (locks & 0x40) != 0, (locks & 0x20) != 0);
      type_on_keyboard(machine, *press);
      EXPECT_EQ(machine.keyboard().take(), expected)
          << "key " << static_cast<int>(key.named) << " character "
          << static_cast<unsigned>(key.character) << " modifiers " << int{key.modifiers}
          << " locks " << locks;
      EXPECT_EQ(machine.keyboard().buffered(), 0u);
    }
  }
}

// Both chunks are read within one delivery, so an unfinished sequence has to be kept until the
// next read. The second pair cuts the three UTF-8 bytes of U+2591 after the second one.
TEST(TerminalInput, SequenceSplitAcrossReadsIsJoined) {
  InputRig rig;
  rig.type({"\x1B[1;", "5A"});
  EXPECT_EQ(rig.keys(), (std::vector<std::uint16_t>{0x8DE0}));
  rig.type({"\xE2\x96", "\x91"});
  EXPECT_EQ(rig.keys(), (std::vector<std::uint16_t>{0x00B0}));
}

// A paste longer than the BIOS buffer: 15 keys go in, the rest wait in the front-end and
// follow, in order, each time the program takes keys and input is delivered again (as INKEY
// and the BIOS's key wait do); none is lost, and they are the keys typed one at a time give.
TEST(TerminalInput, KeysBeyondTheBiosBufferWaitAndFollowInOrder) {
  std::string pasted;
  const std::vector<std::string> pieces = {"a", "B", "7", " ", "-", "\xC3\xA9", "\xE2\x96\x91",
                                           "\r"};
  for (int index = 0; index < 200; ++index) pasted += pieces[index % pieces.size()];
  std::vector<std::uint16_t> one_at_a_time;
  {
    InputRig rig;
    for (int index = 0; index < 200; ++index) {
      rig.type({pieces[index % pieces.size()]});
      for (const std::uint16_t word : rig.keys()) one_at_a_time.push_back(word);
    }
  }
  ASSERT_EQ(one_at_a_time.size(), 200u);

  InputRig rig;
  rig.type({pasted});
  EXPECT_EQ(rig.machine.keyboard().buffered(), 15u);
  EXPECT_EQ(rig.front_end->waiting_keys(), 185u);
  std::vector<std::uint16_t> taken;
  for (int round = 0; round < 400 && taken.size() < 200; ++round) {
    if (const auto key = rig.machine.keyboard().take()) taken.push_back(key->word());
    rig.front_end->deliver_input(rig.machine);
  }
  EXPECT_EQ(taken, one_at_a_time);
  EXPECT_EQ(rig.front_end->waiting_keys(), 0u);
}

// Ctrl-C counts as it is read, so three in a row end a program whose buffer is full (one that
// takes no keys), as they end one that reads them.
TEST(TerminalInput, ThreeCtrlCEndAProgramThatTakesNoKeys) {
  static volatile std::sig_atomic_t interrupted = 0;
  const auto previous = std::signal(SIGINT, [](int) { interrupted = 1; });
  {
    InputRig rig;
    rig.type({std::string(20, 'x')});
    EXPECT_EQ(rig.machine.keyboard().room(), 0u);
    rig.type({"\x03\x03"});
    EXPECT_EQ(interrupted, 0);
    rig.type({"\x03"});
    EXPECT_EQ(interrupted, 1);
  }
  std::signal(SIGINT, previous);
}

// Bit 7 of the shift flags is a state and not a held key: one press sets it and the next clears
// it.
TEST(TerminalInput, InsertKeyTogglesTheInsertState) {
  InputRig rig;
  rig.type({"\x1B[2~"});
  EXPECT_NE(rig.machine.keyboard().shift_flags() & 0x80, 0);
  rig.type({"\x1B[2~"});
  EXPECT_EQ(rig.machine.keyboard().shift_flags() & 0x80, 0);
}

TEST(TerminalInput, ModifiersOfTheLastEventBecomeTheShiftFlags) {
  InputRig rig;
  rig.machine.keyboard().set_shift_flags(0x20);  // Num Lock stays as it is: nothing tells it
  // The field 6 is 1 + Shift 1 + Ctrl 4.
  rig.type({"\x1B[1;6A"});                       // Ctrl+Shift+Up
  EXPECT_EQ(rig.machine.keyboard().shift_flags(), 0x20 | 0x02 | 0x04);
  EXPECT_EQ(rig.machine.keyboard().held_keys() & 0x01, 0x01);  // left Ctrl
  // SGR button code 8 is the left button, 0, plus the Alt bit, 8. Ctrl and Shift are missing from
  // this report, so their flags must go.
  rig.type({"\x1B[<8;1;1M"});                                  // Alt with the left button
  EXPECT_EQ(rig.machine.keyboard().shift_flags(), 0x20 | 0x08);
  rig.type({"x"});
  EXPECT_EQ(rig.machine.keyboard().shift_flags(), 0x20);
}

// Once the terminal has answered the protocol query, modifier keys send events of their own, so
// left and right can be told apart and a key stays held until its release.
TEST(TerminalInput, KittyProtocolReportsHeldModifiersAndLocks) {
  InputRig rig;
  rig.type({"\x1B[?0u"});
  ASSERT_TRUE(rig.front_end->keyboard_protocol_enabled());
  rig.type({"\x1B[57441;2u"});  // left Shift down
  EXPECT_EQ(rig.machine.keyboard().shift_flags() & 0x0F, 0x02);
  // The field 5 names Ctrl alone, yet Shift must remain set, because its key has not been
  // released.
  rig.type({"\x1B[57448;5u"});  // right Ctrl down as well
  EXPECT_EQ(rig.machine.keyboard().shift_flags() & 0x0F, 0x02 | 0x04);
  EXPECT_EQ(rig.machine.keyboard().held_keys() & 0x01, 0);  // not the left one
  rig.type({"\x1B[57441;6:3u\x1B[57448;5:3u"});             // both up
  EXPECT_EQ(rig.machine.keyboard().shift_flags() & 0x0F, 0);
  // Lock states share the modifier field: 65 is 1 + 64 for Caps Lock, and 129 below is 1 + 128 for
  // Num Lock.
  rig.type({"\x1B[97;65u"});  // 'a' with Caps Lock on
  EXPECT_EQ(rig.machine.keyboard().shift_flags() & 0x40, 0x40);
  rig.type({"\x1B[97;129u"});  // Num Lock on, Caps Lock off
  EXPECT_EQ(rig.machine.keyboard().shift_flags() & 0x60, 0x20);
  // This event has no modifier field, so the flag has to come from the key press itself.
  rig.type({"\x1B[57359u"});  // Scroll Lock pressed
  EXPECT_EQ(rig.machine.keyboard().shift_flags() & 0x10, 0x10);
}

TEST(TerminalInput, LinuxConsoleKeyboardState) {
  InputRig rig;
  // Shift (KG_SHIFT, KG_SHIFTL), Ctrl (KG_CTRL, KG_CTRLR), AltGr; Caps and Scroll Lock.
  rig.terminal->console = ConsoleKeyboardState{0x01 | 0x10 | 0x04 | 0x80 | 0x02, 0x04 | 0x01};
  rig.type({});
  EXPECT_EQ(rig.machine.keyboard().shift_flags(), 0x02 | 0x04 | 0x08 | 0x40 | 0x10);
  EXPECT_EQ(rig.machine.keyboard().held_keys() & 0x03, 0);  // right Ctrl, right Alt only
  // Bits 2 and 3 of the BIOS byte at 0040:0096 stand for the right Ctrl and right Alt keys.
  EXPECT_EQ(rig.machine.read_byte(0x40, 0x96) & 0x0C, 0x0C);
  // No modifier is held and only Num Lock is lit, so the flags set by the first poll must be
  // cleared.
  rig.terminal->console = ConsoleKeyboardState{0, 0x02};
  rig.type({});
  EXPECT_EQ(rig.machine.keyboard().shift_flags(), 0x20);
}

TEST(TerminalMouse, SgrReportsMoveThePointerAndTheButtons) {
  InputRig rig;
  pc::MouseDriver& mouse = *rig.machine.mouse_driver();
  rig.type({"\x1B[<0;11;6M"});  // left down at column 10, row 5
  EXPECT_EQ(mouse.x(), 80);
  EXPECT_EQ(mouse.y(), 40);
  EXPECT_EQ(mouse.buttons(), 0x01);
  rig.type({"\x1B[<32;21;7M"});  // dragged
  EXPECT_EQ(mouse.x(), 160);
  EXPECT_EQ(mouse.y(), 48);
  EXPECT_EQ(mouse.buttons(), 0x01);
  rig.type({"\x1B[<2;21;7M"});  // right down too
  EXPECT_EQ(mouse.buttons(), 0x03);
  rig.type({"\x1B[<0;21;7m"});  // left up
  EXPECT_EQ(mouse.buttons(), 0x02);
  rig.type({"\x1B[<35;80;25M"});  // moved with nothing held: the missed release caught up
  EXPECT_EQ(mouse.buttons(), 0);
  EXPECT_EQ(mouse.x(), 632);
  EXPECT_EQ(mouse.y(), 192);
  rig.type({"\x1B[<64;1;1M"});  // the wheel moves the pointer only
  EXPECT_EQ(mouse.buttons(), 0);
  EXPECT_EQ(mouse.x(), 0);

  // The driver counted one left press at (80, 40): INT 33h function 5.
  pc::Registers registers;
  registers.ax = 5;
  registers.bx = 0;
  rig.machine.interrupt(0x33, registers);
  EXPECT_EQ(registers.bx, 1);
  EXPECT_EQ(registers.cx, 80);
  EXPECT_EQ(registers.dx, 40);
}

// Wheel reports in both encodings reach the driver as notches (function 3's BH once function
// 11h asked for the wheel), without touching the buttons held.
TEST(TerminalMouse, WheelReportsTurnTheDriversWheel) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t expected_bx;  // function 3 after the bytes: BH the notches, BL the buttons
  };
  const Case cases[] = {
      {"SGR down", "\x1B[<65;5;5M", 0x0100},
      {"SGR up twice", "\x1B[<64;5;5M\x1B[<64;5;5M", 0xFE00},
      {"SGR up with Ctrl", "\x1B[<80;5;5M", 0xFF00},
      {"SGR release form counts nothing", "\x1B[<65;5;5m", 0x0000},
      {"SGR sideways counts nothing", "\x1B[<66;5;5M\x1B[<67;5;5M", 0x0000},
      {"X10 down", "\x1B[M\x61\x25\x25", 0x0100},
      {"X10 up", "\x1B[M\x60\x25\x25", 0xFF00},
      {"while the left button is held", "\x1B[<0;5;5M\x1B[<65;5;5M\x1B[<65;5;5M", 0x0201},
      {"X10 sideways keeps a held button", "\x1B[<0;5;5M\x1B[M\x63\x25\x25", 0x0001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputRig rig;
    pc::Registers query{.ax = 0x11};
    rig.machine.interrupt(0x33, query);
    rig.type({c.bytes});
    pc::Registers registers{.ax = 3};
    rig.machine.interrupt(0x33, registers);
    EXPECT_EQ(registers.bx, c.expected_bx);
    EXPECT_EQ(registers.cx, 32) << "the pointer follows the report";
  }
}

// The driver's screen stays 640 virtual pixels wide, so 40 columns get 16 each: column 11 gives 10
// * 16 = 160. Rows keep 8, so row 3 gives 16.
TEST(TerminalMouse, FortyColumnModesUseSixteenPixelCells) {
  MachineConfig config;
  config.mode = 1;
  InputRig rig(config);
  rig.type({"\x1B[<35;11;3M"});
  EXPECT_EQ(rig.machine.mouse_driver()->x(), 160);
  EXPECT_EQ(rig.machine.mouse_driver()->y(), 16);
}

// The mouse report still has to be consumed whole; otherwise its digits would be typed as keys
// ahead of the 'q'.
TEST(TerminalMouse, NoDriverNoPointer) {
  MachineConfig config;
  config.mouse_buttons = 0;
  InputRig rig(config);
  rig.type({"\x1B[<0;11;6Mq"});
  EXPECT_EQ(rig.keys(), (std::vector<std::uint16_t>{0x1071}));
}

}  // namespace
}  // namespace doslayer::frontends::terminal
