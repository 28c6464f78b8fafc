// A foreign host written against the C interface: it keeps its own parameters and result, and
// runs GET_SETCOL-style call-backs that call back into the layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doslayer/doslayer.h"

namespace {

struct ForeignFrame {
  std::vector<std::string> strings;  // every parameter is a character string here
  std::string result;
  bool result_set = false;
  int callbacks = 0;
  doslayer_program* program = nullptr;
};

ForeignFrame* frame_of(void* host) {
  return static_cast<ForeignFrame*>(host);
}

doslayer_host_operations operations_for(ForeignFrame& frame) {
  doslayer_host_operations ops{};
  ops.host = &frame;
  ops.param_count = [](void* h) { return static_cast<uint16_t>(frame_of(h)->strings.size()); };
  ops.param_type = [](void* h, int n) -> uint16_t {
    if (n == 0) return static_cast<uint16_t>(frame_of(h)->strings.size());
    return n >= 1 && static_cast<size_t>(n) <= frame_of(h)->strings.size() ? 1 : 0;
  };
  ops.param_string = [](void* h, int n) -> const char* {
    auto& strings = frame_of(h)->strings;
    return n >= 1 && static_cast<size_t>(n) <= strings.size() ? strings[n - 1].c_str() : nullptr;
  };
  ops.param_length = [](void* h, int n) -> uint16_t {
    auto& strings = frame_of(h)->strings;
    return n >= 1 && static_cast<size_t>(n) <= strings.size()
               ? static_cast<uint16_t>(strings[n - 1].size())
               : 0;
  };
  ops.param_int = [](void*, int) -> int16_t { return 0; };
  ops.param_long = [](void*, int) -> int32_t { return 0; };
  ops.param_logical = [](void*, int) -> int16_t { return 0; };
  ops.return_int = [](void* h, int16_t v) {
    frame_of(h)->result = std::to_string(v);
    frame_of(h)->result_set = true;
  };
  ops.return_long = [](void* h, int32_t v) {
    frame_of(h)->result = std::to_string(v);
    frame_of(h)->result_set = true;
  };
  ops.return_logical = [](void* h, int16_t v) {
    frame_of(h)->result = v ? ".T." : ".F.";
    frame_of(h)->result_set = true;
  };
  ops.return_string = [](void* h, const char* text) {
    frame_of(h)->result = text ? text : "";
    frame_of(h)->result_set = true;
  };
  ops.return_bytes = [](void* h, const char* bytes, uint16_t length) {
    frame_of(h)->result.assign(bytes, length);
    frame_of(h)->result_set = true;
  };
  ops.return_nil = [](void*) {};
  ops.release_locks = [](void*) {};
  ops.alloc = [](void*, uint16_t size) -> void* { return std::malloc(size ? size : 1); };
  ops.free = [](void*, void* block) { std::free(block); };
  ops.call_function = [](void* h, const char* name) -> int {
    ++frame_of(h)->callbacks;
    return std::strcmp(name, "GET_SETCOL") == 0 ? 0 : 1;
  };
  return ops;
}

TEST(CInterface, CallsARoutineByNameWithTheForeignHostsOperations) {
  char error[128] = "";
  doslayer_program* program = doslayer_program_create(nullptr, error, sizeof error);
  ASSERT_NE(program, nullptr) << error;
  ForeignFrame frame;
  const doslayer_host_operations ops = operations_for(frame);
  EXPECT_EQ(doslayer_call(program, "vid_init", &ops), DOSLAYER_OK);
  EXPECT_FALSE(frame.result_set) << "VID_INIT sets no result";
  EXPECT_EQ(doslayer_call(program, "NO_SUCH", &ops), DOSLAYER_UNKNOWN_ROUTINE);
  EXPECT_NE(std::string(doslayer_last_error(program)).find("NO_SUCH"), std::string::npos);
  doslayer_program_destroy(program);
}

TEST(CInterface, RefusesIncompleteHostsAndBadOptions) {
  char error[128] = "";
  doslayer_machine_options options{};
  options.adapter = "hercules";
  EXPECT_EQ(doslayer_program_create(&options, error, sizeof error), nullptr);
  EXPECT_NE(std::string(error).find("hercules"), std::string::npos);

  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  ASSERT_NE(program, nullptr);
  doslayer_host_operations incomplete{};
  EXPECT_EQ(doslayer_call(program, "VID_INIT", &incomplete), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_call(program, "VID_INIT", nullptr), DOSLAYER_BAD_ARGUMENT);
  doslayer_program_destroy(program);
}

TEST(CInterface, AProgramThatEndsItselfReportsItsExitCode) {
  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(doslayer_exit_code(program), 0);
  ForeignFrame frame;
  doslayer_host_operations ops = operations_for(frame);
  // This host's numbers are its strings read as decimal numbers.
  ops.param_int = [](void* h, int n) -> int16_t {
    auto& strings = frame_of(h)->strings;
    return n >= 1 && static_cast<size_t>(n) <= strings.size()
               ? static_cast<int16_t>(std::atoi(strings[n - 1].c_str()))
               : 0;
  };
  frame.strings = {"4C07"};  // AX as hexadecimal text: terminate with exit code 7
  EXPECT_EQ(doslayer_call(program, "REG_AX", &ops), DOSLAYER_OK);
  frame.strings = {"33"};  // INT 21h
  EXPECT_EQ(doslayer_call(program, "INTERRUPT", &ops), DOSLAYER_PROGRAM_ENDED);
  EXPECT_EQ(doslayer_exit_code(program), 7);
  doslayer_program_destroy(program);
}

// What a program prints goes to a command the host names ("|..."), and a port taken away
// reports no printer again.
TEST(CInterface, APrinterPortPrintsToAHostCommand) {
  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  ASSERT_NE(program, nullptr);
  char folder[] = "/tmp/doslayer-printer-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string printout = std::string(folder) + "/printout.txt";
  ASSERT_EQ(doslayer_attach_printer(program, 2, ("|cat > " + printout).c_str(), 1), DOSLAYER_OK);
  EXPECT_EQ(doslayer_attach_printer(program, 4, "x", 0), DOSLAYER_BAD_ARGUMENT);
  ForeignFrame frame;
  doslayer_host_operations ops = operations_for(frame);
  ops.param_int = [](void* h, int n) -> int16_t {
    auto& strings = frame_of(h)->strings;
    return n >= 1 && static_cast<size_t>(n) <= strings.size()
               ? static_cast<int16_t>(std::strtol(strings[n - 1].c_str(), nullptr, 16))
               : 0;
  };
  // INT 17h AH=00h on LPT2 (DX = 1) for each byte; code page 437's 81h arrives as UTF-8.
  const auto int17 = [&](const char* ax, const char* dx) {
    frame.strings = {ax};
    EXPECT_EQ(doslayer_call(program, "REG_AX", &ops), DOSLAYER_OK);
    frame.strings = {dx};
    EXPECT_EQ(doslayer_call(program, "REG_DX", &ops), DOSLAYER_OK);
    frame.strings = {"17"};
    EXPECT_EQ(doslayer_call(program, "INTERRUPT", &ops), DOSLAYER_OK);
  };
  for (const char* ax : {"0041", "0081", "000A"}) int17(ax, "1");
  ASSERT_EQ(doslayer_attach_printer(program, 2, nullptr, 0), DOSLAYER_OK);
  FILE* file = std::fopen(printout.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char bytes[16] = {};
  const size_t length = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  EXPECT_EQ(std::string(bytes, length), "A\xC3\xBC\n");
  std::remove(printout.c_str());
  rmdir(folder);
  doslayer_program_destroy(program);
}

TEST(CInterface, ListsTheRoutineTable) {
  ASSERT_GE(doslayer_routine_count(), 1u);
  bool found = false;
  for (size_t index = 0; index < doslayer_routine_count(); ++index) {
    found |= std::strcmp(doslayer_routine_name(index), "VID_INIT") == 0;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(doslayer_routine_name(doslayer_routine_count()), nullptr);
}

}  // namespace

namespace {

TEST(CInterface, PadPassesTheWholeCallToTheForeignHostsPadr) {
  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  ASSERT_NE(program, nullptr);
  ForeignFrame frame;
  frame.strings = {"abc"};
  doslayer_host_operations ops = operations_for(frame);
  EXPECT_EQ(doslayer_call(program, "PAD", &ops), DOSLAYER_HOST_ERROR)
      << "a host without forward_call cannot take the call";
  EXPECT_FALSE(frame.result_set);

  ops.forward_call = [](void* h, const char* name) -> int {
    if (std::strcmp(name, "PADR") != 0) return 1;
    ForeignFrame* forwarded = frame_of(h);
    forwarded->result = forwarded->strings.at(0) + "!";  // this host's own PADR
    forwarded->result_set = true;
    return 0;
  };
  EXPECT_EQ(doslayer_call(program, "PAD", &ops), DOSLAYER_OK);
  EXPECT_EQ(frame.result, "abc!");
  doslayer_program_destroy(program);
}

}  // namespace

namespace {

TEST(CInterface, ResolvedRoutinesAreCalledWithoutTheirNames) {
  const doslayer_routine* routine = doslayer_resolve("color2att");
  ASSERT_NE(routine, nullptr);
  EXPECT_EQ(routine, doslayer_resolve("COLOR2ATT")) << "one handle per routine";
  EXPECT_EQ(doslayer_resolve("Scr_SetAttribute"), doslayer_resolve("SCR_SETATT"))
      << "ten significant characters";
  EXPECT_EQ(doslayer_resolve("NO_SUCH"), nullptr);
  EXPECT_EQ(doslayer_resolve(nullptr), nullptr);

  doslayer_program* program = doslayer_program_create(nullptr, nullptr, 0);
  ASSERT_NE(program, nullptr);
  ForeignFrame frame;
  frame.strings = {"W+/B"};
  const doslayer_host_operations ops = operations_for(frame);
  ASSERT_EQ(doslayer_call_routine(program, routine, &ops), DOSLAYER_OK);
  EXPECT_EQ(frame.result, "31");  // 1Fh
  EXPECT_EQ(doslayer_call_routine(program, nullptr, &ops), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_call_routine(nullptr, routine, &ops), DOSLAYER_BAD_ARGUMENT);
  doslayer_program_destroy(program);
}

TEST(CInterface, TheLibraryIsTheReleaseOfItsHeader) {
  EXPECT_STREQ(doslayer_version(), DOSLAYER_VERSION_STRING);
  EXPECT_EQ(std::string(DOSLAYER_VERSION_STRING), std::to_string(DOSLAYER_VERSION_MAJOR) + "." +
                                                      std::to_string(DOSLAYER_VERSION_MINOR) + "." +
                                                      std::to_string(DOSLAYER_VERSION_PATCH));
  EXPECT_EQ(doslayer_abi_version(), DOSLAYER_ABI_VERSION);
}

}  // namespace
