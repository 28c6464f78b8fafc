/*
 * Answers INT 21h by switching on AH and working in place on the caller's registers, which carry
 * both the arguments and the results. The date and time functions pass through to the machine's
 * clock, so no time is kept here. The two terminate functions leave by exception, so int21 does
 * not return to its caller for them.
 */
#include "platform/dos_kernel.hpp"

#include "platform/clock.hpp"
#include "platform/machine.hpp"
#include "platform/program_termination.hpp"

namespace doslayer::platform {

DosKernel::DosKernel(Machine& machine) : machine_(machine) {}

void DosKernel::set_version(std::uint8_t major, std::uint8_t minor) {
  major_version_ = major;
  minor_version_ = minor;
}

void DosKernel::int21(Registers& registers) {
  Clock& clock = machine_.clock();
  switch (registers.ah()) {
    case 0x00:
      throw ProgramTermination(0);  // terminate program
    case 0x4C:
      throw ProgramTermination(registers.al());  // terminate with the return code in AL
    case 0x2A: {
      const DosDate date = clock.date();
      // The year goes out whole, not as an offset: 1995 gives CX = 07CBh.
      registers.cx = static_cast<std::uint16_t>(date.year);
      registers.set_dh(static_cast<std::uint8_t>(date.month));
      registers.set_dl(static_cast<std::uint8_t>(date.day));
      registers.set_al(static_cast<std::uint8_t>(clock.day_of_week()));
      break;
    }
    case 0x2B:
      // The result is in AL alone; the carry flag stays as the caller left it.
      registers.set_al(clock.set_date({registers.cx, registers.dh(), registers.dl()}) ? 0x00
                                                                                      : 0xFF);
      break;
    case 0x2C: {
      const TimeOfDay time = clock.time();
      registers.set_ch(static_cast<std::uint8_t>(time.hour));
      registers.set_cl(static_cast<std::uint8_t>(time.minute));
      registers.set_dh(static_cast<std::uint8_t>(time.second));
      registers.set_dl(static_cast<std::uint8_t>(time.hundredths));
      break;
    }
    case 0x2D:
      registers.set_al(
          clock.set_time({registers.ch(), registers.cl(), registers.dh(), registers.dl()}) ? 0x00
                                                                                           : 0xFF);
      break;
    case 0x30:
      // AL = major, AH = minor; BH = OEM number, BL:CX = serial number (none).
      registers.set_al(major_version_);
      // AH held the function number, but the switch has already read it. Version 5.0 gives AX =
      // 0005h.
      registers.set_ah(minor_version_);
      registers.bx = 0xFF00;
      registers.cx = 0x0000;
      break;
    default:
      registers.ax = 0x0001;
      registers.set_flag(Flag::carry, true);
      break;
  }
}

}  // namespace doslayer::platform
