#include "runtime/dates.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "host/function_table.hpp"
#include "runtime/arguments.hpp"

namespace doslayer {

namespace {

using host::Host;
using host::Value;
using pc::Registers;

constexpr std::array<const char*, 7> day_names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> month_names{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The day number of a date argument, 0 for the empty date or anything that is not a date.
std::int32_t day_of(std::span<const Value> arguments) {
  const Value* value = host_arguments::argument(arguments, 1);
  return value != nullptr && value->kind() == host::ValueKind::date ? value->day_number() : 0;
}

bool is_date_argument(std::span<const Value> arguments) {
  const Value* value = host_arguments::argument(arguments, 1);
  return value != nullptr && value->kind() == host::ValueKind::date;
}

Registers dos_time(Host& host) {
  Registers registers;
  registers.set_ah(0x2C);
  return host_arguments::call_dos(host, registers);
}

// Sunday is 1: the Julian day number 0 fell on a Monday.
int day_of_week(std::int32_t day_number) {
  return static_cast<int>(((day_number + 1) % 7 + 7) % 7) + 1;
}

// Whether two of the format's fields follow each other with no separator between them.
bool fields_touch(std::string_view format) {
  const auto field_at = [&](std::size_t at) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(format[at])));
    return lower == 'd' || lower == 'm' || lower == 'y' ? lower : '\0';
  };
  for (std::size_t at = 1; at < format.size(); ++at) {
    if (field_at(at - 1) != '\0' && field_at(at) != '\0' && field_at(at - 1) != field_at(at)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> named_date_format(std::string_view name) {
  struct Named {
    const char* name;
    const char* format;
  };
  constexpr std::array<Named, 8> formats{{{"AMERICAN", "mm/dd/yy"},
                                          {"ANSI", "yy.mm.dd"},
                                          {"BRITISH", "dd/mm/yy"},
                                          {"FRENCH", "dd/mm/yy"},
                                          {"GERMAN", "dd.mm.yy"},
                                          {"ITALIAN", "dd-mm-yy"},
                                          {"JAPAN", "yy/mm/dd"},
                                          {"USA", "mm-dd-yy"}}};
  const std::string wanted = upper(name);
  for (const Named& named : formats) {
    if (wanted == named.name) return std::string(named.format);
  }
  return std::nullopt;
}

std::string DateSettings::text_of(std::int32_t day_number) const {
  std::string text = format;
  if (day_number == 0) {
    for (char& c : text) {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == 'd' || lower == 'm' || lower == 'y') c = ' ';
    }
    return text;
  }
  const host::CalendarDate date = host::calendar_date(day_number);
  // Each run of a field's letter takes the last digits of its value, as many as the run is long.
  for (std::size_t start = 0; start < text.size();) {
    const char field = static_cast<char>(std::tolower(static_cast<unsigned char>(format[start])));
    std::size_t end = start + 1;
    while (end < text.size() && std::tolower(static_cast<unsigned char>(format[end])) == field) {
      ++end;
    }
    if (field == 'd' || field == 'm' || field == 'y') {
      int rest = field == 'd' ? date.day : field == 'm' ? date.month : date.year;
      for (std::size_t digit = end; digit-- > start;) {
        text[digit] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      }
    }
    start = end;
  }
  return text;
}

std::int32_t DateSettings::date_of(std::string_view text) const {
  // The order of the fields in the format.
  std::vector<char> order;
  for (const char c : format) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((lower == 'd' || lower == 'm' || lower == 'y') &&
        (order.empty() || order.back() != lower)) {
      order.push_back(lower);
    }
  }
  std::vector<std::pair<int, int>> numbers;  // value, digits
  const bool by_position = fields_touch(format);
  if (by_position) {
    // Fields that follow each other with nothing between them ("yyyymmdd") cannot be told
    // apart by runs of digits: each is read from the columns its letters take in the format.
    if (order.size() != 3) return 0;
    for (const char field : order) {
      int value = 0;
      int digits = 0;
      for (std::size_t at = 0; at < format.size(); ++at) {
        if (std::tolower(static_cast<unsigned char>(format[at])) != field) continue;
        const char c = at < text.size() ? text[at] : ' ';
        if (c == ' ' && digits == 0) continue;  // a leading blank
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return 0;
        value = value * 10 + (c - '0');
        ++digits;
      }
      if (digits == 0) return 0;
      numbers.emplace_back(value, digits);
    }
  }
  for (std::size_t at = 0; !by_position && at < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[at])) == 0) {
      ++at;
      continue;
    }
    int value = 0;
    int digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
      if (digits < 9) value = value * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    numbers.emplace_back(value, digits);
  }
  if (numbers.size() < order.size() || order.size() != 3) return 0;
  int day = 0;
  int month = 0;
  int year = 0;
  int year_digits = 0;
  for (std::size_t index = 0; index < order.size(); ++index) {
    const auto [value, digits] = numbers[index];
    if (order[index] == 'd') day = value;
    if (order[index] == 'm') month = value;
    if (order[index] == 'y') {
      year = value;
      year_digits = digits;
    }
  }
  if (year_digits <= 2) {
    const int century = epoch / 100 * 100;
    year += century;
    if (year < epoch) year += 100;
  }
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const std::int32_t candidate = host::julian_day_number(year, month, day);
  const host::CalendarDate back = host::calendar_date(candidate);
  if (back.year != year || back.month != month || back.day != day) return 0;
  return candidate;
}

bool DateSettings::century() const {
  return std::count_if(format.begin(), format.end(), [](char c) { return c == 'y' || c == 'Y'; }) >=
         4;
}

void DateSettings::set_century(bool on) {
  const std::size_t first = format.find_first_of("yY");
  if (first == std::string::npos) return;
  std::size_t last = first;
  while (last + 1 < format.size() && (format[last + 1] == 'y' || format[last + 1] == 'Y')) ++last;
  format.replace(first, last - first + 1, on ? "yyyy" : "yy");
}

namespace {

// DATE(): today's date from the DOS clock (INT 21h AH=2Ah).
Value today(DateSettings& /*settings*/, Host& host, std::span<const Value> /*arguments*/) {
  Registers registers;
  registers.set_ah(0x2A);
  registers = host_arguments::call_dos(host, registers);
  return Value::date(host::julian_day_number(registers.cx, registers.dh(), registers.dl()));
}

// TIME(): the DOS time as "hh:mm:ss".
Value time_text(DateSettings& /*settings*/, Host& host, std::span<const Value> /*arguments*/) {
  const Registers registers = dos_time(host);
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02u:%02u:%02u", registers.ch(), registers.cl(),
                registers.dh());
  return Value::string(text.data());
}

// SECONDS(): the seconds since midnight of the DOS time, hundredths included.
Value seconds(DateSettings& /*settings*/, Host& host, std::span<const Value> /*arguments*/) {
  const Registers registers = dos_time(host);
  const int hundredths =
      ((registers.ch() * 60 + registers.cl()) * 60 + registers.dh()) * 100 + registers.dl();
  return Value::real(hundredths / 100.0);
}

// SETDATEFORMAT([name or format]): a name (AMERICAN, ANSI, BRITISH, FRENCH, GERMAN, ITALIAN,
// JAPAN, USA) takes its format with the year as the century setting writes it; another text
// with a day, a month and a year field is taken as the format itself. Anything else changes
// nothing.
Value set_date_format(DateSettings& settings, Host& /*host*/, std::span<const Value> arguments) {
  Value before = Value::string(settings.format);
  if (const auto text = host_arguments::string_of(arguments, 1)) {
    if (const auto format = named_date_format(*text)) {
      const bool century = settings.century();
      settings.format = *format;
      settings.set_century(century);
    } else {
      std::string lower = *text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.find('d') != std::string::npos && lower.find('m') != std::string::npos &&
          lower.find('y') != std::string::npos) {
        settings.format = lower;
      }
    }
  }
  return before;
}

// SETCENTURY([on]): a logical turns four-digit years on or off.
Value set_century(DateSettings& settings, Host& /*host*/, std::span<const Value> arguments) {
  const bool before = settings.century();
  const Value* value = host_arguments::argument(arguments, 1);
  if (value != nullptr && value->kind() == host::ValueKind::logical) {
    settings.set_century(value->logical_value());
  }
  return Value::logical(before);
}

// SETEPOCH([year]): a year from 100 to 9899 becomes the epoch.
Value set_epoch(DateSettings& settings, Host& /*host*/, std::span<const Value> arguments) {
  const int before = settings.epoch;
  const std::int32_t year = host_arguments::number_of(arguments, 1, -1);
  if (year >= 100 && year <= 9899) settings.epoch = year;
  return Value::integer(before);
}

// DTOC(date): "  /  /  " style for the empty date; "" for a value that is not a date.
Value date_to_text(DateSettings& settings, Host& /*host*/, std::span<const Value> arguments) {
  if (!is_date_argument(arguments)) return Value::string("");
  return Value::string(settings.text_of(day_of(arguments)));
}

Value text_to_date(DateSettings& settings, Host& /*host*/, std::span<const Value> arguments) {
  return Value::date(settings.date_of(host_arguments::string_of(arguments, 1).value_or("")));
}

Value week_day(DateSettings& /*settings*/, Host& /*host*/, std::span<const Value> arguments) {
  const std::int32_t day = day_of(arguments);
  return Value::integer(day == 0 ? 0 : day_of_week(day));
}

Value day_name(DateSettings& /*settings*/, Host& /*host*/, std::span<const Value> arguments) {
  const std::int32_t day = day_of(arguments);
  return Value::string(day == 0 ? "" : day_names[static_cast<std::size_t>(day_of_week(day) - 1)]);
}

Value month_name(DateSettings& /*settings*/, Host& /*host*/, std::span<const Value> arguments) {
  const std::int32_t day = day_of(arguments);
  if (day == 0) return Value::string("");
  return Value::string(month_names[static_cast<std::size_t>(host::calendar_date(day).month - 1)]);
}

// DAY, MONTH, YEAR(date): one of the date's numbers; 0 for the empty date.
template <int host::CalendarDate::*field>
Value date_part(DateSettings& /*settings*/, Host& /*host*/, std::span<const Value> arguments) {
  const std::int32_t day = day_of(arguments);
  return Value::integer(day == 0 ? 0 : host::calendar_date(day).*field);
}

constexpr auto date_functions = std::to_array<host::FunctionEntry<DateSettings>>({
    {"DATE", &today, "none", "date: today's, from the DOS clock"},
    {"TIME", &time_text, "none", "character: the DOS time as hh:mm:ss"},
    {"SECONDS", &seconds, "none", "numeric: the seconds since midnight, with hundredths"},
    {"SETDATEFORMAT", &set_date_format, "[format name or format]",
     "character: the date format before the call"},
    {"SETCENTURY", &set_century, "[on]", "logical: years had four digits before the call"},
    {"SETEPOCH", &set_epoch, "[year]", "numeric: the epoch before the call"},
    {"DTOC", &date_to_text, "date", "character: the date as the date format writes it"},
    {"CTOD", &text_to_date, "text", "date: the text's date under the date format, or empty"},
    {"DOW", &week_day, "date", "numeric: 1 (Sunday) to 7 (Saturday), 0 for the empty date"},
    {"CDOW", &day_name, "date", "character: the day's name, \"\" for the empty date"},
    {"CMONTH", &month_name, "date", "character: the month's name, \"\" for the empty date"},
    {"DAY", &date_part<&host::CalendarDate::day>, "date",
     "numeric: the day of the month, 0 for the empty date"},
    {"MONTH", &date_part<&host::CalendarDate::month>, "date",
     "numeric: the month, 0 for the empty date"},
    {"YEAR", &date_part<&host::CalendarDate::year>, "date",
     "numeric: the year, 0 for the empty date"},
});

}  // namespace

std::shared_ptr<DateSettings> register_runtime_date_functions(Host& host) {
  auto settings = std::make_shared<DateSettings>();
  host::register_functions(host, settings, date_functions);
  return settings;
}

}  // namespace doslayer
