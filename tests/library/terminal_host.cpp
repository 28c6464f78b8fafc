// A C host that takes over its terminal through the terminal front-end, for
// terminal_restore_test.sh: it draws a line, shows it, waits for a key (at most ten seconds)
// and then ends in one of three ways, none of which detaches the front-end itself:
//   terminal_host destroy   destroys the program
//   terminal_host ended     ends the program through INT 21h AH=4Ch, then destroys it
//   terminal_host exit      as `ended`, then leaves with exit() without destroying it
// After the program is destroyed it prints "after: STATUS ..." and waits for a line on standard
// input before it leaves, so the test sees the terminal as the destroy left it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doslayer/doslayer.h"
#include "library/foreign_host.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* how = argv[1];
  doslayer_machine_options options{};
  options.front_end = "terminal";
  options.front_end_options = "colours=16";
  char error[256] = "";
  doslayer_program* program = doslayer_program_create(&options, error, sizeof error);
  if (program == nullptr) {
    std::fprintf(stderr, "terminal_host: %s\n", error);
    return 1;
  }
  if (doslayer_attach(program) != DOSLAYER_OK) {
    std::fprintf(stderr, "terminal_host: %s\n", doslayer_last_error(program));
    return 1;
  }
  doslayer::testing::ForeignHost host;
  host.call(program, "VID_INIT");
  host.call(program, "ATSAY", {2, 4, "the C host has the terminal", 0x1F});
  doslayer_present(program);
  int key = 0;
  doslayer_wait_input(program, 10'000'000'000ULL, &key);
  int status = DOSLAYER_OK;
  if (std::strcmp(how, "destroy") != 0) {
    host.call(program, "REG_AX", {0x4C05});
    status = host.call(program, "INTERRUPT", {0x21});
    if (std::strcmp(how, "exit") == 0) std::exit(doslayer_exit_code(program));
  }
  const int exit_code = doslayer_exit_code(program);
  doslayer_program_destroy(program);
  std::printf("after: %d key %d exit code %d\n", status, key, exit_code);
  std::fflush(stdout);
  char line[16];
  return std::fgets(line, sizeof line, stdin) != nullptr ? 0 : 1;
}
