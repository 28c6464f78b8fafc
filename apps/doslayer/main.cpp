// The doslayer command line program.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "layer/program.hpp"
#include "layer/routines.hpp"
#include "platform/video_bios.hpp"

namespace {

void print_routines() {
  for (const doslayer::RoutineEntry& entry : doslayer::routine_table().entries()) {
    std::printf("%-10s  %.*s -> %.*s\n", entry.name.data(),
                static_cast<int>(entry.parameters.size()), entry.parameters.data(),
                static_cast<int>(entry.result.size()), entry.result.data());
  }
}

void print_video_state() {
  doslayer::Program program;
  program.call("VID_INIT");
  const auto& video = program.state().video;
  std::printf(
      "adapter %s: class %u, colour %u, mode %u, %u x %u, %u pages of %u bytes at %04X:%04X\n",
      std::string(doslayer::platform::adapter_name(program.machine().adapter())).c_str(),
      static_cast<unsigned>(video.adapter_class), video.colour_display,
      program.machine().video_bios().mode(), video.columns, video.rows, video.page_count,
      video.page_size, video.current_video_address.segment, video.current_video_address.offset);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "routines") {
      print_routines();
      return 0;
    }
    if (command == "run") {
      print_routines();
      print_video_state();
      return 0;
    }
    std::fprintf(stderr, "usage: doslayer run | doslayer routines\n");
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "doslayer: %s\n", failure.what());
    return 1;
  }
}
