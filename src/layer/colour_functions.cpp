#include "layer/colour_functions.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace doslayer {

namespace {

using host::Value;

std::vector<std::string> split_setting(std::string_view setting) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = setting.find(',', start);
    std::string_view item = setting.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t first = item.find_first_not_of(' ');
    item = first == std::string_view::npos
               ? std::string_view()
               : item.substr(first, item.find_last_not_of(' ') - first + 1);
    items.emplace_back(item);
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

std::string join_setting(const std::vector<std::string>& items) {
  std::string joined;
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index != 0) joined += ',';
    joined += items[index];
  }
  return joined;
}

// The host's colour setting: its items, and the joined text SETCOLOR() returns, kept ready
// because every colour lookup of the layer asks for it through GET_SETCOL.
struct ColourSetting {
  std::vector<std::string> items = split_setting(default_colour_setting);
  Value text = Value::string(join_setting(items));
};

}  // namespace

void register_colour_functions(host::Host& host) {
  auto setting = std::make_shared<ColourSetting>();

  host.register_function("SETCOLOR", [setting](host::Host&, std::span<const Value> arguments) {
    Value before = setting->text;
    if (!arguments.empty() && arguments[0].kind() == host::ValueKind::character) {
      const std::vector<std::string> items = split_setting(arguments[0].bytes());
      if (items.size() == 1 && items[0].empty()) {
        setting->items = split_setting(default_colour_setting);
      } else {
        for (std::size_t index = 0; index < items.size(); ++index) {
          if (items[index].empty()) continue;
          if (index >= setting->items.size()) setting->items.resize(index + 1);
          setting->items[index] = items[index];
        }
      }
      setting->text = Value::string(join_setting(setting->items));
    }
    return before;
  });

  // __SETCOL is looked up once, here: GET_SETCOL runs on every colour a routine asks for.
  const RoutineEntry& setcol = host.routines().lookup("__SETCOL");
  host.register_function("GET_SETCOL", [&setcol](host::Host& self, std::span<const Value>) {
    const std::array<Value, 1> parameters{self.call_function("SETCOLOR")};
    self.call(setcol, parameters);
    return Value::nil();
  });
}

}  // namespace doslayer
