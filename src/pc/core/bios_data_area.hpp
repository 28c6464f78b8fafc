// The BIOS data area at segment 0040h: the one table of offsets that the emulated BIOS writes
// and that the layer reads. Every access to it names one of these constants.
#pragma once

#include <cstdint>

namespace doslayer::pc::bios_data_area {

inline constexpr std::uint16_t segment = 0x0040;

inline constexpr std::uint16_t printer_ports = 0x08;              // 3 words; LPT1-LPT3 base ports
inline constexpr std::uint16_t equipment_word = 0x10;             // word; bits 5-4 initial video
inline constexpr std::uint16_t memory_size_kib = 0x13;            // word
inline constexpr std::uint16_t keyboard_flags = 0x17;             // byte; shift and lock state
inline constexpr std::uint16_t keyboard_flags_extended = 0x18;    // byte; keys physically held
inline constexpr std::uint16_t alternate_keypad_entry = 0x19;     // byte; Alt+keypad code so far
inline constexpr std::uint16_t keyboard_buffer_head = 0x1A;       // word; offset in segment 0040h
inline constexpr std::uint16_t keyboard_buffer_tail = 0x1C;       // word; offset in segment 0040h
inline constexpr std::uint16_t keyboard_buffer = 0x1E;            // 16 words
inline constexpr std::uint16_t video_mode = 0x49;                 // byte
inline constexpr std::uint16_t video_columns = 0x4A;              // word
inline constexpr std::uint16_t video_page_size = 0x4C;            // word; regen buffer length
inline constexpr std::uint16_t video_page_start = 0x4E;           // word
inline constexpr std::uint16_t cursor_positions = 0x50;           // 8 words, column low, row high
inline constexpr std::uint16_t cursor_shape = 0x60;               // word; end line low, start high
inline constexpr std::uint16_t video_active_page = 0x62;          // byte
inline constexpr std::uint16_t crtc_base_port = 0x63;             // word
inline constexpr std::uint16_t crtc_mode_control = 0x65;          // byte
inline constexpr std::uint16_t crtc_palette = 0x66;               // byte
inline constexpr std::uint16_t timer_ticks = 0x6C;                // dword; ticks since midnight
inline constexpr std::uint16_t timer_midnight = 0x70;             // byte; set when the day wrapped
inline constexpr std::uint16_t break_flag = 0x71;                 // byte; bit 7 set by Ctrl+Break
inline constexpr std::uint16_t printer_time_outs = 0x78;          // 3 bytes; LPT1-LPT3
inline constexpr std::uint16_t keyboard_buffer_start = 0x80;      // word
inline constexpr std::uint16_t keyboard_buffer_end = 0x82;        // word
inline constexpr std::uint16_t video_rows_minus_one = 0x84;       // byte; EGA and later
inline constexpr std::uint16_t video_char_height = 0x85;          // word; EGA and later
inline constexpr std::uint16_t video_ega_info = 0x87;             // byte
inline constexpr std::uint16_t video_ega_switches = 0x88;         // byte
inline constexpr std::uint16_t video_vga_flags = 0x89;            // byte; VGA video control
inline constexpr std::uint16_t video_display_combination = 0x8A;  // byte; index (VGA)
// byte; bit 0 an E1h prefix came last, 1 an E0h prefix, 2 right Ctrl, 3 right Alt down
inline constexpr std::uint16_t keyboard_status_3 = 0x96;

}  // namespace doslayer::pc::bios_data_area
