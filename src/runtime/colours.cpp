#include "runtime/colours.hpp"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/function_table.hpp"
#include "layer/colour/colour.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer {

namespace {

using host::Value;

std::vector<std::string_view> split_setting(std::string_view setting) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = setting.find(',', start);
    std::string_view item = setting.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t first = item.find_first_not_of(' ');
    item = first == std::string_view::npos
               ? std::string_view()
               : item.substr(first, item.find_last_not_of(' ') - first + 1);
    items.push_back(item);
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

constexpr std::array<std::string_view, 8> colour_letters{"N", "B", "G", "BG", "R", "RB", "GR", "W"};

std::string colour_of_attribute(std::uint8_t attribute) {
  std::string text(colour_letters[attribute & 0x07]);
  if ((attribute & 0x08) != 0) text += '+';
  if ((attribute & 0x80) != 0) text += '*';
  text += '/';
  text += colour_letters[(attribute >> 4) & 0x07];
  return text;
}

}  // namespace

std::string canonical_colour(std::string_view text) {
  const std::string bytes(text.substr(0, text.find('\0')));
  return colour_of_attribute(colour::color_to_attr(bytes.c_str()));
}

ColourSetting::ColourSetting() {
  apply("");
}

void ColourSetting::apply(std::string_view setting) {
  const std::vector<std::string_view> items = split_setting(setting);
  if (items.size() == 1 && items[0].empty()) {
    const std::vector<std::string_view> defaults = split_setting(default_colour_setting);
    for (std::size_t slot = 0; slot < colour_slot_count; ++slot) pairs[slot] = defaults[slot];
    selected = ColourSlot::standard;
  } else {
    for (std::size_t slot = 0; slot < colour_slot_count && slot < items.size(); ++slot) {
      if (!items[slot].empty()) pairs[slot] = canonical_colour(items[slot]);
    }
  }
  std::string joined;
  for (std::size_t slot = 0; slot < colour_slot_count; ++slot) {
    attributes[slot] = colour::color_to_attr(pairs[slot].c_str());
    if (slot != 0) joined += ',';
    joined += pairs[slot];
  }
  text = Value::string(std::move(joined));
}

namespace {

// What the colour functions share: the setting, and what GET_SETCOL looks up once. __SETCOL is
// looked up at registration: GET_SETCOL runs on every colour a routine asks for. So is
// SETCOLOR: while it is the function registered here, nothing replaces it and no observer
// watches, calling it would only give the setting's text, which GET_SETCOL then reads itself.
// Which function a name runs is looked at again whenever it may have changed.
struct ColourRecord {
  ColourSetting setting;
  const RoutineEntry& setcol;
  const colour::ColourState& colours;
  std::uint64_t own_setcolor = 0;
  std::uint64_t function_changes = std::numeric_limits<std::uint64_t>::max();  // not looked yet
  bool own = false;
};

// SETCOLOR([new]): a string is applied (ColourSetting::apply); anything else changes nothing.
Value set_colour(ColourRecord& record, host::Host& /*host*/, std::span<const Value> arguments) {
  Value before = record.setting.text;
  if (!arguments.empty() && arguments[0].kind() == host::ValueKind::character) {
    record.setting.apply(arguments[0].bytes());
  }
  return before;
}

// COLORSELECT(slot): the output functions write in that colour of the setting from now on (0
// standard, 1 enhanced, 2 border, 3 background, 4 unselected); another number, or none, changes
// nothing.
Value colour_select(ColourRecord& record, host::Host& /*host*/, std::span<const Value> arguments) {
  if (!arguments.empty() && arguments[0].is_numeric()) {
    const std::int32_t slot = host::numeric_as_long(arguments[0]);
    if (slot >= 0 && slot < static_cast<std::int32_t>(colour_slot_count)) {
      record.setting.selected = static_cast<ColourSlot>(slot);
    }
  }
  return Value::nil();
}

// GET_SETCOL(): passes SETCOLOR() to __SETCOL. The nested __SETCOL is left out when it could
// change nothing anyone sees: the list holds the setting already, no observer traces calls, the
// setting is not too long to pass, and a routine is running (so the call would neither end an
// outermost host call nor be refused as a call from a scheduled event).
Value get_setcol(ColourRecord& record, host::Host& host, std::span<const Value> /*arguments*/) {
  if (record.function_changes != host.function_changes()) {
    record.function_changes = host.function_changes();
    record.own = !host.has_function_override() &&
                 host.function_registration("SETCOLOR") == record.own_setcolor;
  }
  const bool watched = !host.observers().empty();
  std::optional<Value> called;
  if (!record.own || watched) called = host.call_function("SETCOLOR");
  const Value& setting_text = called ? *called : record.setting.text;
  const bool unchanged = setting_text.kind() == host::ValueKind::character &&
                         setting_text.bytes().size() <= host::max_string_bytes && !watched &&
                         host.call_depth() > 0 && !host.machine().running_events() &&
                         colour::color_list_holds(record.colours, setting_text.bytes());
  if (!unchanged) {
    const std::array<Value, 1> parameters{setting_text};
    host.call(record.setcol, parameters);
  }
  return Value::nil();
}

// As `doslayer routines` lists them (docs/colour.md).
constexpr auto colour_functions = std::to_array<host::FunctionEntry<ColourRecord>>({
    {"SETCOLOR", &set_colour, "[new colour setting]",
     "character: the colour setting before the call"},
    {"COLORSELECT", &colour_select, "colour slot 0-4",
     "NIL; the output functions write in that colour of the setting"},
    {"GET_SETCOL", &get_setcol, "none", "NIL; passes SETCOLOR() to __SETCOL"},
});

}  // namespace

std::shared_ptr<ColourSetting> register_colour_functions(host::Host& host,
                                                         const colour::ColourState& colours) {
  auto record = std::make_shared<ColourRecord>(
      ColourRecord{ColourSetting(), host.routines().lookup("__SETCOL"), colours});
  host::register_functions(host, record, colour_functions);
  record->own_setcolor = host.function_registration("SETCOLOR");
  return {record, &record->setting};
}

}  // namespace doslayer
