#include "pc/bios/printer.hpp"

#include "pc/core/bios_data_area.hpp"
#include "pc/core/board.hpp"

namespace doslayer::pc {

namespace bda = bios_data_area;

Printer::Printer(Board& board) : board_(board) {
  for (int port = 0; port < port_count; ++port) {
    const auto index = static_cast<std::uint16_t>(port);
    board_.write_word(bda::segment, static_cast<std::uint16_t>(bda::printer_ports + 2 * index),
                      base_ports[static_cast<std::size_t>(port)]);
    board_.write_byte(bda::segment, static_cast<std::uint16_t>(bda::printer_time_outs + index),
                      0x14);
  }
  const std::uint16_t equipment = board_.read_word(bda::segment, bda::equipment_word);
  board_.write_word(bda::segment, bda::equipment_word,
                    static_cast<std::uint16_t>((equipment & 0x3FFF) | (port_count << 14)));
}

void Printer::attach(int port, PrinterOutput* output) {
  if (port < 0 || port >= port_count) return;
  outputs_[static_cast<std::size_t>(port)] = output;
}

PrinterOutput* Printer::output(int port) const {
  if (port < 0 || port >= port_count) return nullptr;
  return outputs_[static_cast<std::size_t>(port)];
}

std::uint8_t Printer::status(int port) const {
  return output(port) != nullptr ? printer_status::ready : printer_status::absent;
}

std::uint8_t Printer::print(int port, std::uint8_t byte) {
  PrinterOutput* target = output(port);
  if (target == nullptr) return printer_status::absent | printer_status::time_out;
  if (!target->print(byte)) return printer_status::ready | printer_status::io_error;
  return printer_status::ready;
}

void Printer::int17(Registers& registers) {
  const int port = registers.dx;
  if (port >= port_count) return;
  switch (registers.ah()) {
    case 0x00:
      registers.set_ah(print(port, registers.al()));
      break;
    case 0x01:
      if (PrinterOutput* target = output(port)) target->initialise();
      registers.set_ah(status(port));
      break;
    case 0x02:
      registers.set_ah(status(port));
      break;
    default:
      break;
  }
}

}  // namespace doslayer::pc
