// The parallel printer ports LPT1 to LPT3 and the BIOS printer service (INT 17h) over them.
// What a port prints goes to the PrinterOutput attached to it; the host attaches one (a file,
// a command), as it attaches a front-end to the screen. A port with none has no printer: it is
// not ready, and what is sent to it is refused with a time-out.
#pragma once

#include <array>
#include <cstdint>

#include "pc/core/registers.hpp"

namespace doslayer::pc {

class Board;

// Where a printer's bytes go.
class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // Takes one byte as the printer receives it; false when it cannot (the printer reports an
  // I/O error, as out of paper).
  virtual bool print(std::uint8_t byte) = 0;
  // The printer is initialised (INT 17h AH=01h); nothing by default.
  virtual void initialise() {}
};

// The status byte of INT 17h.
namespace printer_status {
inline constexpr std::uint8_t time_out = 0x01;
inline constexpr std::uint8_t io_error = 0x08;
inline constexpr std::uint8_t selected = 0x10;
inline constexpr std::uint8_t out_of_paper = 0x20;
inline constexpr std::uint8_t acknowledge = 0x40;
inline constexpr std::uint8_t not_busy = 0x80;
// A printer attached and waiting for the next byte.
inline constexpr std::uint8_t ready = not_busy | selected;
// A port with no printer attached: not selected, an I/O error.
inline constexpr std::uint8_t absent = io_error;
// The bits that say a byte sent was not printed.
inline constexpr std::uint8_t failed = time_out | io_error | out_of_paper;
}  // namespace printer_status

class Printer {
 public:
  static constexpr int port_count = 3;
  // The ports' base addresses as the BIOS data area lists them.
  static constexpr std::array<std::uint16_t, port_count> base_ports{0x378, 0x278, 0x3BC};

  // Lists the three ports in the BIOS data area (base addresses, time-outs, the count in the
  // equipment word); none has a printer yet.
  explicit Printer(Board& board);

  // Attaches `output` to port `port` (0 is LPT1); null detaches. Ports outside 0-2 are ignored.
  void attach(int port, PrinterOutput* output);
  PrinterOutput* output(int port) const;

  // The port's status byte as INT 17h AH=02h reports it.
  std::uint8_t status(int port) const;
  // Sends one byte to the port (INT 17h AH=00h); the status after it.
  std::uint8_t print(int port, std::uint8_t byte);

  // INT 17h: AH=00h prints AL, 01h initialises the printer, 02h reads the status, each on the
  // port in DX, with the status in AH. A port beyond LPT3, or another function, leaves the
  // registers as they were.
  void int17(Registers& registers);

 private:
  Board& board_;
  std::array<PrinterOutput*, port_count> outputs_{};
};

}  // namespace doslayer::pc
