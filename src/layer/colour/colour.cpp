#include "layer/colour/colour.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "host/short_compare.hpp"
#include "layer/colour/context.hpp"

namespace doslayer::colour {

namespace {

// The text of each 4-bit value: colour letters, then "+" for the high bit.
constexpr std::array<std::string_view, 16> letter_table{
    "N", "B", "G", "BG", "R", "RB", "GR", "W", "N+", "B+", "G+", "BG+", "R+", "RB+", "GR+", "W+",
};

constexpr std::uint8_t bright = 0x08;
constexpr std::uint8_t blink = 0x80;

// The colour code of a colour letter (upper case), 0 for anything else.
std::uint8_t letter_colour(char letter) {
  switch (letter) {
    case 'W':
      return 7;
    case 'R':
      return 4;
    case 'G':
      return 2;
    case 'B':
      return 1;
    default:
      return 0;
  }
}

char upper(char letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

constexpr std::uint8_t type_character = 1;
constexpr std::uint8_t type_numeric = 2;
constexpr std::int16_t no_new_value = -1;

}  // namespace

std::uint8_t color_to_attr(const char* text) {
  if (text == nullptr) return 0;
  std::uint8_t attribute = 0;
  bool background = false;
  for (const char* at = text; *at != '\0' && *at != ','; ++at) {
    const char letter = upper(*at);
    if (!background) {
      if (letter == '/') {
        background = true;
      } else if (letter == '*') {
        attribute |= blink;
      } else if (letter == '+') {
        attribute |= bright;
      } else {
        attribute |= letter_colour(letter);
      }
    } else {
      attribute |= static_cast<std::uint8_t>(letter_colour(letter) << 4);
    }
  }
  return attribute;
}

const char* attr_to_color(ColourState& colours, std::uint8_t attribute) {
  const std::string_view foreground = letter_table[attribute & 0x0F];
  const std::string_view background = letter_table[attribute >> 4];
  char* out = colours.colour_text.data();
  out = std::copy(foreground.begin(), foreground.end(), out);
  *out++ = '/';
  out = std::copy(background.begin(), background.end(), out);
  *out = '\0';
  return colours.colour_text.data();
}

std::uint8_t color_list_attr(Context& context, std::int16_t n) {
  context.host.host_call_function("GET_SETCOL");
  const std::array<char, color_list_bytes>& list = context.state.color_list;
  std::size_t at = 0;
  for (std::int16_t commas = 1; commas < n; ++at) {
    if (at >= list.size() || list[at] == '\0') return 0;
    if (list[at] == ',') ++commas;
  }
  std::uint8_t attribute = 0;
  unsigned shift = 0;
  for (; at < list.size() && list[at] != '\0' && list[at] != ','; ++at) {
    const char letter = list[at];
    if (letter == '*') {
      attribute |= blink;
    } else if (letter == '+') {
      attribute |= bright;
    } else if (letter == '/') {
      shift = 4;
    } else {
      attribute = static_cast<std::uint8_t>(attribute + (letter_colour(letter) << shift));
    }
  }
  return attribute;
}

std::uint8_t slot_attribute(const Context& context, AttributeSlot slot) {
  return static_cast<std::uint8_t>(context.state.attribute_slots[static_cast<std::size_t>(slot)] &
                                   0xFF);
}

void cua_slot(Context& context, AttributeSlot slot) {
  host::HostInterface& host = context.host;
  std::uint16_t& value = context.state.attribute_slots[static_cast<std::size_t>(slot)];
  const std::uint16_t type = host.host_param_type(1);
  std::int16_t new_value = no_new_value;
  if (type == type_character) {
    new_value = color_to_attr(host.host_param_string(1));
    host.host_return_string(attr_to_color(context.state, static_cast<std::uint8_t>(value)));
  } else {
    if (type == type_numeric) new_value = host.host_param_int(1);
    host.host_return_int(static_cast<std::int16_t>(value));
  }
  if (new_value != no_new_value) value = static_cast<std::uint16_t>(new_value);
}

void COLOR2ATT(Context& context) {
  context.host.host_return_int(color_to_attr(context.host.host_param_string(1)));
}

void STANDARD(Context& context) {
  const std::uint8_t attribute = color_list_attr(context, 1);
  if (context.host.host_param_count() == 1) {
    context.host.host_return_string(attr_to_color(context.state, attribute));
  } else {
    context.host.host_return_int(attribute);
  }
}

namespace {

// How many bytes of a colour list of `length` bytes __SETCOL keeps.
std::size_t kept_color_list_bytes(std::size_t length) {
  return std::min<std::size_t>(length, color_list_bytes - 1);
}

}  // namespace

void SETCOL(Context& context) {
  std::array<char, color_list_bytes>& list = context.state.color_list;
  const char* text = context.host.host_param_string(1);
  const std::size_t length =
      text == nullptr ? 0 : kept_color_list_bytes(context.host.host_param_length(1));
  if (length != 0) std::memcpy(list.data(), text, length);
  list[length] = '\0';
}

bool color_list_holds(const ColourState& colours, std::string_view text) {
  const std::size_t length = kept_color_list_bytes(text.size());
  return colours.color_list[length] == '\0' &&
         host::same_short_bytes({colours.color_list.data(), length}, text.substr(0, length));
}

void CUA_TEXT(Context& context) {
  cua_slot(context, AttributeSlot::text);
}
void CUA_SCROLL(Context& context) {
  cua_slot(context, AttributeSlot::scroll);
}
void CUA_TITLEB(Context& context) {
  cua_slot(context, AttributeSlot::title_bar);
}
void CUA_TITLE(Context& context) {
  cua_slot(context, AttributeSlot::title);
}
void CUA_HILITE(Context& context) {
  cua_slot(context, AttributeSlot::highlight);
}

std::span<const Routine<Context>> colour_routines() {
  static constexpr std::string_view slot_parameters =
      "[new value: colour string or attribute number]";
  static constexpr std::string_view slot_result =
      "the slot's value before the call: character when the parameter is a string, int "
      "otherwise";
  static constexpr std::array<Routine<Context>, 8> entries{{
      {"COLOR2ATT", &COLOR2ATT, "colour string", "int: the attribute"},
      {"STANDARD", &STANDARD, "none or one or more (only their count matters)",
       "colour 1 of the colour list: character with exactly one parameter, int otherwise"},
      {"__SETCOL", &SETCOL, "colour list", "NIL; stores the colour list"},
      {"CUA_TEXT", &CUA_TEXT, slot_parameters, slot_result},
      {"CUA_SCROLL", &CUA_SCROLL, slot_parameters, slot_result},
      {"CUA_TITLEB", &CUA_TITLEB, slot_parameters, slot_result},
      {"CUA_TITLE", &CUA_TITLE, slot_parameters, slot_result},
      {"CUA_HILITE", &CUA_HILITE, slot_parameters, slot_result},
  }};
  return entries;
}

}  // namespace doslayer::colour
