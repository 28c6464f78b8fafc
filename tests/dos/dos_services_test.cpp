// The INT 21h services besides files that programs call through INTERRUPT: the console, the
// clock, vectors and flags, device control, memory blocks and the PSP, the functions that make
// files by rule, and what is not offered.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "dos_fixture.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "pc/bios/printer.hpp"
#include "pc/dos/dos_memory.hpp"
#include "pc/dos/dos_names.hpp"
#include "support/screen_picture.hpp"

namespace doslayer::testing {
namespace {

using pc::Flag;
using pc::Keystroke;
using pc::Registers;

class DosServices : public DosFixture {
 protected:
  DosServices() { clear_screen(); }

  // Mode 3 again: a blank screen with the cursor at the top left.
  void clear_screen() {
    Registers mode{.ax = 0x0003};
    machine().interrupt(0x10, mode);
  }

  Registers call(std::uint8_t ah, std::uint8_t al = 0, Registers registers = {}) {
    registers.set_ah(ah);
    registers.set_al(al);
    return int21(registers);
  }
  void type(const std::string& text) {
    for (const char c : text)
      machine().keyboard().type(Keystroke{0x1E, static_cast<std::uint8_t>(c)});
  }
  void put_bytes(std::uint16_t segment, std::uint16_t offset, const std::string& bytes) {
    machine().write_block(
        segment, offset,
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  std::string screen(int rows = 3, int columns = 20) {
    return text_plane(machine(), {0, 0, rows - 1, columns - 1});
  }
  std::pair<int, int> cursor() {
    const std::uint16_t word = machine().read_word(0x40, 0x50);
    return {word >> 8, word & 0xFF};
  }
};

// ---- console output ----

// 02h, 06h, 09h and a handle write: a tab goes out as blanks to the next multiple of 8, a LF
// moves down without returning, CR returns; AL as MS-DOS leaves it.
TEST_F(DosServices, ConsoleOutputExpandsTabsAndKeepsLineFeedsAsTheyAre) {
  struct Case {
    const char* what;
    std::string text;
    std::string picture;
    std::pair<int, int> cursor;
  };
  const std::vector<Case> cases{
      {"a tab from column 0", "\tX", "        X           \n", {0, 9}},
      {"a tab from column 3", "abc\tX", "abc     X           \n", {0, 9}},
      {"a tab at a stop moves a whole stop", "abcdefgh\tX", "abcdefgh        X   \n", {0, 17}},
      {"LF moves down in the same column",
       "ab\ncd",
       "ab                  \n  cd                \n",
       {1, 4}},
      {"CR LF starts the next line",
       "ab\r\ncd",
       "ab                  \ncd                  \n",
       {1, 2}},
  };
  for (const Case& c : cases) {
    for (const char* how : {"02h", "06h", "09h", "40h"}) {
      clear_screen();
      const std::string how_text(how);
      if (how_text == "09h") {
        put_bytes(0x3000, 0, c.text + "$");
        const Registers done = call(0x09, 0, {.dx = 0, .ds = 0x3000});
        EXPECT_EQ(done.al(), '$') << c.what;
      } else if (how_text == "40h") {
        put_bytes(0x3000, 0, c.text);
        EXPECT_EQ(handle_call(0x40, 1, 0, static_cast<std::uint16_t>(c.text.size()), 0).ax,
                  c.text.size());
      } else {
        for (const char character : c.text) {
          Registers out{.dx = static_cast<std::uint8_t>(character)};
          out = call(how_text == "02h" ? 0x02 : 0x06, 0, out);
          const std::uint8_t expected_al =
              how_text == "02h" && character == '\t' ? ' ' : static_cast<std::uint8_t>(character);
          EXPECT_EQ(out.al(), expected_al) << c.what << " " << how;
        }
      }
      const int rows = c.picture.size() > 21 ? 2 : 1;
      EXPECT_EQ(screen(rows), c.picture) << c.what << " through " << how;
      EXPECT_EQ(cursor(), c.cursor) << c.what << " through " << how;
    }
  }
}

TEST_F(DosServices, RawModeOnTheConsoleSendsTabsUnchanged) {
  Registers raw{.bx = 1, .dx = 0x00F3};
  EXPECT_FALSE(carry(call(0x44, 0x01, raw)));
  EXPECT_EQ(call(0x44, 0x00, {.bx = 1}).dx, 0x80F3) << "raw mode reported back";
  call(0x02, 0, {.dx = '\t'});
  EXPECT_EQ(cursor(), (std::pair{0, 1})) << "the teletype writes the tab as a glyph";
  EXPECT_EQ(machine().read_byte(0xB800, 0), '\t');
  call(0x44, 0x01, {.bx = 1, .dx = 0x00D3});
  EXPECT_EQ(call(0x44, 0x00, {.bx = 1}).dx, 0x80D3);
}

// ---- console input ----

TEST_F(DosServices, CharacterInputEchoesAsEachFunctionDoes) {
  struct Case {
    std::uint8_t function;
    bool echoes;
  };
  for (const Case& c : {Case{0x01, true}, Case{0x07, false}, Case{0x08, false}}) {
    clear_screen();
    type("q");
    machine().keyboard().type(Keystroke{0x3B, 0x00});  // F1: an extended key
    EXPECT_EQ(call(c.function).al(), 'q');
    EXPECT_EQ(call(c.function).al(), 0x00) << "an extended key comes as 00h";
    EXPECT_EQ(call(c.function).al(), 0x3B) << "and then its scan code";
    // 01h echoes what it hands over but the 00h: the scan code comes out as its character.
    EXPECT_EQ(screen(1, 3), c.echoes ? "q; \n" : "   \n") << int{c.function};
    EXPECT_THROW(call(c.function), pc::InputStall) << "nothing typed or scheduled";
  }
}

TEST_F(DosServices, StatusDirectInputAndFlush) {
  EXPECT_EQ(call(0x0B).al(), 0x00);
  Registers poll = call(0x06, 0, {.dx = 0xFF});
  EXPECT_TRUE(poll.flag(Flag::zero));
  EXPECT_EQ(poll.al(), 0x00);
  type("ab");
  EXPECT_EQ(call(0x0B).al(), 0xFF);
  poll = call(0x06, 0, {.dx = 0xFF});
  EXPECT_FALSE(poll.flag(Flag::zero));
  EXPECT_EQ(poll.al(), 'a');
  EXPECT_EQ(screen(1, 2), "  \n") << "06h input does not echo";
  // 0Ch flushes what was typed, then runs the function in AL.
  type("cd");
  EXPECT_THROW(call(0x0C, 0x08), pc::InputStall) << "the flush left nothing to read";
  type("ef");
  EXPECT_EQ(call(0x0C, 0x0B).al(), 0x00) << "not an input function: only the flush";
  EXPECT_EQ(call(0x0B).al(), 0x00);
  // A key that comes later, on schedule, ends a wait.
  machine().schedule_at(machine().now_nanoseconds() + 50'000'000, [](pc::Machine& m) {
    m.keyboard().type(Keystroke{0x1F, 's'});
  });
  EXPECT_EQ(call(0x0C, 0x01).al(), 's');
}

// 0Ah: a line with editing, echoed, ended by CR, which is stored but not counted.
TEST_F(DosServices, BufferedInputEditsTheLineAndStopsAtItsSize) {
  struct Case {
    const char* what;
    std::uint8_t size;
    std::string keys;
    std::string stored;
    std::string echo;
  };
  const std::vector<Case> cases{
      {"plain", 10, "hello\r", "hello", "hello     \n"},
      {"backspace", 10, "helpx\b\blo\r", "hello", "hello     \n"},
      {"a control character echoes as two and goes away as two", 10, "a\x01\bb\r", "ab",
       "ab        \n"},
      {"full: only CR fits", 4, "abcdef\r", "abc", "abc       \n"},
      {"escape starts again below", 10, "xy\x1bok\r", "ok", "xy\\       \nok        \n"},
  };
  for (const Case& c : cases) {
    clear_screen();
    machine().write_byte(0x3000, 0, c.size);
    type(c.keys);
    call(0x0A, 0, {.dx = 0, .ds = 0x3000});
    EXPECT_EQ(machine().read_byte(0x3000, 1), c.stored.size()) << c.what;
    std::string stored(c.stored.size() + 1, '\0');
    machine().read_block(0x3000, 2,
                         std::span(reinterpret_cast<std::uint8_t*>(stored.data()), stored.size()));
    EXPECT_EQ(stored, c.stored + "\r") << c.what;
    const int rows = static_cast<int>(std::count(c.echo.begin(), c.echo.end(), '\n'));
    EXPECT_EQ(screen(rows, 10), c.echo) << c.what;
  }
}

// ---- the clock ----

TEST_F(DosServices, DateAndTimeAreSetOnlyToRealOnes) {
  struct DateCase {
    std::uint16_t year;
    std::uint8_t month, day;
    bool accepted;
  };
  for (const DateCase& c :
       {DateCase{1993, 2, 29, false}, DateCase{1992, 2, 29, true}, DateCase{1993, 4, 31, false},
        DateCase{1993, 4, 30, true}, DateCase{1979, 12, 31, false}, DateCase{2099, 12, 31, true},
        DateCase{2100, 1, 1, false}, DateCase{1993, 13, 1, false}, DateCase{1993, 1, 0, false}}) {
    call(0x2B, 0, {.cx = 1990, .dx = 0x0101});
    const Registers set =
        call(0x2B, 0, {.cx = c.year, .dx = static_cast<std::uint16_t>(c.month << 8 | c.day)});
    EXPECT_EQ(set.al(), c.accepted ? 0x00 : 0xFF)
        << c.year << "-" << int{c.month} << "-" << int{c.day};
    const Registers got = call(0x2A);
    EXPECT_EQ(got.cx, c.accepted ? c.year : 1990);
    EXPECT_EQ(got.dh(), c.accepted ? c.month : 1);
    EXPECT_EQ(got.dl(), c.accepted ? c.day : 1);
  }
  call(0x2B, 0, {.cx = 1993, .dx = 0x0C19});  // 25 December 1993, a Saturday
  EXPECT_EQ(call(0x2A).al(), 6);

  struct TimeCase {
    std::uint8_t hour, minute, second, hundredths;
    bool accepted;
  };
  for (const TimeCase& c : {TimeCase{23, 59, 59, 99, true}, TimeCase{24, 0, 0, 0, false},
                            TimeCase{12, 60, 0, 0, false}, TimeCase{12, 0, 60, 0, false},
                            TimeCase{12, 0, 0, 100, false}, TimeCase{0, 0, 0, 0, true}}) {
    call(0x2D, 0, {.cx = 0x0A00, .dx = 0});
    const Registers set = call(0x2D, 0,
                               {.cx = static_cast<std::uint16_t>(c.hour << 8 | c.minute),
                                .dx = static_cast<std::uint16_t>(c.second << 8 | c.hundredths)});
    EXPECT_EQ(set.al(), c.accepted ? 0x00 : 0xFF) << int{c.hour} << ":" << int{c.minute};
    EXPECT_EQ(call(0x2C).ch(), c.accepted ? c.hour : 10);
  }
}

// ---- vectors and flags ----

TEST_F(DosServices, VectorsLiveInTheTableAndFlagsAreKept) {
  call(0x25, 0x1C, {.dx = 0x1234, .ds = 0x5678});
  EXPECT_EQ(machine().read_dword(0, 0x1C * 4), 0x56781234u);
  const Registers vector = call(0x35, 0x1C);
  EXPECT_EQ(vector.bx, 0x1234);
  EXPECT_EQ(vector.es, 0x5678);
  EXPECT_EQ(call(0x35, 0x43).es, 0xC000) << "the BIOS points INT 43h at its font";

  EXPECT_EQ(call(0x54).al(), 0);
  call(0x2E, 0x01);
  EXPECT_EQ(call(0x54).al(), 1);
  call(0x2E, 0xFE);  // only bit 0 counts
  EXPECT_EQ(call(0x54).al(), 0);

  EXPECT_EQ(call(0x33, 0x00).dl(), 0);
  call(0x33, 0x01, {.dx = 1});
  EXPECT_EQ(call(0x33, 0x00).dl(), 1);
  EXPECT_EQ(call(0x33, 0x05).dl(), 3) << "started from C:";
  EXPECT_EQ(call(0x33, 0x06).bx, 0x0005);
}

// ---- printers ----

// An output that keeps what it is given.
class KeptPrinterOutput final : public pc::PrinterOutput {
 public:
  bool print(std::uint8_t byte) override {
    bytes += static_cast<char>(byte);
    return !refusing;
  }
  std::string bytes;
  bool refusing = false;
};

// PRN and LPT1 are port 0, LPT2 and LPT3 ports 1 and 2, handle 4 PRN; each write goes through
// INT 17h, and a port without a printer refuses it with 29 (write fault).
TEST_F(DosServices, PrinterDevicesPrintThroughTheBios) {
  KeptPrinterOutput first;
  KeptPrinterOutput third;
  machine().attach_printer(0, &first);
  machine().attach_printer(2, &third);
  const auto write_to = [&](std::uint16_t handle, const std::string& text) {
    put_bytes(0x3000, 0, text);
    return handle_call(0x40, handle, 0, static_cast<std::uint16_t>(text.size()), 0);
  };
  EXPECT_EQ(write_to(4, "stdprn ").ax, 7);
  const std::uint16_t prn = open("PRN", 1);
  const std::uint16_t lpt1 = open("lpt1.txt", 1);
  const std::uint16_t lpt2 = open("LPT2", 1);
  const std::uint16_t lpt3 = open("C:\\DIR\\LPT3", 1);
  EXPECT_FALSE(carry(write_to(prn, "prn ")));
  EXPECT_FALSE(carry(write_to(lpt1, "lpt1\r\n")));
  EXPECT_FALSE(carry(write_to(lpt3, "third\f")));
  call(0x05, 0, {.dx = 'Z'});
  EXPECT_EQ(first.bytes, "stdprn prn lpt1\r\nZ");
  EXPECT_EQ(third.bytes, "third\f");

  const Registers refused = write_to(lpt2, "nobody");
  EXPECT_TRUE(carry(refused)) << "LPT2 has no printer";
  EXPECT_EQ(refused.ax, 29);
  const Registers details = call(0x59);
  EXPECT_EQ(details.ax, 29);
  EXPECT_EQ(details.bh(), 5) << "class: hardware failure";
  EXPECT_EQ(details.ch(), 4) << "locus: a character device";

  // Output status: ready where a printer is attached and takes bytes.
  EXPECT_EQ(call(0x44, 0x07, {.bx = prn}).al(), 0xFF);
  EXPECT_EQ(call(0x44, 0x07, {.bx = lpt2}).al(), 0x00);
  EXPECT_EQ(call(0x44, 0x00, {.bx = lpt3}).dx, 0xA0C0);
  third.refusing = true;
  EXPECT_TRUE(carry(write_to(lpt3, "x"))) << "a printer that reports an error";
}

// ---- device control ----

TEST_F(DosServices, DeviceInformationOfHandles) {
  const std::uint16_t file_c = open("FILE.TXT", 2);
  const Registers made = path_call(0x3C, "D:\\DATA\\NEW.TXT");
  ASSERT_FALSE(carry(made));
  const std::uint16_t nul = open("NUL");
  struct Case {
    const char* what;
    std::uint16_t handle;
    std::uint16_t information;
  };
  for (const Case& c : {Case{"standard input", 0, 0x80D3}, Case{"standard output", 1, 0x80D3},
                        Case{"AUX", 3, 0x80C0}, Case{"PRN", 4, 0xA0C0}, Case{"NUL", nul, 0x8084},
                        Case{"a file on C:, not written", file_c, 0x0042},
                        Case{"a new file on D:, not written", made.ax, 0x0043}}) {
    const Registers information = call(0x44, 0x00, {.bx = c.handle});
    EXPECT_FALSE(carry(information)) << c.what;
    EXPECT_EQ(information.dx, c.information) << c.what;
  }
  put_bytes(0x3000, 0, "x");
  handle_call(0x40, file_c, 0, 1, 0);
  EXPECT_EQ(call(0x44, 0x00, {.bx = file_c}).dx, 0x0002) << "written: bit 6 clear";

  // Errors: a closed handle, setting a file's information, a subfunction DOS lacks.
  const Registers closed = call(0x44, 0x00, {.bx = 19});
  EXPECT_TRUE(carry(closed));
  EXPECT_EQ(closed.ax, 6);
  EXPECT_EQ(call(0x44, 0x01, {.bx = file_c, .dx = 0x0020}).ax, 1);
  EXPECT_TRUE(carry(call(0x44, 0x01, {.bx = 1, .dx = 0x0120}))) << "DH must be 0";
  EXPECT_EQ(call(0x44, 0x55, {.bx = 1}).ax, 1);
  EXPECT_EQ(extended_error(), 1);

  // Status: output is always ready; a file's input until its end.
  EXPECT_EQ(call(0x44, 0x07, {.bx = 1}).al(), 0xFF);
  EXPECT_EQ(call(0x44, 0x07, {.bx = file_c}).al(), 0xFF);
  const std::uint16_t reader = open("FILE.TXT");
  EXPECT_EQ(call(0x44, 0x06, {.bx = reader}).al(), 0xFF);
  handle_call(0x42, reader, 2);  // to the end
  EXPECT_EQ(call(0x44, 0x06, {.bx = reader}).al(), 0x00);
  EXPECT_EQ(call(0x44, 0x06, {.bx = 0}).al(), 0x00) << "no key typed";
  type("k");
  EXPECT_EQ(call(0x44, 0x06, {.bx = 0}).al(), 0xFF);
}

TEST_F(DosServices, RemovableDrives) {
  machine().map_drive('A', d_);
  struct Case {
    std::uint8_t drive;  // 0 current, 1 A:
    bool fails;
    std::uint16_t ax;
  };
  for (const Case& c : {Case{0, false, 1}, Case{1, false, 0}, Case{3, false, 1}, Case{4, false, 1},
                        Case{2, true, 15}, Case{27, true, 15}}) {
    const Registers answer = call(0x44, 0x08, {.bx = c.drive});
    EXPECT_EQ(carry(answer), c.fails) << int{c.drive};
    EXPECT_EQ(answer.ax, c.ax) << int{c.drive};
  }
}

// ---- memory ----

struct Arena {
  char kind;
  std::uint16_t owner;
  std::uint16_t size;
  bool operator==(const Arena&) const = default;
};

void PrintTo(const Arena& a, std::ostream* out) {
  *out << a.kind << " owner " << std::hex << a.owner << " size " << a.size;
}

class DosMemoryBlocks : public DosServices {
 protected:
  // The chain as a program walks it: from the first MCB, whose segment the word before the
  // list of lists holds, block after block up to the 'Z'.
  std::vector<Arena> walk() {
    const Registers list = call(0x52);
    std::uint16_t at = machine().read_word(list.es, static_cast<std::uint16_t>(list.bx - 2));
    std::vector<Arena> chain;
    for (int guard = 0; guard < 100; ++guard) {
      const auto kind = static_cast<char>(machine().read_byte(at, 0));
      const std::uint16_t size = machine().read_word(at, 3);
      chain.push_back({kind, machine().read_word(at, 1), size});
      if (kind != 'M') break;
      at = static_cast<std::uint16_t>(at + size + 1);
    }
    return chain;
  }
  Registers allocate(std::uint16_t paragraphs) { return call(0x48, 0, {.bx = paragraphs}); }
};

TEST_F(DosMemoryBlocks, TheArenaIsWalkableAndBlocksComeFirstFit) {
  const std::uint16_t psp = 0x0800;
  const std::uint16_t free_size = 0x7FFF - 0x1000 - 1;
  EXPECT_EQ(walk(),
            (std::vector<Arena>{
                {'M', psp, 0x10}, {'M', psp, 0x800}, {'M', 0, free_size}, {'Z', psp, 0x2000}}));
  // Asking for everything tells how much there is.
  const Registers too_much = allocate(0xFFFF);
  EXPECT_TRUE(carry(too_much));
  EXPECT_EQ(too_much.ax, 8);
  EXPECT_EQ(too_much.bx, free_size);
  EXPECT_EQ(extended_error(), 8);

  const Registers first = allocate(0x100);
  ASSERT_FALSE(carry(first));
  EXPECT_EQ(first.ax, 0x1001);
  const Registers second = allocate(0x200);
  EXPECT_EQ(second.ax, 0x1102);
  EXPECT_EQ(walk(), (std::vector<Arena>{{'M', psp, 0x10},
                                        {'M', psp, 0x800},
                                        {'M', psp, 0x100},
                                        {'M', psp, 0x200},
                                        {'M', 0, free_size - 0x302},
                                        {'Z', psp, 0x2000}}));
  // Freed, the first block is reused by a request that fits; free neighbours merge.
  EXPECT_FALSE(carry(call(0x49, 0, {.es = first.ax})));
  EXPECT_EQ(allocate(0x80).ax, 0x1001);
  EXPECT_FALSE(carry(call(0x49, 0, {.es = 0x1001})));
  EXPECT_FALSE(carry(call(0x49, 0, {.es = second.ax})));
  EXPECT_EQ(allocate(0xFFFF).bx, free_size) << "all merged again";
  EXPECT_EQ(walk()[2], (Arena{'M', 0, free_size}));
}

TEST_F(DosMemoryBlocks, ResizeShrinksGrowsAndRefuses) {
  const std::uint16_t block = allocate(0x100).ax;
  const std::uint16_t after = allocate(0x100).ax;
  call(0x49, 0, {.es = after});
  // Grows into the freed block that follows, and no further than the next owned one.
  EXPECT_FALSE(carry(call(0x4A, 0, {.bx = 0x180, .es = block})));
  EXPECT_EQ(walk()[2], (Arena{'M', 0x0800, 0x180}));
  EXPECT_FALSE(carry(call(0x4A, 0, {.bx = 0x40, .es = block})));
  EXPECT_EQ(walk()[2], (Arena{'M', 0x0800, 0x40}));
  const Registers refused = call(0x4A, 0, {.bx = 0xFFFF, .es = block});
  EXPECT_TRUE(carry(refused));
  EXPECT_EQ(refused.ax, 8);
  EXPECT_EQ(extended_error(), 8);
  const std::uint16_t largest = 0x7FFF - 0x1000 - 1;
  EXPECT_EQ(refused.bx, largest) << "the most the block could have";
  EXPECT_EQ(walk(), (std::vector<Arena>{{'M', 0x0800, 0x10},
                                        {'M', 0x0800, 0x800},
                                        {'M', 0x0800, largest},
                                        {'Z', 0x0800, 0x2000}}))
      << "a refused resize leaves the block at that size";
  EXPECT_EQ(allocate(1).ax, 8) << "nothing is free now";
  EXPECT_FALSE(carry(call(0x4A, 0, {.bx = 0x40, .es = block})));
  EXPECT_EQ(walk()[3], (Arena{'M', 0, largest - 0x41})) << "shrunk, the rest is free again";

  // 49h on a segment that is no block: 9. 4Ah reads the MCB before the segment: no 'M' or
  // 'Z' there is 7, a marked paragraph that is not on the chain 9.
  for (const int segment : {0x1234, 0x0000, 0x1000}) {
    const Registers bad = call(0x49, 0, {.es = static_cast<std::uint16_t>(segment)});
    EXPECT_TRUE(carry(bad)) << std::hex << segment;
    EXPECT_EQ(bad.ax, 9) << std::hex << segment;
  }
  machine().write_byte(0x2233, 0, 'M');
  const struct {
    std::uint16_t segment;
    std::uint16_t error;
  } resizes[] = {{0x1234, 7}, {0x0000, 7}, {0x1000, 7}, {0x2234, 9}};
  for (const auto& c : resizes) {
    const Registers bad = call(0x4A, 0, {.bx = 1, .es = c.segment});
    EXPECT_TRUE(carry(bad)) << std::hex << c.segment;
    EXPECT_EQ(bad.ax, c.error) << std::hex << c.segment;
    EXPECT_EQ(extended_error(), c.error) << std::hex << c.segment;
  }
  machine().write_byte(block - 1, 0, 'X');
  EXPECT_EQ(allocate(1).ax, 7);
  EXPECT_EQ(extended_error(), 7);
}

TEST_F(DosMemoryBlocks, ThePspAndItsEnvironment) {
  for (const int function : {0x51, 0x62})
    EXPECT_EQ(call(static_cast<std::uint8_t>(function)).bx, 0x0800);
  EXPECT_EQ(machine().read_word(0x0800, 0), 0x20CD) << "CD 20";
  EXPECT_EQ(machine().read_word(0x0800, 2), 0x1000) << "the top of the program's block";
  EXPECT_EQ(machine().read_word(0x0800, 0x32), 20) << "handles";
  EXPECT_EQ(machine().read_byte(0x0800, 0x50), 0xCD);
  EXPECT_EQ(machine().read_byte(0x0800, 0x81), 0x0D) << "an empty command tail";
  const std::uint16_t environment = machine().read_word(0x0800, 0x2C);
  std::string text;
  for (std::uint16_t at = 0; at < 8; ++at)
    text.push_back(static_cast<char>(machine().read_byte(environment, at)));
  EXPECT_EQ(text, "COMSPEC=");
  // The strings end with an empty one; then the count of further strings (1) and the path.
  std::uint16_t end = 0;
  while (end < 256 &&
         (machine().read_byte(environment, end) != 0 ||
          machine().read_byte(environment, static_cast<std::uint16_t>(end + 1)) != 0)) {
    ++end;
  }
  EXPECT_EQ(machine().read_word(environment, static_cast<std::uint16_t>(end + 2)), 1);
  std::string path;
  for (std::uint16_t at = static_cast<std::uint16_t>(end + 4);
       machine().read_byte(environment, at) != 0; ++at) {
    path.push_back(static_cast<char>(machine().read_byte(environment, at)));
  }
  EXPECT_EQ(path.substr(0, 3), "C:\\");
  EXPECT_EQ(machine().read_word(environment - 1, 1), 0x0800) << "the program owns it";
}

// The environment a machine is configured with: its variables after COMSPEC and PATH, names in
// upper case, a second of one name in place of the first; one that does not fit is refused.
TEST(DosEnvironment, VariablesOfTheConfigurationFollowTheStandardOnes) {
  struct Case {
    std::vector<std::string> variables;
    std::vector<std::string> strings;
  };
  const std::vector<Case> cases{
      {{}, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"}},
      {{"board=Night Owl", "NODE=2"},
       {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "BOARD=Night Owl", "NODE=2"}},
      {{"path=C:\\DOS", "NODE=1", "NODE=2"}, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "NODE=2"}},
      {{"EMPTY="}, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "EMPTY="}},
  };
  for (const Case& c : cases) {
    pc::MachineConfig config;
    config.environment = c.variables;
    pc::Machine machine(config);
    const std::uint16_t segment = machine.read_word(0x0800, 0x2C);
    std::vector<std::string> strings;
    std::uint16_t at = 0;
    while (machine.read_byte(segment, at) != 0) {
      std::string text;
      for (; machine.read_byte(segment, at) != 0; ++at) {
        text.push_back(static_cast<char>(machine.read_byte(segment, at)));
      }
      ++at;
      strings.push_back(text);
    }
    EXPECT_EQ(strings, c.strings);
    EXPECT_EQ(machine.read_word(segment, static_cast<std::uint16_t>(at + 1)), 1) << "the count";
  }
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"=x"}, std::vector<std::string>{"NOEQUALS"},
        std::vector<std::string>{"LONG=" + std::string(200, 'x')}}) {
    pc::MachineConfig config;
    config.environment = refused;
    EXPECT_THROW(pc::Machine{config}, std::invalid_argument) << refused.front();
  }
}

// 5D0Ah sets what 59h reports next, from the parameter list at DS:DX; a failure replaces it.
TEST_F(DosServices, SetExtendedErrorIsWhat59hReports) {
  const std::array<std::uint8_t, 22> list{0x20, 0x00, 0x02, 0x0A, 0x00, 0x02};
  machine().write_block(0x2000, 0, list);
  Registers set{.ax = 0x5D0A, .dx = 0};
  set.ds = 0x2000;
  int21(set);
  const Registers reported = call(0x59);
  EXPECT_EQ(reported.ax, 0x20);
  EXPECT_EQ(reported.bh(), 0x0A) << "class";
  EXPECT_EQ(reported.bl(), 0x02) << "action";
  EXPECT_EQ(reported.ch(), 0x02) << "locus";
  EXPECT_TRUE(call(0x5D, 0x06).flag(Flag::carry)) << "other subfunctions are not offered";
  EXPECT_EQ(call(0x59).ax, 1);
}

// ---- making files by rule ----

TEST_F(DosServices, CreateUniqueGivesEightHexDigitsAndNeverReplaces) {
  std::set<std::string> names;
  for (int round = 0; round < 3; ++round) {
    const std::string directory = round == 2 ? "C:\\DIR" : "C:\\DIR\\";
    const std::uint16_t buffer = put(directory, 0x0100);
    const Registers made = call(0x5A, 0, {.cx = 0, .dx = buffer, .ds = 0x2000});
    ASSERT_FALSE(carry(made)) << made.ax;
    std::string path;
    for (std::uint16_t at = buffer; machine().read_byte(0x2000, at) != 0; ++at) {
      path.push_back(static_cast<char>(machine().read_byte(0x2000, at)));
    }
    ASSERT_EQ(path.size(), 7u + 8u) << path;
    const std::string name = path.substr(7);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(c_ / "DIR" / name)) << name;
    names.insert(name);
    handle_call(0x3E, made.ax);
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(read_file(c_ / "DIR" / "INNER.TXT"), "inner");
  const Registers missing = call(0x5A, 0, {.dx = put("C:\\NOPE\\", 0x0100), .ds = 0x2000});
  EXPECT_TRUE(carry(missing));
  EXPECT_EQ(missing.ax, 3);
}

TEST_F(DosServices, CreateNewRefusesAFileThatExists) {
  const Registers exists = path_call(0x5B, "FILE.TXT");
  EXPECT_TRUE(carry(exists));
  EXPECT_EQ(exists.ax, 80);
  EXPECT_EQ(extended_error(), 80);
  EXPECT_EQ(read_file(c_ / "FILE.TXT"), "hello, world");
  const Registers made = path_call(0x5B, "BRAND.NEW");
  ASSERT_FALSE(carry(made));
  EXPECT_TRUE(fs::exists(c_ / "BRAND.NEW"));
  EXPECT_EQ(call(0x44, 0x00, {.bx = made.ax}).dx, 0x0042);
}

// 6Ch: DL's low nibble says what to do with a file that exists (0 fail, 1 open, 2 replace), its
// high nibble with one that does not (0 fail, 1 create); CX tells what was done.
TEST_F(DosServices, ExtendedOpenFollowsItsActionCodes) {
  struct Case {
    const char* name;
    std::uint8_t action;
    bool fails;
    std::uint16_t result;  // CX, or the error in AX
    std::string content;   // of the file afterwards ("-" when there is none)
  };
  const std::vector<Case> cases{
      {"FILE.TXT", 0x01, false, 1, "hello, world"},
      {"FILE.TXT", 0x02, false, 3, ""},
      {"FILE.TXT", 0x00, true, 1, "hello, world"},
      {"NEW.TXT", 0x00, true, 1, "-"},
      {"FILE.TXT", 0x10, true, 80, "hello, world"},
      {"NEW.TXT", 0x10, false, 2, ""},
      {"NEW.TXT", 0x01, true, 2, "-"},
      {"NEW.TXT", 0x12, false, 2, ""},
      {"FILE.TXT", 0x03, true, 1, "hello, world"},
      {"NEW.TXT", 0x20, true, 1, "-"},
      {"NOPE\\NEW.TXT", 0x10, true, 3, "-"},
  };
  for (const Case& c : cases) {
    write_file(c_ / "FILE.TXT", "hello, world");
    fs::remove(c_ / "NEW.TXT");
    const std::uint16_t name = put(c.name);
    const Registers opened =
        call(0x6C, 0x00, {.bx = 0x0002, .cx = 0, .dx = c.action, .si = name, .ds = 0x2000});
    EXPECT_EQ(carry(opened), c.fails) << c.name << " " << std::hex << int{c.action};
    EXPECT_EQ(c.fails ? opened.ax : opened.cx, c.result)
        << c.name << " " << std::hex << int{c.action};
    if (!c.fails) handle_call(0x3E, opened.ax);
    const std::string file = c.name;
    const fs::path host = c_ / (file == "FILE.TXT" ? "FILE.TXT" : "NEW.TXT");
    EXPECT_EQ(fs::exists(host) ? read_file(host) : "-", c.content)
        << c.name << " " << int{c.action};
  }
}

// 6Ch opens what it creates or replaces in the access mode BL names, as it opens a file that is
// there: a handle made for reading refuses writes, one made for writing refuses reads.
TEST_F(DosServices, ExtendedOpenCreatesInTheAccessModeAsked) {
  struct Case {
    std::uint16_t mode;  // BX
    std::uint8_t action;
    bool reads, writes;
  };
  const std::vector<Case> cases{
      {0x0000, 0x10, true, false}, {0x0001, 0x10, false, true}, {0x0002, 0x10, true, true},
      {0x0000, 0x02, true, false}, {0x0001, 0x02, false, true}, {0x0042, 0x12, true, true},
  };
  for (const Case& c : cases) {
    write_file(c_ / "FILE.TXT", "hello, world");
    fs::remove(c_ / "NEW.TXT");
    const std::uint16_t name = put(c.action == 0x10 ? "NEW.TXT" : "FILE.TXT");
    const Registers opened =
        call(0x6C, 0x00, {.bx = c.mode, .cx = 0, .dx = c.action, .si = name, .ds = 0x2000});
    ASSERT_FALSE(carry(opened)) << std::hex << c.mode << " " << int{c.action};
    const Registers written = handle_call(0x40, opened.ax, 0, 1, 0);
    EXPECT_EQ(!carry(written), c.writes) << std::hex << c.mode << " " << int{c.action};
    if (!c.writes) {
      EXPECT_EQ(written.ax, 5);
    }
    handle_call(0x42, opened.ax, 0);  // back to the start
    const Registers read = handle_call(0x3F, opened.ax, 0, 1, 0);
    EXPECT_EQ(!carry(read), c.reads) << std::hex << c.mode << " " << int{c.action};
    if (!c.reads) {
      EXPECT_EQ(read.ax, 5);
    }
    handle_call(0x3E, opened.ax);
  }
}

// BL's sharing bits (4-6) and inherit bit (7) reach a file 6Ch creates, replaces or opens as AL's
// reach one 3Dh opens: the same handle, and the same answer to a second open while it is held.
TEST_F(DosServices, ExtendedOpenTakesTheSharingBitsAsOpenDoes) {
  struct Outcome {
    bool failed = false;
    std::uint16_t error = 0;
    bool reads = false, writes = false, opened_again = false;
    bool operator==(const Outcome&) const = default;
  };
  const auto outcome_of = [&](const Registers& opened, const std::string& name) {
    Outcome outcome;
    outcome.failed = carry(opened);
    if (outcome.failed) {
      outcome.error = opened.ax;
      return outcome;
    }
    outcome.writes = !carry(handle_call(0x40, opened.ax, 0, 1, 0));
    handle_call(0x42, opened.ax, 0);
    outcome.reads = !carry(handle_call(0x3F, opened.ax, 0, 1, 0));
    const Registers again = path_call(0x3D, name, 0x02);
    outcome.opened_again = !carry(again);
    if (outcome.opened_again) handle_call(0x3E, again.ax);
    handle_call(0x3E, opened.ax);
    return outcome;
  };
  for (const int mode_value :
       {0x00, 0x01, 0x02, 0x12, 0x21, 0x32, 0x40, 0x42, 0x72, 0x82, 0xC0, 0x13, 0x47}) {
    const auto mode = static_cast<std::uint8_t>(mode_value);
    write_file(c_ / "FILE.TXT", "hello, world");
    const Outcome opened = outcome_of(path_call(0x3D, "FILE.TXT", mode), "FILE.TXT");
    for (const std::uint16_t action : std::array<std::uint16_t, 3>{0x01, 0x02, 0x10}) {
      write_file(c_ / "FILE.TXT", "hello, world");
      fs::remove(c_ / "NEW.TXT");
      const std::string name = action == 0x10 ? "NEW.TXT" : "FILE.TXT";
      const Registers extended =
          call(0x6C, 0x00, {.bx = mode, .cx = 0, .dx = action, .si = put(name), .ds = 0x2000});
      EXPECT_EQ(outcome_of(extended, name), opened)
          << "mode " << std::hex << mode_value << " action " << action;
    }
  }
}

// ---- what is not offered ----

TEST_F(DosServices, FunctionsNotOfferedFailWithOneAndRecordIt) {
  for (const int function :
       {0x03, 0x04, 0x0F, 0x21, 0x31, 0x38, 0x45, 0x46, 0x4B, 0x58, 0x5D, 0x65, 0x67, 0x68, 0x6B}) {
    call(0x59);  // reset nothing: the last error stays until another failure
    path_call(0x3D, "NOPE.TXT");
    ASSERT_EQ(extended_error(), 2);
    const Registers answer = call(static_cast<std::uint8_t>(function), 0x00, {.flags = 0});
    EXPECT_TRUE(carry(answer)) << std::hex << int{function};
    EXPECT_EQ(answer.ax, 1) << std::hex << int{function};
    EXPECT_EQ(extended_error(), 1) << std::hex << int{function};
  }
}

}  // namespace
}  // namespace doslayer::testing
