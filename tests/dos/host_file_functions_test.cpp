// The host language's low-level file functions over the emulated DOS.
#include "dos_fixture.hpp"

namespace doslayer::testing {
namespace {

using host::Value;

class HostFiles : public DosFixture {
 protected:
  Value call(std::string_view name, std::initializer_list<Value> arguments = {}) {
    return program_.host().call_function(
        name, std::span<const Value>(arguments.begin(), arguments.size()));
  }
  std::int32_t ferror() { return call("FERROR").integer_value(); }
};

TEST_F(HostFiles, OpenReadSeekAndClose) {
  const Value handle = call("FOPEN", {Value::string("FILE.TXT")});
  ASSERT_EQ(handle, Value::integer(5));
  EXPECT_EQ(ferror(), 0);
  // FREAD fills the start of the buffer passed by reference; the new value comes back as a
  // reference update for position 2.
  EXPECT_EQ(call("FREAD", {handle, Value::string("........").by_reference(), Value::integer(5)}),
            Value::integer(5));
  auto updates = program_.host().take_reference_updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].position, 2u);
  EXPECT_EQ(updates[0].value, Value::string("hello..."));
  EXPECT_TRUE(program_.host().take_reference_updates().empty());
  // No more than the buffer holds is read.
  EXPECT_EQ(call("FREAD", {handle, Value::string("..").by_reference(), Value::integer(100)}),
            Value::integer(2));
  EXPECT_EQ(program_.host().take_reference_updates().at(0).value, Value::string(", "));
  EXPECT_EQ(call("FSEEK", {handle, Value::integer(-5), Value::integer(2)}), Value::integer(7));
  EXPECT_EQ(call("FREADSTR", {handle, Value::integer(100)}), Value::string("world"));
  EXPECT_EQ(call("FSEEK", {handle, Value::integer(0), Value::integer(1)}), Value::integer(12));
  EXPECT_EQ(call("FSEEK", {handle, Value::integer(1)}), Value::integer(1));
  EXPECT_EQ(call("FCLOSE", {handle}), Value::logical(true));
  EXPECT_EQ(call("FCLOSE", {handle}), Value::logical(false));
  EXPECT_EQ(ferror(), 6);
}

TEST_F(HostFiles, CreateWriteAndTheDosTruncation) {
  const Value handle = call("FCREATE", {Value::string("new.dat")});
  ASSERT_EQ(handle, Value::integer(5));
  EXPECT_EQ(call("FWRITE", {handle, Value::string(std::string("ab\0cdef", 7))}), Value::integer(7));
  EXPECT_EQ(call("FWRITE", {handle, Value::string("xyz"), Value::integer(2)}), Value::integer(2));
  EXPECT_EQ(call("FWRITE", {handle, Value::string("xyz"), Value::integer(-1)}), Value::integer(0));
  EXPECT_EQ(call("FWRITE", {handle, Value::integer(5)}), Value::integer(0));
  EXPECT_EQ(read_file(c_ / "NEW.DAT"), std::string("ab\0cdefxy", 9));
  call("FSEEK", {handle, Value::integer(3)});
  EXPECT_EQ(call("FWRITE", {handle, Value::string("")}), Value::integer(0));  // sets the size
  call("FSEEK", {handle, Value::integer(0)});
  EXPECT_EQ(call("FREADSTR", {handle, Value::integer(10)}), Value::string("ab"));
  call("FCLOSE", {handle});
  EXPECT_EQ(read_file(c_ / "NEW.DAT"), std::string("ab\0", 3));
}

TEST_F(HostFiles, EraseRenameFileAndErrors) {
  EXPECT_EQ(call("FOPEN", {Value::string("NOPE.TXT")}), Value::integer(-1));
  EXPECT_EQ(ferror(), 2);
  // FERROR is the host's own value: the layer's last DOS error is untouched.
  EXPECT_EQ(program_.call("DOS_ERROR"), Value::integer(0));
  EXPECT_EQ(call("FOPEN", {Value::string("READONLY.TXT"), Value::integer(2)}), Value::integer(-1));
  EXPECT_EQ(ferror(), 5);
  EXPECT_EQ(call("FRENAME", {Value::string("FILE.TXT"), Value::string("READONLY.TXT")}),
            Value::integer(-1));
  EXPECT_EQ(read_file(c_ / "READONLY.TXT"), "keep");
  EXPECT_EQ(call("FRENAME", {Value::string("FILE.TXT"), Value::string("RENAMED.TXT")}),
            Value::integer(0));
  EXPECT_EQ(ferror(), 0);
  EXPECT_EQ(call("FILE", {Value::string("RENAMED.TXT")}), Value::logical(true));
  EXPECT_EQ(call("FILE", {Value::string("*.TXT")}), Value::logical(true));
  EXPECT_EQ(call("FILE", {Value::string("DIR")}), Value::logical(false));  // a folder
  EXPECT_EQ(call("FILE", {Value::string("FILE.TXT")}), Value::logical(false));
  EXPECT_EQ(call("FILE", {Value::integer(1)}), Value::logical(false));
  EXPECT_EQ(call("FERASE", {Value::string("RENAMED.TXT")}), Value::integer(0));
  EXPECT_EQ(call("FERASE", {Value::string("RENAMED.TXT")}), Value::integer(-1));
  EXPECT_EQ(ferror(), 2);
  EXPECT_FALSE(fs::exists(c_ / "RENAMED.TXT"));
  EXPECT_EQ(call("FOPEN", {}), Value::integer(-1));
}

TEST_F(HostFiles, DoserrtextGivesTheWordsOfTheLayersMessages) {
  const std::vector<std::pair<Value, const char*>> cases{
      {Value::integer(2), "file not found"},  {Value::integer(5), "access denied"},
      {Value::integer(33), "lock violation"}, {Value::integer(80), "file exists"},
      {Value::integer(7), "unknown"},         {Value::integer(-1), "unknown"},
      {Value::string("2"), "unknown"},
  };
  for (const auto& [code, words] : cases) {
    EXPECT_EQ(call("DOSERRTEXT", {code}), Value::string(words)) << host::describe(code);
  }
  EXPECT_EQ(call("DOSERRTEXT"), Value::string("unknown"));
}

TEST_F(HostFiles, FileKeepsTheProgramsTransferArea) {
  pc::Registers set;
  set.set_ah(0x1A);
  set.ds = 0x4000;
  set.dx = 0x0100;
  int21(set);
  machine().write_byte(0x4000, 0x0100 + 30, 'Z');
  EXPECT_EQ(call("FILE", {Value::string("FILE.TXT")}), Value::logical(true));
  pc::Registers get;
  get.set_ah(0x2F);
  get = int21(get);
  EXPECT_EQ(get.es, 0x4000);
  EXPECT_EQ(get.bx, 0x0100);
  EXPECT_EQ(machine().read_byte(0x4000, 0x0100 + 30), 'Z');
}

TEST_F(HostFiles, HandlesFromTheHostWorkWithTheRoutines) {
  const Value handle = call("FOPEN", {Value::string("FILE.TXT"), Value::integer(2)});
  EXPECT_EQ(program_.call("F_EOF", {handle}), Value::logical(false));
  call("FSEEK", {handle, Value::integer(0), Value::integer(2)});
  EXPECT_EQ(program_.call("F_EOF", {handle}), Value::logical(true));
  EXPECT_EQ(
      program_.call("DOSLOCK", {handle, Value::integer(0), Value::integer(0), Value::integer(4)}),
      Value::integer(0));
}

}  // namespace
}  // namespace doslayer::testing
