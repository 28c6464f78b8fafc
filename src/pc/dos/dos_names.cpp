#include "pc/dos/dos_names.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace doslayer::pc {

namespace {

char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Characters DOS accepts in a name besides letters and digits.
bool valid_name_character(char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool valid_part(std::string_view part, std::size_t limit, bool wildcards) {
  if (part.size() > limit) return false;
  return std::all_of(part.begin(), part.end(), [wildcards](char c) {
    return valid_name_character(c) || (wildcards && (c == '?' || c == '*'));
  });
}

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The valid name characters of `part`, upper-cased, at most `limit` of them.
std::string kept_characters(std::string_view part, std::size_t limit) {
  std::string out;
  for (const char raw : part) {
    const char c = upper_ascii(raw);
    if (valid_name_character(c) && out.size() < limit) out.push_back(c);
  }
  return out;
}

}  // namespace

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

std::optional<DosDevice> dos_device_name(std::string_view name) {
  const std::string base = upper_ascii(name.substr(0, name.find('.')));
  if (base == "CON") return DosDevice::console;
  if (base == "NUL") return DosDevice::null;
  if (base == "PRN" || base == "LPT1") return DosDevice::printer;
  if (base == "LPT2") return DosDevice::printer_2;
  if (base == "LPT3") return DosDevice::printer_3;
  if (base == "AUX" || base == "COM1" || base == "COM2" || base == "COM3" || base == "COM4") {
    return DosDevice::auxiliary;
  }
  if (base == "CLOCK$") return DosDevice::clock;
  return std::nullopt;
}

int printer_port_of(DosDevice device) {
  switch (device) {
    case DosDevice::printer:
      return 0;
    case DosDevice::printer_2:
      return 1;
    case DosDevice::printer_3:
      return 2;
    default:
      return -1;
  }
}

bool valid_dos_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || !valid_part(base, 8, false)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && valid_part(extension, 3, false);
}

std::optional<std::string> dos_component(std::string_view text, bool wildcards) {
  const bool trailing_dot = text.size() > 1 && text.back() == '.';
  if (trailing_dot) text.remove_suffix(1);
  const std::size_t dot = text.find('.');
  const std::string base = upper_ascii(without_trailing_blanks(text.substr(0, dot)));
  if (base.empty() || !valid_part(base, 8, wildcards)) return std::nullopt;
  if (dot == std::string_view::npos) return base;
  const std::string extension = upper_ascii(without_trailing_blanks(text.substr(dot + 1)));
  if (!valid_part(extension, 3, wildcards)) return std::nullopt;
  if (extension.empty()) {
    if (trailing_dot && text.back() == '.') return std::nullopt;  // "NAME..": one dot too many
    return base;                                                  // "NAME. ": padding
  }
  return base + "." + extension;
}

std::vector<std::string> AliasBook::name(const std::vector<std::string>& host_names) {
  std::vector<std::string> dos_names(host_names.size());
  std::unordered_set<std::string> taken;
  taken.reserve(host_names.size());
  fill(
      host_names, dos_names,
      [&taken](const std::string& name) { return taken.insert(name).second; }, true);
  for (auto& [host_name, given] : given_) given.present = false;
  keep(host_names, dos_names, host_names.size());
  return dos_names;
}

std::vector<std::string> AliasBook::add(const std::vector<std::string>& added,
                                        const std::function<bool(std::string_view)>& in_use,
                                        std::size_t entries) {
  std::vector<std::string> dos_names(added.size());
  std::unordered_set<std::string> taken;
  fill(
      added, dos_names,
      [&](const std::string& name) { return !in_use(name) && taken.insert(name).second; }, false);
  keep(added, dos_names, entries);
  return dos_names;
}

void AliasBook::remove(const std::string& host_name) {
  const auto found = given_.find(host_name);
  if (found != given_.end()) found->second.present = false;
}

void AliasBook::fill(const std::vector<std::string>& host_names,
                     std::vector<std::string>& dos_names,
                     const std::function<bool(const std::string&)>& take, bool kept_first) {
  const std::size_t count = host_names.size();
  // First the names the folder showed last time, then names that come back, so that an entry
  // seen throughout never loses its name to one that reappears.
  for (const bool present : {true, false}) {
    if (present && !kept_first) continue;
    for (std::size_t i = 0; i < count; ++i) {
      if (!dos_names[i].empty()) continue;
      const auto found = given_.find(host_names[i]);
      if (found == given_.end() || (kept_first && found->second.present != present)) continue;
      if (take(found->second.dos_name)) dos_names[i] = found->second.dos_name;
    }
  }
  // New host names that are valid DOS names keep them, so that an alias never takes a name a
  // host file has of its own.
  for (std::size_t i = 0; i < count; ++i) {
    if (!dos_names[i].empty()) continue;
    std::string upper = upper_ascii(host_names[i]);
    if (valid_dos_name(upper) && !dos_device_name(upper) && take(upper)) {
      dos_names[i] = std::move(upper);
    }
  }
  // Everything else gets an alias.
  for (std::size_t i = 0; i < count; ++i) {
    if (!dos_names[i].empty()) continue;
    const std::string_view name = host_names[i];
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    std::string base = kept_characters(has_extension ? name.substr(0, dot) : name, 6);
    const std::string extension =
        has_extension ? kept_characters(name.substr(dot + 1), 3) : std::string();
    if (base.empty()) base = "_";
    std::string key = base;
    key += '.';
    key += extension;
    unsigned& number = next_number_[key];
    if (number == 0) number = 1;
    for (;; ++number) {
      const std::string tail = "~" + std::to_string(number);
      std::string candidate = base.substr(0, std::min(base.size(), 8 - tail.size())) + tail;
      if (!extension.empty()) candidate += "." + extension;
      if (!dos_device_name(candidate) && take(candidate)) {
        dos_names[i] = std::move(candidate);
        ++number;
        break;
      }
    }
  }
}

void AliasBook::keep(const std::vector<std::string>& host_names,
                     const std::vector<std::string>& dos_names, std::size_t entries) {
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    Given& given = given_[host_names[i]];
    given.dos_name = dos_names[i];
    given.present = true;
  }
  // Names of entries long gone are forgotten once they far outnumber the folder's own, so that
  // a folder with much coming and going does not hold memory without bound.
  if (given_.size() > 2 * entries + 4096) {
    std::erase_if(given_, [](const auto& entry) { return !entry.second.present; });
  }
}

std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&host_names](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order) sorted.push_back(host_names[i]);
  AliasBook book;
  std::vector<std::string> named = book.name(sorted);
  std::vector<std::string> dos_names(host_names.size());
  for (std::size_t k = 0; k < order.size(); ++k) dos_names[order[k]] = std::move(named[k]);
  return dos_names;
}

}  // namespace doslayer::pc
