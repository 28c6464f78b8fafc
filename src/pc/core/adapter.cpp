#include "pc/core/adapter.hpp"

#include <array>

namespace doslayer::pc {

namespace {

struct AdapterName {
  AdapterProfile profile;
  std::string_view name;
};

constexpr std::array<AdapterName, 6> adapter_names{{
    {AdapterProfile::mda, "mda"},
    {AdapterProfile::cga, "cga"},
    {AdapterProfile::ega, "ega"},
    {AdapterProfile::vga, "vga"},
    {AdapterProfile::vga_mono, "vga-mono"},
    {AdapterProfile::mcga, "mcga"},
}};

constexpr std::array<AdapterProfile, 6> adapters{AdapterProfile::mda,      AdapterProfile::cga,
                                                 AdapterProfile::ega,      AdapterProfile::vga,
                                                 AdapterProfile::vga_mono, AdapterProfile::mcga};

constexpr std::array<std::uint8_t, 1> rows_25{25};
constexpr std::array<std::uint8_t, 2> rows_ega{25, 43};
constexpr std::array<std::uint8_t, 4> rows_vga{25, 28, 43, 50};

}  // namespace

std::string_view adapter_name(AdapterProfile profile) {
  for (const auto& entry : adapter_names) {
    if (entry.profile == profile) return entry.name;
  }
  return "unknown";
}

std::optional<AdapterProfile> adapter_from_name(std::string_view name) {
  for (const auto& entry : adapter_names) {
    if (entry.name == name) return entry.profile;
  }
  return std::nullopt;
}

std::span<const AdapterProfile> all_adapters() {
  return adapters;
}

bool adapter_offers_text_mode(AdapterProfile profile, std::uint8_t mode) {
  switch (profile) {
    case AdapterProfile::mda:
      return mode == 7;
    case AdapterProfile::cga:
    case AdapterProfile::mcga:
      return mode <= 3;
    case AdapterProfile::ega:
    case AdapterProfile::vga:
    case AdapterProfile::vga_mono:
      return mode <= 3 || mode == 7;
  }
  return false;
}

std::span<const std::uint8_t> adapter_row_choices(AdapterProfile profile) {
  switch (profile) {
    case AdapterProfile::ega:
      return rows_ega;
    case AdapterProfile::vga:
    case AdapterProfile::vga_mono:
      return rows_vga;
    default:
      return rows_25;
  }
}

std::uint8_t adapter_default_mode(AdapterProfile profile) {
  return (profile == AdapterProfile::mda || profile == AdapterProfile::vga_mono) ? 7 : 3;
}

}  // namespace doslayer::pc
