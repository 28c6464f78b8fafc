// Display adapter profiles of the emulated PC and the facts about each that the BIOS reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace doslayer::pc {

enum class AdapterProfile : std::uint8_t {
  mda,       // monochrome display adapter: mode 7 only, 4 KiB at B000:0000
  cga,       // colour graphics adapter: modes 0-6, 16 KiB at B800:0000
  ega,       // enhanced graphics adapter with a colour monitor
  vga,       // VGA with a colour monitor
  vga_mono,  // VGA with a monochrome monitor
  mcga,      // multi-colour graphics array: no mode 7, 25 rows only
};

std::string_view adapter_name(AdapterProfile profile);
std::optional<AdapterProfile> adapter_from_name(std::string_view name);
std::span<const AdapterProfile> all_adapters();

// True when the adapter's BIOS can set the text mode (0-3 or 7).
bool adapter_offers_text_mode(AdapterProfile profile, std::uint8_t mode);

// The text row counts the adapter offers through font loads; 25 is always first.
std::span<const std::uint8_t> adapter_row_choices(AdapterProfile profile);

// The default text mode of a machine with this adapter: 7 for monochrome displays, else 3.
std::uint8_t adapter_default_mode(AdapterProfile profile);

}  // namespace doslayer::pc
