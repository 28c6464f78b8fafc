// The printer ports and INT 17h: what an attached output receives, the status bytes with and
// without a printer, the BIOS data area's list of ports, attachments kept through a reset.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios/printer.hpp"
#include "pc/core/bios_data_area.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::pc {
namespace {

namespace bda = bios_data_area;

// An output that keeps what it is given, and can refuse like a printer out of paper.
class KeptOutput final : public PrinterOutput {
 public:
  bool print(std::uint8_t byte) override {
    if (refusing) return false;
    bytes += static_cast<char>(byte);
    return true;
  }
  void initialise() override { ++initialised; }
  std::string bytes;
  bool refusing = false;
  int initialised = 0;
};

Registers int17(Machine& machine, std::uint8_t function, std::uint16_t port,
                std::uint8_t byte = 0) {
  Registers registers;
  registers.set_ah(function);
  registers.set_al(byte);
  registers.dx = port;
  machine.interrupt(0x17, registers);
  return registers;
}

TEST(Printer, Int17ReportsThePortsPrinterAndPrintsThroughIt) {
  Machine machine;
  KeptOutput second;
  machine.attach_printer(1, &second);
  struct Case {
    const char* what;
    std::uint8_t function;
    std::uint16_t port;
    std::uint8_t byte;
    std::uint8_t status;
  };
  const Case cases[] = {
      {"status without a printer", 0x02, 0, 0, 0x08},
      {"printing without a printer times out", 0x00, 0, 'x', 0x09},
      {"initialising without a printer", 0x01, 0, 0, 0x08},
      {"status of an attached printer: not busy, selected", 0x02, 1, 0, 0x90},
      {"a byte printed", 0x00, 1, 'A', 0x90},
      {"a second byte", 0x00, 1, '\f', 0x90},
      {"initialising", 0x01, 1, 0, 0x90},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(int17(machine, c.function, c.port, c.byte).ah(), c.status) << c.what;
  }
  EXPECT_EQ(second.bytes, "A\f");
  EXPECT_EQ(second.initialised, 1);
  second.refusing = true;
  EXPECT_EQ(int17(machine, 0x00, 1, 'B').ah(), 0x98) << "an I/O error";
  // A port beyond LPT3, and a function INT 17h has not, leave the registers alone.
  Registers beyond = int17(machine, 0x02, 3);
  EXPECT_EQ(beyond.ah(), 0x02);
  EXPECT_EQ(int17(machine, 0x07, 1).ah(), 0x07);
}

TEST(Printer, TheBiosDataAreaListsThreePorts) {
  Machine machine;
  EXPECT_EQ(machine.read_word(bda::segment, bda::printer_ports), 0x378);
  EXPECT_EQ(machine.read_word(bda::segment, bda::printer_ports + 2), 0x278);
  EXPECT_EQ(machine.read_word(bda::segment, bda::printer_ports + 4), 0x3BC);
  EXPECT_EQ(machine.read_byte(bda::segment, bda::printer_time_outs), 0x14);
  Registers equipment;
  machine.interrupt(0x11, equipment);
  EXPECT_EQ(equipment.ax >> 14, 3) << "three printers in the equipment word";
}

TEST(Printer, AnAttachmentOutlivesAReset) {
  Machine machine;
  KeptOutput output;
  machine.attach_printer(0, &output);
  machine.reset();
  EXPECT_EQ(int17(machine, 0x00, 0, 'z').ah(), 0x90);
  EXPECT_EQ(output.bytes, "z");
  machine.attach_printer(0, nullptr);
  EXPECT_EQ(int17(machine, 0x02, 0).ah(), 0x08);
}

}  // namespace
}  // namespace doslayer::pc
