// The host language's date and time functions on the DOS clock: DATE, TIME, SECONDS, DTOC and
// CTOD under the date-format, century and epoch settings, DOW, CDOW, CMONTH, DAY, MONTH, YEAR
// (docs/runtime.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.hpp"

namespace doslayer {

// How dates are written and read: the format ("mm/dd/yy": d, m and y mark the fields, any
// other character is written as it is), and the epoch, the first year that a two-digit year
// can mean.
struct DateSettings {
  std::string format = "mm/dd/yy";
  int epoch = 1900;

  // The date as the format writes it; the format with its fields blanked for the empty date.
  std::string text_of(std::int32_t day_number) const;
  // The date a text gives under the format: the digit runs of the text are the fields in the
  // format's order; a two-digit (or shorter) year falls in the hundred years from the epoch.
  // The empty date for a blank text or one that is no calendar date.
  std::int32_t date_of(std::string_view text) const;
  bool century() const;
  // Writes the format's year with four digits (on) or two.
  void set_century(bool on);
};

// The format of a date-format name (AMERICAN, ANSI, BRITISH, FRENCH, GERMAN, ITALIAN, JAPAN,
// USA, any case) with a two-digit year; none for another name.
std::optional<std::string> named_date_format(std::string_view name);

std::shared_ptr<DateSettings> register_runtime_date_functions(host::Host& host);

}  // namespace doslayer
