// The terminal renderer: bytes sent and time taken for a full repaint of an 80x25 screen with a
// colour change at almost every cell, for a single changed cell and for a 40x10 box drawn
// over a screen already shown. Time is measured against a memcpy of the bytes sent (the
// baseline); the bytes of the full repaint against the fewest bytes that can draw it.
//
// And the terminal front-end as a program runs under it: a routine call on a live machine
// whose front-end writes to /dev/null, against the same call on a headless machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "frontends/terminal/screen_renderer.hpp"
#include "frontends/terminal/terminal_device.hpp"
#include "frontends/terminal/terminal_front_end.hpp"
#include "layer/table/routines.hpp"
#include "pc/core/code_page_437.hpp"
#include "program/program.hpp"
#include "slowed.hpp"

namespace {

using doslayer::frontends::terminal::CellStyle;
using doslayer::frontends::terminal::ColourDepth;
using doslayer::frontends::terminal::ScreenFrame;
using doslayer::frontends::terminal::ScreenRenderer;
using doslayer::frontends::terminal::style_for_attribute;
using doslayer::frontends::terminal::TerminalSize;

constexpr TerminalSize screen_size{25, 80};

// Pseudo-random glyphs and attributes: a new colour pair at nearly every cell.
ScreenFrame colourful_frame() {
  ScreenFrame frame;
  frame.cells.resize(80 * 25);
  std::uint32_t seed = 12345;
  for (std::uint16_t& cell : frame.cells) {
    seed = seed * 1103515245 + 12345;
    const auto character = static_cast<std::uint8_t>(0x21 + (seed >> 16) % 0xDE);
    const auto attribute = static_cast<std::uint8_t>(seed >> 24);
    cell = static_cast<std::uint16_t>((attribute << 8) | character);
  }
  return frame;
}

ScreenFrame blue_frame() {
  ScreenFrame frame;
  frame.cells.assign(80 * 25, 0x1720);
  return frame;
}

void draw_box(ScreenFrame& frame, int top, int left, int height, int width) {
  for (int row = top; row < top + height; ++row) {
    for (int column = left; column < left + width; ++column) {
      std::uint8_t character = ' ';
      const bool edge_row = row == top || row == top + height - 1;
      const bool edge_column = column == left || column == left + width - 1;
      if (edge_row && edge_column) {
        character = row == top ? (column == left ? 0xC9 : 0xBB) : (column == left ? 0xC8 : 0xBC);
      } else if (edge_row) {
        character = 0xCD;
      } else if (edge_column) {
        character = 0xBA;
      }
      frame.cells[static_cast<std::size_t>(row) * 80 + column] =
          static_cast<std::uint16_t>(0x4F00 | character);
    }
  }
}

// The length of the shortest SGR sequence that changes `from` into `to` (sixteen colours):
// either only what differs, or a reset followed by everything `to` needs.
std::size_t sgr_bytes(const CellStyle& from, const CellStyle& to) {
  auto colour_length = [](std::uint8_t colour, bool background) {
    return background && (colour & 8) != 0 ? 3u : 2u;
  };
  std::size_t changes = 0;
  int count = 0;
  if (to.foreground != CellStyle::any_colour && to.foreground != from.foreground) {
    changes += colour_length(to.foreground, false);
    ++count;
  }
  if (to.background != from.background) {
    changes += colour_length(to.background, true);
    ++count;
  }
  if (to.foreground != CellStyle::any_colour && to.blink != from.blink) {
    changes += to.blink ? 1 : 2;
    ++count;
  }
  if (count == 0) return 0;
  std::size_t reset = 1 + 1 + colour_length(to.background, true);
  if (to.foreground != CellStyle::any_colour) reset += 1 + colour_length(to.foreground, false);
  if (to.blink) reset += 2;
  const std::size_t incremental = changes + static_cast<std::size_t>(count - 1);
  return 3 + std::min(incremental, reset);
}

// A lower bound of the bytes that draw `frame` from nothing: every cell's glyph once in reading
// order, and the shortest SGR change wherever the style differs from the cell before (the
// first from a reset), with no cursor movement at all.
std::size_t fewest_bytes(const ScreenFrame& frame) {
  std::size_t total = 0;
  CellStyle pen{0xFE, 0xFE, false, false};
  for (const std::uint16_t cell : frame.cells) {
    const auto character = static_cast<std::uint8_t>(cell & 0xFF);
    CellStyle style = style_for_attribute(static_cast<std::uint8_t>(cell >> 8), true, false);
    if (character == ' ' || character == 0) {
      style.foreground = CellStyle::any_colour;
      style.blink = false;
    }
    total += sgr_bytes(pen, style);
    if (style.foreground == CellStyle::any_colour) {
      style.foreground = pen.foreground;
      style.blink = pen.blink;
    }
    pen = style;
    total += doslayer::pc::code_page_437_utf8(character == 0 ? 0x20 : character).size();
  }
  return total;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_FullRepaint(benchmark::State& state) {
  const ScreenFrame frame = colourful_frame();
  ScreenRenderer renderer(static_cast<ColourDepth>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    renderer.invalidate();
    renderer.render(frame, screen_size, out);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out.size());
  if (state.range(0) == static_cast<int>(ColourDepth::sixteen)) {
    const std::size_t bound = fewest_bytes(frame);
    state.counters["lower_bound"] = static_cast<double>(bound);
    state.counters["ratio_to_bound"] = static_cast<double>(out.size()) / static_cast<double>(bound);
  }
}
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(1);

// The baseline: copying the bytes of a full sixteen-colour repaint.
void BM_MemcpyOfFullRepaint(benchmark::State& state) {
  ScreenRenderer renderer(ColourDepth::sixteen);
  std::string source;
  renderer.render(colourful_frame(), screen_size, source);
  std::string target(source.size(), '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  report(state, source.size());
}
BENCHMARK(BM_MemcpyOfFullRepaint);

void BM_SingleChangedCell(benchmark::State& state) {
  ScreenFrame frame = colourful_frame();
  ScreenRenderer renderer(static_cast<ColourDepth>(state.range(0)));
  std::string out;
  renderer.render(frame, screen_size, out);
  std::size_t bytes = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    // A cell in the middle changes glyph and colours, then changes back.
    frame.cells[12 * 80 + 40] ^= 0x5A01;
    out.clear();
    renderer.render(frame, screen_size, out);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  report(state, frames == 0 ? 0 : bytes / frames);
}
BENCHMARK(BM_SingleChangedCell)->Arg(0)->Arg(1);

void BM_Box40x10(benchmark::State& state) {
  const ScreenFrame before = blue_frame();
  ScreenFrame after = before;
  draw_box(after, 7, 20, 10, 40);
  ScreenRenderer renderer(static_cast<ColourDepth>(state.range(0)));
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    out.clear();
    renderer.render(before, screen_size, out);
    out.clear();
    state.ResumeTiming();
    renderer.render(after, screen_size, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_Box40x10)->Arg(0)->Arg(1);

// A terminal that takes what is written with real write calls to /dev/null and never sends
// anything: the front-end's own cost, without a terminal emulator to wait for.
class NullTerminal final : public doslayer::frontends::terminal::TerminalDevice {
 public:
  NullTerminal() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~NullTerminal() override {
    if (fd_ >= 0) ::close(fd_);
  }
  NullTerminal(const NullTerminal&) = delete;
  NullTerminal& operator=(const NullTerminal&) = delete;
  void write(std::string_view bytes) override {
    if (::write(fd_, bytes.data(), bytes.size()) < 0) std::abort();
  }
  std::string read_available() override { return {}; }
  bool wait_readable(std::chrono::nanoseconds /*timeout*/) override { return false; }
  TerminalSize size() override { return screen_size; }
  void set_restore_sequence(std::string_view /*bytes*/) override {}
  void restore() noexcept override {}

 private:
  int fd_;
};

// ATSAY of a short text in an attribute that changes with every call, so that every frame the
// front-end presents has something new to send.
void call_atsay(doslayer::Program& program, const doslayer::RoutineEntry& atsay,
                std::vector<doslayer::host::Value>& parameters) {
  parameters[3] = doslayer::host::Value::integer((parameters[3].integer_value() + 1) & 0xFF);
  benchmark::DoNotOptimize(program.host().call(atsay, parameters));
}

std::vector<doslayer::host::Value> atsay_parameters() {
  using doslayer::host::Value;
  return {Value::integer(12), Value::integer(30), Value::string("Files area"), Value::integer(0)};
}

void routine_call_headless(benchmark::State& state) {
  doslayer::Program program;
  program.call("VID_INIT");
  const doslayer::RoutineEntry& atsay = doslayer::routine_table().lookup("ATSAY");
  std::vector<doslayer::host::Value> parameters = atsay_parameters();
  for (auto _ : state) call_atsay(program, atsay, parameters);
}
BENCHMARK(routine_call_headless);

// The same on a live machine without a front-end: what pacing against real time costs.
void routine_call_live_headless(benchmark::State& state) {
  doslayer::Program program;
  program.call("VID_INIT");
  program.machine().set_live(true);
  const doslayer::RoutineEntry& atsay = doslayer::routine_table().lookup("ATSAY");
  std::vector<doslayer::host::Value> parameters = atsay_parameters();
  for (auto _ : state) call_atsay(program, atsay, parameters);
}
BENCHMARK(routine_call_live_headless);

void routine_call_in_terminal(benchmark::State& state) {
  doslayer::Program program;
  program.call("VID_INIT");
  doslayer::frontends::terminal::TerminalFrontEnd front_end(
      std::make_unique<NullTerminal>(),
      {.colour_depth = doslayer::frontends::terminal::ColourDepth::sixteen, .live = true});
  front_end.open(program.machine());
  const doslayer::RoutineEntry& atsay = doslayer::routine_table().lookup("ATSAY");
  std::vector<doslayer::host::Value> parameters = atsay_parameters();
  for (auto _ : state) doslayer::bench::slowed([&] { call_atsay(program, atsay, parameters); });
  front_end.close(program.machine());
}
BENCHMARK(routine_call_in_terminal);

}  // namespace

BENCHMARK_MAIN();
