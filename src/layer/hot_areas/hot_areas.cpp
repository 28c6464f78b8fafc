#include "layer/hot_areas/hot_areas.hpp"

#include <algorithm>
#include <array>

#include "layer/hot_areas/context.hpp"
#include "layer/mouse/mouse.hpp"
#include "layer/video/cells.hpp"
#include "pc/bios/mouse_driver.hpp"
#include "pc/core/little_endian.hpp"
#include "pc/core/registers.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::hot_areas {

namespace {

constexpr std::uint8_t mouse_interrupt = 0x33;
constexpr int entry_bytes = static_cast<int>(hot_area_layout::bytes);
constexpr int header_bytes = static_cast<int>(saved_table_layout::header_bytes);

HotAreaTable& table_of(Context& context) {
  return context.state;
}

std::uint8_t low_byte_of(std::int16_t value) {
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xFF);
}

// A headless machine with nothing scheduled cannot change the mouse any more. The last change
// may still have landed during the polls that made the caller wait, so `still_waiting` polls
// once more before the program is called stalled.
template <class Condition>
void check_for_stall(Context& context, Condition still_waiting) {
  const pc::Machine& machine = context.machine;
  if (machine.live() || machine.pending_events() != 0) return;
  if (still_waiting()) throw MouseWaitStall();
}

}  // namespace

HotArea hot_area_entry(const HotAreaTable& table, int index) {
  return load_hot_area(table.entries + static_cast<std::ptrdiff_t>(index) * entry_bytes);
}

std::uint16_t hot_area_hit(Context& context, std::uint8_t button, std::uint8_t top,
                           std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  pc::Registers registers;
  registers.ax = static_cast<std::uint16_t>(pc::MouseFunction::position_and_buttons);
  context.machine.interrupt(mouse_interrupt, registers);
  if (button != 0 && button != pc::low_byte(registers.bx)) return 0;
  const auto column = static_cast<std::uint16_t>(registers.cx >> 3);
  if (column < left || column > right) return 0;
  const auto row = static_cast<std::uint16_t>(registers.dx >> 3);
  if (row < top || row > bottom) return 0;
  return 1;
}

std::uint16_t hot_area_reserve(Context& context, std::uint16_t further) {
  HotAreaTable& table = table_of(context);
  if (table.count + further <= table.capacity) return 1;
  const int capacity = table.capacity + further;
  if (capacity > max_hot_areas) return 0;  // the block's 16-bit size would wrap
  auto* block = static_cast<std::uint8_t*>(
      context.host.host_alloc(static_cast<std::uint16_t>(capacity * entry_bytes)));
  if (block == nullptr) return 0;
  if (table.entries != nullptr) {
    std::copy_n(table.entries, table.count * entry_bytes, block);
    context.host.host_free(table.entries);
  }
  table.entries = block;
  table.capacity = static_cast<std::int16_t>(capacity);
  return 1;
}

std::uint16_t hot_area_append(Context& context, const HotArea& area) {
  HotAreaTable& table = table_of(context);
  if (table.auto_grow != 0) hot_area_reserve(context, 1);
  if (table.capacity <= table.count) return 0;
  store_hot_area(table.entries + static_cast<std::ptrdiff_t>(table.count) * entry_bytes, area);
  ++table.count;
  if (table.count > table.high_water_mark) ++table.high_water_mark;
  return 1;
}

std::int32_t mouse_event_poll(Context& context) {
  if (mouse::mouse_present(context.mouse) == 0) return 0;
  const HotAreaTable& table = table_of(context);
  const int count = table.count;
  std::uint16_t remembered = mouse::mouse_button_state(context.mouse);
  int index = count;
  while (index != 0) {
    --index;
    if (mouse::mouse_button_state(context.mouse) != remembered) {
      remembered = mouse::mouse_button_state(context.mouse);
      index = count - 1;
    }
    const HotArea area = hot_area_entry(table, index);
    if (hot_area_hit(context, area.button, area.top, area.left, area.bottom, area.right) != 0) {
      const std::uint8_t row = pc::low_byte(mouse::mouse_text_row(context.mouse));
      const std::uint8_t column = pc::low_byte(mouse::mouse_text_column(context.mouse));
      const std::uint32_t event =
          (static_cast<std::uint32_t>(static_cast<std::uint16_t>(area.message_code)) << 16) |
          (static_cast<std::uint32_t>(row) << 8) | column;
      return static_cast<std::int32_t>(event);
    }
  }
  return 0;
}

std::int16_t hot_area_next_code(Context& context, std::int16_t proposed) {
  const HotAreaTable& table = table_of(context);
  std::int16_t highest = proposed;
  for (int index = 0; index < table.count; ++index) {
    highest = std::max(highest, hot_area_entry(table, index).message_code);
  }
  if (highest != proposed) return static_cast<std::int16_t>(highest + 1);
  return proposed >= 1 ? proposed : std::int16_t{1};
}

std::uint16_t hot_area_track(Context& context, const HotAreaTrack& track) {
  const auto inside = [&] {
    return hot_area_hit(context, pc::low_byte(track.button), track.top, track.left, track.bottom,
                        track.right) != 0;
  };
  const auto held = [&] { return mouse::mouse_buttons_held(context.mouse, track.button) != 0; };
  const auto paint = [&](std::uint8_t attribute) {
    if (attribute != 0) {
      video::scr_set_attr_rect(context.video, track.top, track.left, track.bottom, track.right,
                               attribute);
    }
  };

  if (!inside()) return 0;
  if (held()) {
    do {
      if (inside()) {
        paint(track.pressed_attribute);
        context.machine.wait_begins();
        while (inside()) check_for_stall(context, inside);
      } else {
        paint(track.normal_attribute);
        if (!inside()) {
          const auto away = [&] { return held() && !inside(); };
          context.machine.wait_begins();
          while (away()) check_for_stall(context, away);
        }
      }
    } while (held());
  }
  paint(track.normal_attribute);
  return hot_area_hit(context, 0, track.top, track.left, track.bottom, track.right);
}

void MT_SET(Context& context) {
  host::HostInterface& host = context.host;
  const HotArea area{host.host_param_int(1),
                     low_byte_of(host.host_param_int(2)),
                     low_byte_of(host.host_param_int(3)),
                     low_byte_of(host.host_param_int(4)),
                     low_byte_of(host.host_param_int(5)),
                     low_byte_of(host.host_param_int(6))};
  host.host_return_logical(static_cast<std::int16_t>(hot_area_append(context, area)));
}

void ME_EVENT(Context& context) {
  context.host.host_return_long(mouse_event_poll(context));
}

void ME_MESSAGE(Context& context) {
  const auto event = static_cast<std::uint32_t>(context.host.host_param_long(1));
  context.host.host_return_int(static_cast<std::int16_t>(event >> 16));
}

void MT_NEXTMSG(Context& context) {
  const std::int16_t proposed =
      context.host.host_param_count() == 1 ? context.host.host_param_int(1) : std::int16_t{0};
  context.host.host_return_int(hot_area_next_code(context, proposed));
}

void MT_INAREAD(Context& context) {
  host::HostInterface& host = context.host;
  const HotAreaTrack track{static_cast<std::uint16_t>(host.host_param_int(1)),
                           low_byte_of(host.host_param_int(2)),
                           low_byte_of(host.host_param_int(3)),
                           low_byte_of(host.host_param_int(4)),
                           low_byte_of(host.host_param_int(5)),
                           low_byte_of(host.host_param_int(6)),
                           low_byte_of(host.host_param_int(7))};
  host.host_return_logical(static_cast<std::int16_t>(hot_area_track(context, track)));
}

void MT_SAVE(Context& context) {
  static constexpr char empty[] = "";
  host::HostInterface& host = context.host;
  const HotAreaTable& table = table_of(context);
  const int bytes = (table.count + 1) * entry_bytes;
  // A full table of max_hot_areas entries does not fit a 16-bit string with its header.
  auto* block = bytes <= 0xFFFF
                    ? static_cast<std::uint8_t*>(host.host_alloc(static_cast<std::uint16_t>(bytes)))
                    : nullptr;
  if (block == nullptr) {
    host.host_release_locks();
    host.host_return_bytes(empty, 0);
    return;
  }
  namespace at = saved_table_layout;
  pc::store_le16(block + at::count, static_cast<std::uint16_t>(table.count));
  pc::store_le16(block + at::capacity, static_cast<std::uint16_t>(table.capacity));
  pc::store_le16(block + at::high_water_mark, static_cast<std::uint16_t>(table.high_water_mark));
  block[at::auto_grow] = table.auto_grow;
  if (table.count > 0) std::copy_n(table.entries, table.count * entry_bytes, block + header_bytes);
  host.host_release_locks();
  host.host_return_bytes(reinterpret_cast<const char*>(block), static_cast<std::uint16_t>(bytes));
  host.host_free(block);
}

void MT_RESTORE(Context& context) {
  host::HostInterface& host = context.host;
  HotAreaTable& table = table_of(context);
  if (table.entries != nullptr) host.host_free(table.entries);
  table = HotAreaTable{};

  const auto* saved = reinterpret_cast<const std::uint8_t*>(host.host_param_string(1));
  const int length = host.host_param_length(1);
  if (saved == nullptr || length < header_bytes) {
    host.host_return_logical(0);
    return;
  }
  namespace at = saved_table_layout;
  const auto count = static_cast<std::int16_t>(pc::load_le16(saved + at::count));
  const auto capacity = static_cast<std::int16_t>(pc::load_le16(saved + at::capacity));
  const bool well_formed = capacity >= 0 && capacity <= max_hot_areas && count >= 0 &&
                           count <= capacity && length >= header_bytes + count * entry_bytes;
  if (!well_formed) {
    host.host_return_logical(0);
    return;
  }
  table.high_water_mark = static_cast<std::int16_t>(pc::load_le16(saved + at::high_water_mark));
  table.auto_grow = saved[at::auto_grow];
  if (capacity == 0) {  // nothing to hold: no block is needed
    host.host_return_logical(1);
    return;
  }
  auto* block = static_cast<std::uint8_t*>(
      host.host_alloc(static_cast<std::uint16_t>(capacity * entry_bytes)));
  if (block == nullptr) {  // empty, but with the restored flag and high-water mark
    host.host_return_logical(0);
    return;
  }
  std::copy_n(saved + header_bytes, count * entry_bytes, block);
  table.entries = block;
  table.count = count;
  table.capacity = capacity;
  host.host_return_logical(1);
}

std::span<const Routine<Context>> hot_area_routines() {
  static constexpr std::array<Routine<Context>, 7> entries{{
      {"MT_SET", &MT_SET, "code, button, top, left, bottom, right",
       "logical: the hot area was added (false: the table is full and cannot grow)"},
      {"ME_EVENT", &ME_EVENT, "none",
       "long: code x 65536 + row x 256 + column of the hit area, or 0"},
      {"ME_MESSAGE", &ME_MESSAGE, "mouse event", "int: the event's message code (bits 31 to 16)"},
      {"MT_NEXTMSG", &MT_NEXTMSG, "[proposed code]", "int: a message code"},
      {"MT_INAREAD", &MT_INAREAD, "mask, top, left, bottom, right, normal, pressed",
       "logical: the button was released with the pointer inside the rectangle"},
      {"MT_SAVE", &MT_SAVE, "none", "character: the saved hot-area table, or empty"},
      {"MT_RESTORE", &MT_RESTORE, "saved table", "logical: the table was rebuilt from the string"},
  }};
  return entries;
}

}  // namespace doslayer::hot_areas
