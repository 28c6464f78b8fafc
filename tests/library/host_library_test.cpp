// The host library from C: host functions called by name through a host's own operations and
// through the library's values (doslayer_callv), the library's colours for a host without
// host functions, and the values' own functions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "doslayer/doslayer.h"
#include "library/foreign_host.hpp"

namespace {

using doslayer::testing::ForeignHost;
namespace fs = std::filesystem;

struct ProgramDeleter {
  void operator()(doslayer_program* program) const { doslayer_program_destroy(program); }
};
using ProgramPointer = std::unique_ptr<doslayer_program, ProgramDeleter>;

// A program with drive C: on a new empty folder.
class HostLibrary : public ::testing::Test {
 protected:
  HostLibrary()
      : folder_(fs::temp_directory_path() /
                ("doslayer-host-library-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string path = folder_.string();
    const doslayer_drive drives[] = {{'C', path.c_str()}};
    doslayer_machine_options options{};
    options.drives = drives;
    options.drive_count = 1;
    char error[256] = "";
    program_.reset(doslayer_program_create(&options, error, sizeof error));
    EXPECT_NE(program_, nullptr) << error;
  }
  ~HostLibrary() override { fs::remove_all(folder_); }

  doslayer_program* program() { return program_.get(); }
  const fs::path& folder() const { return folder_; }

  // Calls `name` with `arguments` through doslayer_callv, expecting success; the result.
  doslayer_value callv(const char* name, std::vector<doslayer_value> arguments = {}) {
    doslayer_value result{};
    EXPECT_EQ(doslayer_callv(program(), name, arguments.data(), arguments.size(), &result),
              DOSLAYER_OK)
        << name << ": " << doslayer_last_error(program());
    for (doslayer_value& argument : arguments) doslayer_value_release(&argument);
    return result;
  }
  double number_of(const char* name, std::vector<doslayer_value> arguments = {}) {
    doslayer_value result = callv(name, std::move(arguments));
    EXPECT_EQ(result.type, DOSLAYER_TYPE_NUMERIC) << name;
    return result.number;
  }
  std::string string_of(const char* name, std::vector<doslayer_value> arguments = {}) {
    doslayer_value result = callv(name, std::move(arguments));
    EXPECT_EQ(result.type, DOSLAYER_TYPE_CHARACTER) << name;
    std::string bytes(result.bytes != nullptr ? result.bytes : "", result.length);
    doslayer_value_release(&result);
    return bytes;
  }
  uint8_t attribute_at(int row, int column) {
    uint8_t attribute = 0;
    EXPECT_EQ(doslayer_get_cell(program(), row, column, nullptr, &attribute), DOSLAYER_OK);
    return attribute;
  }

 private:
  fs::path folder_;
  ProgramPointer program_;
};

std::string host_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(HostLibrary, FilesAreWrittenReadAndListedThroughTheLibrarysValues) {
  const double handle = number_of("FCREATE", {doslayer_value_string("C:\\NOTES.TXT")});
  ASSERT_GE(handle, 5);
  const char written[] = "abc\0def";
  EXPECT_EQ(number_of("FWRITE", {doslayer_value_number(handle),
                                 doslayer_value_bytes(written, sizeof written - 1)}),
            7);
  doslayer_value closed = callv("FCLOSE", {doslayer_value_number(handle)});
  EXPECT_EQ(closed.type, DOSLAYER_TYPE_LOGICAL);
  EXPECT_EQ(closed.integer, 1);
  EXPECT_EQ(host_file(folder() / "NOTES.TXT"), std::string(written, 7));

  // FREAD's buffer by reference comes back changed: the bytes read, then the rest of it.
  const double reading = number_of("FOPEN", {doslayer_value_string("NOTES.TXT")});
  std::vector<doslayer_value> arguments = {doslayer_value_number(reading),
                                           doslayer_value_string("----------"),
                                           doslayer_value_number(10)};
  arguments[1].type |= DOSLAYER_BY_REFERENCE;
  doslayer_value count{};
  ASSERT_EQ(doslayer_callv(program(), "FREAD", arguments.data(), arguments.size(), &count),
            DOSLAYER_OK);
  EXPECT_EQ(count.number, 7);
  EXPECT_EQ(arguments[1].type, DOSLAYER_TYPE_CHARACTER | DOSLAYER_BY_REFERENCE);
  EXPECT_EQ(std::string(arguments[1].bytes, arguments[1].length), std::string("abc\0def---", 10));
  EXPECT_EQ(arguments[1].bytes[arguments[1].length], '\0') << "the library's bytes end with a NUL";
  for (doslayer_value& argument : arguments) doslayer_value_release(&argument);
  EXPECT_EQ(number_of("FERROR"), 0);

  // DIRECTORY's array of rows {name, size, date, time, attributes}.
  doslayer_value listing = callv("DIRECTORY", {doslayer_value_string("*.TXT")});
  ASSERT_EQ(listing.type, DOSLAYER_TYPE_ARRAY);
  ASSERT_EQ(listing.count, 1u);
  const doslayer_value& row = listing.elements[0];
  ASSERT_EQ(row.type, DOSLAYER_TYPE_ARRAY);
  ASSERT_EQ(row.count, 5u);
  EXPECT_EQ(std::string(row.elements[0].bytes), "NOTES.TXT");
  EXPECT_EQ(row.elements[1].number, 7);
  EXPECT_EQ(row.elements[2].type, DOSLAYER_TYPE_DATE);
  EXPECT_GT(row.elements[2].integer, 2'400'000) << "a Julian day number";
  doslayer_value_release(&listing);
  EXPECT_EQ(listing.type, DOSLAYER_TYPE_NIL);
  EXPECT_EQ(listing.storage, nullptr);
}

// INKEY and its family through both ways of calling: keys typed from the host side, a wait of
// virtual time with none, and a wait for ever that no key or event could end.
TEST_F(HostLibrary, TheKeyboardFunctionsReadWhatTheHostTyped) {
  ASSERT_EQ(doslayer_type_text(program(), "yz"), DOSLAYER_OK);
  EXPECT_EQ(number_of("NEXTKEY"), 'y');
  EXPECT_EQ(number_of("INKEY"), 'y');
  ForeignHost host;
  ASSERT_EQ(host.call(program(), "INKEY"), DOSLAYER_OK);
  EXPECT_EQ(host.result_number(), 'z');
  ASSERT_EQ(host.call(program(), "LASTKEY"), DOSLAYER_OK);
  EXPECT_EQ(host.result_number(), 'z');
  ASSERT_EQ(doslayer_type_code(program(), 28), DOSLAYER_OK);  // F1
  EXPECT_EQ(number_of("INKEY"), 28);

  // INKEY(0.5) with no key waits half a second of virtual time, then gives 0.
  uint64_t before = 0;
  uint64_t after = 0;
  ASSERT_EQ(doslayer_get_time(program(), &before), DOSLAYER_OK);
  EXPECT_EQ(number_of("INKEY", {doslayer_value_number(0.5)}), 0);
  ASSERT_EQ(doslayer_get_time(program(), &after), DOSLAYER_OK);
  EXPECT_GE(after - before, 500'000'000u);
  EXPECT_LT(after - before, 600'000'000u);
  // INKEY(0) on a headless machine with nothing scheduled would wait for ever.
  doslayer_value forever[] = {doslayer_value_number(0)};
  EXPECT_EQ(doslayer_callv(program(), "INKEY", forever, 1, nullptr), DOSLAYER_HOST_ERROR);
  EXPECT_NE(std::string(doslayer_last_error(program())).find("waits for a key"), std::string::npos)
      << doslayer_last_error(program());
}

TEST_F(HostLibrary, RoutinesTakeTheLibrarysValuesAndGiveTheirResults) {
  EXPECT_EQ(number_of("COLOR2ATT", {doslayer_value_string("W+/B")}), 0x1F);
  doslayer_value nothing = callv("VID_INIT");
  EXPECT_EQ(nothing.type, DOSLAYER_TYPE_NIL);
  callv("ATSAY", {doslayer_value_number(3), doslayer_value_number(5),
                  doslayer_value_string("from callv"), doslayer_value_number(0x1E)});
  char text[32] = "";
  ASSERT_EQ(doslayer_get_text(program(), 3, text, sizeof text, nullptr), DOSLAYER_OK);
  EXPECT_EQ(std::string(text, 15), "     from callv");
  EXPECT_EQ(attribute_at(3, 5), 0x1E);
  // A result may be left out.
  std::vector<doslayer_value> arguments = {doslayer_value_string("N/W")};
  EXPECT_EQ(doslayer_callv(program(), "COLOR2ATT", arguments.data(), 1, nullptr), DOSLAYER_OK);
  doslayer_value_release(&arguments[0]);
  // Any failure leaves the result NIL.
  doslayer_value result = doslayer_value_number(1);
  EXPECT_EQ(doslayer_callv(program(), "NO_SUCH", nullptr, 0, &result), DOSLAYER_UNKNOWN_ROUTINE);
  EXPECT_EQ(result.type, DOSLAYER_TYPE_NIL);
  EXPECT_NE(std::string(doslayer_last_error(program())).find("NO_SUCH"), std::string::npos);
}

// The colour list routines draw in is the host library's colour setting whenever the host has
// no GET_SETCOL of its own: with no call-back at all, with one that has no such function, and
// through doslayer_callv. Never the empty list (black on black).
TEST_F(HostLibrary, WithoutAGetSetcolOfItsOwnAHostDrawsInTheLibrarysColours) {
  ForeignHost without;
  without.operations().call_function = nullptr;
  ForeignHost unknown;
  unknown.operations().call_function = [](void*, const char*) -> int {
    return DOSLAYER_UNKNOWN_ROUTINE;
  };
  const std::vector<std::pair<const char*, std::function<int(const char*, int)>>> hosts = {
      {"no call-back",
       [&](const char* name, int top) {
         return name[0] == 'A' ? without.call(program(), name, {top, 0, top + 2, 10, "+-+|+-+| "})
                               : without.call(program(), name, {"GR+/B"});
       }},
      {"no such function",
       [&](const char* name, int top) {
         return name[0] == 'A' ? unknown.call(program(), name, {top, 0, top + 2, 10, "+-+|+-+| "})
                               : unknown.call(program(), name, {"GR+/B"});
       }},
      {"callv",
       [&](const char* name, int top) {
         std::vector<doslayer_value> arguments;
         if (name[0] == 'A') {
           arguments = {doslayer_value_number(top), doslayer_value_number(0),
                        doslayer_value_number(top + 2), doslayer_value_number(10),
                        doslayer_value_string("+-+|+-+| ")};
         } else {
           arguments = {doslayer_value_string("GR+/B")};
         }
         const int status =
             doslayer_callv(program(), name, arguments.data(), arguments.size(), nullptr);
         for (doslayer_value& argument : arguments) doslayer_value_release(&argument);
         return status;
       }},
  };
  callv("VID_INIT");
  int top = 0;
  for (const auto& [name, call] : hosts) {
    ASSERT_EQ(call("SETCOLOR", 0), DOSLAYER_OK) << name;  // back to the default, below
    ForeignHost reset;
    ASSERT_EQ(reset.call(program(), "SETCOLOR", {""}), DOSLAYER_OK);
    ASSERT_EQ(call("ABOX", top), DOSLAYER_OK) << name << ": " << doslayer_last_error(program());
    EXPECT_EQ(attribute_at(top, 0), 0x07) << name << ": the default setting's W/N";
    ASSERT_EQ(call("SETCOLOR", 0), DOSLAYER_OK) << name;
    ASSERT_EQ(call("ABOX", top + 3), DOSLAYER_OK) << name;
    EXPECT_EQ(attribute_at(top + 3, 0), 0x1E) << name << ": GR+/B";
    top += 6;
  }
}

// Values a host fills in itself are checked before anything runs; the constructors copy what
// they are given, and releasing frees what the library made, the elements of arrays included
// (the sanitizer build would see a leak or a double free).
TEST_F(HostLibrary, BadValuesAreRefusedAndTheLibrarysValuesAreReleased) {
  doslayer_value self_holding{};
  self_holding.type = DOSLAYER_TYPE_ARRAY;
  self_holding.elements = &self_holding;
  self_holding.count = 1;
  doslayer_value no_bytes{};
  no_bytes.type = DOSLAYER_TYPE_CHARACTER;
  no_bytes.length = 3;
  doslayer_value no_elements{};
  no_elements.type = DOSLAYER_TYPE_ARRAY;
  no_elements.count = 2;
  doslayer_value strange{};
  strange.type = 3;
  const std::vector<std::pair<doslayer_value, const char*>> refused = {
      {self_holding, "nested deeper than 64"},
      {no_bytes, "a length but no bytes"},
      {no_elements, "a count but no elements"},
      {strange, "type 3"},
  };
  for (const auto& [value, message] : refused) {
    doslayer_value arguments[2] = {doslayer_value_number(1), value};
    EXPECT_EQ(doslayer_callv(program(), "PADR", arguments, 2, nullptr), DOSLAYER_BAD_ARGUMENT)
        << message;
    const std::string error = doslayer_last_error(program());
    EXPECT_NE(error.find("argument 2"), std::string::npos) << error;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
  EXPECT_EQ(doslayer_callv(program(), "PADR", nullptr, 1, nullptr), DOSLAYER_BAD_ARGUMENT);
  EXPECT_EQ(doslayer_callv(program(), nullptr, nullptr, 0, nullptr), DOSLAYER_BAD_ARGUMENT);

  char text[] = "copied";
  doslayer_value elements[] = {doslayer_value_string(text), doslayer_value_number(2.5),
                               doslayer_value_logical(7), doslayer_value_date(2'449'534)};
  doslayer_value array = doslayer_value_array(elements, 4);
  for (doslayer_value& element : elements) doslayer_value_release(&element);
  std::strcpy(text, "change");
  ASSERT_EQ(array.type, DOSLAYER_TYPE_ARRAY);
  ASSERT_EQ(array.count, 4u);
  EXPECT_EQ(std::string(array.elements[0].bytes), "copied");
  EXPECT_EQ(array.elements[1].number, 2.5);
  EXPECT_EQ(array.elements[2].integer, 1);
  EXPECT_EQ(array.elements[3].type, DOSLAYER_TYPE_DATE);
  EXPECT_EQ(array.elements[3].integer, 2'449'534);
  doslayer_value nested = doslayer_value_array(&array, 1);
  doslayer_value_release(&array);
  EXPECT_EQ(std::string(nested.elements[0].elements[0].bytes), "copied");
  doslayer_value_release(&nested);
  doslayer_value_release(nullptr);
  doslayer_value hosts_own{};
  hosts_own.type = DOSLAYER_TYPE_CHARACTER;
  hosts_own.bytes = text;
  hosts_own.length = 6;
  doslayer_value_release(&hosts_own);  // only made NIL: the bytes are the host's
  EXPECT_EQ(hosts_own.type, DOSLAYER_TYPE_NIL);
  EXPECT_EQ(doslayer_value_bytes(nullptr, 3).type, DOSLAYER_TYPE_NIL);
  doslayer_value empty = doslayer_value_string(nullptr);
  EXPECT_EQ(empty.type, DOSLAYER_TYPE_CHARACTER);
  EXPECT_EQ(empty.length, 0u);
  doslayer_value_release(&empty);
}

TEST_F(HostLibrary, AHostsOwnOperationsCallHostFunctionsByNameAsRoutines) {
  ForeignHost host;
  ASSERT_EQ(host.call(program(), "PADR", {"ab", 5, "*"}), DOSLAYER_OK);
  EXPECT_EQ(std::get<std::string>(host.result().value), "ab***");
  ASSERT_EQ(host.call(program(), "SETCOLOR", {"GR+/B"}), DOSLAYER_OK);
  EXPECT_EQ(std::get<std::string>(host.result().value), "W/N,N/W,N/N,N/N,N/W");
  ASSERT_EQ(host.call(program(), "SETCOLOR"), DOSLAYER_OK);
  EXPECT_EQ(std::get<std::string>(host.result().value), "GR+/B,N/W,N/N,N/N,N/W");
  ASSERT_EQ(host.call(program(), "FCREATE", {"C:\\OUT.TXT"}), DOSLAYER_OK);
  const std::int32_t handle = host.result_number();
  ASSERT_EQ(host.call(program(), "FWRITE", {handle, "written"}), DOSLAYER_OK);
  EXPECT_EQ(host.result_number(), 7);
  ASSERT_EQ(host.call(program(), "FCLOSE", {handle}), DOSLAYER_OK);
  EXPECT_TRUE(host.result_logical());
  EXPECT_EQ(host_file(folder() / "OUT.TXT"), "written");

  EXPECT_EQ(host.call(program(), "NO_SUCH_FN"), DOSLAYER_UNKNOWN_ROUTINE);
  EXPECT_NE(std::string(doslayer_last_error(program())).find("NO_SUCH_FN"), std::string::npos);
}

}  // namespace
