// File services and locking over open DOS handles and file names: F_EOF, F_SETDATE, F_SETTIME
// and DOSLOCK.
#pragma once

#include <cstdint>

#include "layer/dos_files/context.hpp"

namespace doslayer::dos_files {

// The two-character field arithmetic of the date and time texts: v = 256a + b - 3030h in 16
// bits, then the low byte of v + 10 x its high byte, in 8 bits. Two decimal digits give their
// number; other characters are not tested.
std::uint8_t text_field(std::uint8_t first, std::uint8_t second);

// The packed date of a MM/DD/YY text (at least eight bytes), with the year rule: 80-99 give
// 1980-1999, 00-79 give year fields 0-79 (1980-2059). Fields are added, not masked.
std::uint16_t packed_date_of(const char* text);
// The packed time of a HH:MM:SS text (at least eight bytes).
std::uint16_t packed_time_of(const char* text);

void F_EOF(Context& context);
void F_SETDATE(Context& context);
void F_SETTIME(Context& context);
void DOSLOCK(Context& context);

}  // namespace doslayer::dos_files
