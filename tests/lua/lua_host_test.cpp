// The scripting host seen from C++: host functions that scripts replace, errors and program
// exits crossing between Lua and native code, events that run inside a busy native call.
#include "hosts/lua/lua_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host_error.hpp"

namespace doslayer::lua {
namespace {

using host::Value;
using ::testing::HasSubstr;

class LuaHostTest : public ::testing::Test {
 protected:
  LuaHostTest() {
    // Stand-ins for native code: a call that busy-waits 100 ms of virtual time, one that ends
    // the program and one that misuses the host.
    program.host().register_function("BUSY", [](host::Host& host, std::span<const Value>) {
      for (int i = 0; i < 100; ++i) host.machine().advance_nanoseconds(1'000'000);
      return Value::nil();
    });
    program.host().register_function("QUIT", [](host::Host&, std::span<const Value> arguments) {
      throw host::ProgramExit(static_cast<int>(arguments[0].number()));
      return Value::nil();
    });
    program.host().register_function("MISUSE", [](host::Host& host, std::span<const Value>) {
      return host.call_function("NO_SUCH_FN");
    });
  }

  RunOutcome run(const std::string& source) {
    if (!lua_host) lua_host = std::make_unique<LuaHost>(program);
    return lua_host->run_string(source);
  }

  Program program;
  std::unique_ptr<LuaHost> lua_host;
};

TEST_F(LuaHostTest, NativeCodeReachesAHostFunctionTheScriptReplaced) {
  ASSERT_EQ(run(R"(
      calls = 0
      function GET_SETCOL(...) calls = calls + 1; return select("#", ...), ... end
  )")
                .error,
            "");
  const Value arguments[] = {Value::string("x"), Value::nil()};
  EXPECT_EQ(program.host().call_function("GET_SETCOL", arguments), Value::integer(2));
  EXPECT_EQ(run("assert(calls == 1)").error, "");
}

TEST_F(LuaHostTest, FreadWritesItsBufferBackThroughTheReference) {
  std::string folder = (std::filesystem::temp_directory_path() / "doslayer-lua-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  { std::ofstream(std::filesystem::path(folder) / "NOTE.TXT") << "hello"; }
  program.machine().map_drive('C', folder);
  EXPECT_EQ(run(R"(
      local h = FOPEN("NOTE.TXT")
      local buffer = REF(string.rep(".", 8))
      assert(FREAD(h, buffer, 4) == 4)
      assert(buffer.value == "hell....", buffer.value)
      assert(FCLOSE(h))
  )")
                .error,
            "");
  std::filesystem::remove_all(folder);
}

TEST_F(LuaHostTest, AHostFunctionTheScriptDidNotReplaceRunsAsRegistered) {
  ASSERT_EQ(run("x = 1").error, "");
  const Value arguments[] = {Value::string("ab"), Value::integer(4)};
  EXPECT_EQ(program.host().call_function("PADR", arguments), Value::string("ab  "));
}

TEST_F(LuaHostTest, AKeptOriginalStillRunsTheRegisteredFunction) {
  const RunOutcome outcome = run(R"(
      local original = PADR
      function PADR(text, length) return "replaced" end
      assert(original("ab", 3) == "ab ", original("ab", 3))
      assert(PADR("ab", 3) == "replaced")
  )");
  EXPECT_EQ(outcome.error, "");
  const Value arguments[] = {Value::string("ab"), Value::integer(4)};
  EXPECT_EQ(program.host().call_function("PADR", arguments), Value::string("replaced"));
}

TEST_F(LuaHostTest, AnErrorInAReplacementReachesNativeCodeAsAScriptError) {
  ASSERT_EQ(run("function GET_SETCOL() error('colour failure') end").error, "");
  try {
    program.host().call_function("GET_SETCOL");
    FAIL() << "no error";
  } catch (const ScriptError& error) {
    EXPECT_THAT(error.what(), HasSubstr("colour failure"));
    EXPECT_THAT(error.what(), HasSubstr("stack traceback"));
  }
}

TEST_F(LuaHostTest, HostErrorsBecomeLuaErrorsThatPcallCatches) {
  const RunOutcome outcome = run(R"(
      local ok, message = pcall(function() MISUSE() end)
      assert(not ok)
      assert(message:find("there is no host function named 'NO_SUCH_FN'", 1, true), message)
      assert(message:find("chunk:2:", 1, true), message)
  )");
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

TEST_F(LuaHostTest, AProgramExitEndsTheScriptWithItsStatusEvenInsidePcall) {
  const RunOutcome outcome = run(R"(
      pcall(QUIT, 7)
      ended_late = true
      VID_INIT()
      never = true
  )");
  EXPECT_EQ(outcome.exit_status, 7);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(run("assert(never == nil)").exit_status, 7) << "the end stays pending";
}

TEST_F(LuaHostTest, AScheduledEventRunsInsideABusyNativeCall) {
  const RunOutcome outcome = run(R"(
      local seen
      pc.at(40, function() seen = pc.now() end)
      BUSY()
      assert(seen == 40, tostring(seen))
      pc.at(pc.now() + 10, function() error("inside the wait") end)
      local ok, message = pcall(BUSY)
      assert(not ok and message:find("inside the wait", 1, true), message)
  )");
  EXPECT_EQ(outcome.error, "");
}

// Events run inside whatever routine is busy. One that starts another routine is refused, by
// name, with the running routine's state untouched; the pc functions stay usable.
TEST_F(LuaHostTest, AnEventMayNotStartARoutineWhileOneRuns) {
  const RunOutcome outcome = run(R"(
      VID_INIT()
      MT_SET(7, 0, 2, 2, 2, 9)
      MT_SET(8, 0, 4, 2, 4, 9)
      MT_SET(9, 0, 6, 2, 6, 9)
      local table = MT_SAVE()
      ME_EVENT()  -- finds the mouse driver (and resets it) once
      local refused, moved
      pc.at(pc.now(), function()
        local ok, message = pcall(MT_RESTORE, "")
        refused = not ok and message
        pc.mouse(3 * 8, 4 * 8)
        moved = true
      end)
      local event = ME_EVENT()
      assert(moved, "the event ran inside ME_EVENT")
      assert(refused and refused:find(
          "MT_RESTORE cannot be called from a scheduled event while ME_EVENT is running", 1, true),
          tostring(refused))
      assert(MT_SAVE() == table, "the hot-area table is as it was")
      assert(ME_MESSAGE(event) == 8, "ME_EVENT saw the move: " .. event)
      -- Outside a routine the same callback may call routines.
      local called
      pc.at(pc.now() + 5, function() called = MT_SAVE() end)
      pc.advance(10)
      assert(called == table)
  )");
  EXPECT_EQ(outcome.error, "");
}

TEST_F(LuaHostTest, ARefusedRoutineInAnEventEndsTheBusyRoutineWithTheMessage) {
  const RunOutcome outcome = run(R"(
      VID_INIT()
      MT_SET(7, 0, 2, 2, 2, 9)
      pc.at(pc.now(), function() SAVE_SCRN() end)
      local ok, message = pcall(ME_EVENT)
      assert(not ok and message:find("SAVE_SCRN cannot be called from a scheduled event while "
                                     .. "ME_EVENT is running", 1, true), message)
      assert(#SAVE_SCRN() == 4010, "routines work again once the event is over")
  )");
  EXPECT_EQ(outcome.error, "");
}

TEST_F(LuaHostTest, InkeyInsideAnEventIsAnError) {
  for (const char* call : {"INKEY()", "INKEY(0)", "INKEY(0.5)"}) {
    const RunOutcome outcome = run(std::string(R"(
        local message
        pc.at(pc.now() + 1, function()
          local ok, m = pcall(function() return )") +
                                   call + R"( end)
          message = not ok and m
        end)
        pc.advance(2)
        assert(message and message:find("INKEY cannot be called from a pc.at event", 1, true),
               tostring(message))
        pc.type("A")
        assert(INKEY() == 65, "INKEY works outside events")
    )");
    EXPECT_EQ(outcome.error, "") << call;
  }
}

TEST_F(LuaHostTest, AFunctionTheRunTimeKeepsIsNilOnceItsHostIsGone) {
  std::optional<LuaHost> host;
  host.emplace(program);
  ASSERT_EQ(host->run_string("SETKEY(-1, function() return 'first' end)").error, "");
  // A new host where the first one was, whose first registry reference is the one the first
  // host's function had.
  host.reset();
  host.emplace(program);
  EXPECT_EQ(host->run_string(R"(
      SETKEY(-2, function() return 'second' end)
      assert(SETKEY(-1) == nil, "a function of a host that is gone")
      assert(SETKEY(-2)() == 'second', "this host's own comes back")
  )")
                .error,
            "");
}

TEST_F(LuaHostTest, ALuaErrorCarriesTheChunkLineAndTraceback) {
  const RunOutcome outcome = run("local x = 1\nerror('broken')");
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_THAT(outcome.error, HasSubstr("chunk:2: broken"));
  EXPECT_THAT(outcome.error, HasSubstr("stack traceback"));
}

TEST_F(LuaHostTest, ResultsMapBackToLuaValues) {
  program.host().register_function("ECHO", [](host::Host&, std::span<const Value> arguments) {
    return Value::array(host::Array(arguments.begin(), arguments.end()));
  });
  const RunOutcome outcome = run(R"(
      local all = ECHO("a\0b", 7, 2.5, true, STOD("20240101"), {1, {"x"}}, nil)
      assert(#all == 7, #all)    -- the trailing NIL is element 7, the NIL value
      assert(all[7] == NIL)
      assert(all[1] == "a\0b")
      assert(math.type(all[2]) == "integer" and all[2] == 7)
      assert(math.type(all[3]) == "float" and all[3] == 2.5)
      assert(all[4] == true)
      assert(DTOS(all[5]) == "20240101")
      assert(all[6][2][1] == "x")
  )");
  EXPECT_EQ(outcome.error, "");
}

TEST_F(LuaHostTest, APcallOfTheProgramsEndSeesWhatEnded) {
  const RunOutcome outcome = run(R"(
      local ok, ended = pcall(QUIT, 4)
      seen = tostring(ended)
      caught = ok
  )");
  EXPECT_EQ(outcome.exit_status, 4);
  lua_State* lua = lua_host->state();
  lua_getglobal(lua, "seen");
  EXPECT_STREQ(lua_tostring(lua, -1), "program ended with exit code 4");
  lua_getglobal(lua, "caught");
  EXPECT_FALSE(lua_toboolean(lua, -1));
  lua_pop(lua, 2);
}

TEST_F(LuaHostTest, AnErrorInAScheduledEventCarriesOneTraceback) {
  const RunOutcome outcome = run(R"(
      pc.at(10, function() error("inside the event") end)
      BUSY()
  )");
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_THAT(outcome.error, HasSubstr("inside the event"));
  const std::size_t first = outcome.error.find("stack traceback:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(outcome.error.find("stack traceback:", first + 1), std::string::npos) << outcome.error;
}

// A live front-end that only counts how often it is asked for input; the third time it ends
// the program, as a user's three Ctrl-C would.
class CountingFrontEnd final : public pc::FrontEnd {
 public:
  void present(pc::Machine& /*machine*/) override {}
  void deliver_input(pc::Machine& /*machine*/) override {
    if (++deliveries == 3) throw host::ProgramExit(130);
  }
  int deliveries = 0;
};

TEST_F(LuaHostTest, ALiveFrontEndIsAskedForInputWhilePureLuaCodeLoops) {
  CountingFrontEnd front_end;
  program.machine().attach(&front_end);
  program.machine().set_live(true);
  // The loop calls nothing of the host: only the count hook reaches the front-end.
  const RunOutcome outcome = run("local ok = pcall(function() while true do end end)\nleft = true");
  program.machine().set_live(false);
  program.machine().attach(nullptr);
  EXPECT_EQ(outcome.exit_status, 130);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(front_end.deliveries, 3);
  EXPECT_EQ(run("assert(left == nil)").exit_status, 130) << "pcall does not catch the end";
}

TEST_F(LuaHostTest, AScriptFileIsLoadedAsTextOnly) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::filesystem::path script = folder / ("doslayer-binary-" + std::to_string(::getpid()));
  {
    LuaHost writer(program);
    ASSERT_EQ(writer
                  .run_string("local f = assert(io.open('" + script.string() +
                              "', 'wb')) f:write(string.dump(function() end)) f:close()")
                  .error,
              "");
  }
  LuaHost reader(program);
  const RunOutcome outcome = reader.run_file(script.string());
  std::filesystem::remove(script);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_THAT(outcome.error, HasSubstr("attempt to load a binary chunk"));
}

// A script gets every argument, both in `arg` and as its own `...`, however many there are
// (the stack is grown for them; without that, a few dozen overran it).
TEST_F(LuaHostTest, AScriptTakesAnyNumberOfArguments) {
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("doslayer-arguments-" + std::to_string(::getpid()));
  {
    std::ofstream(script) << "local count = select('#', ...)\n"
                             "assert(count == #arg, 'arg has ' .. #arg .. ', ... has ' .. count)\n"
                             "assert(select(count, ...) == arg[count])\n"
                             "os.exit(count % 256)\n";
  }
  for (const std::size_t count : {42U, 43U, 1000U, 20000U}) {
    std::vector<std::string> arguments;
    for (std::size_t index = 0; index < count; ++index) arguments.push_back(std::to_string(index));
    LuaHost host(program);
    const RunOutcome outcome = host.run_file(script.string(), arguments);
    EXPECT_EQ(outcome.error, "") << count;
    EXPECT_EQ(outcome.exit_status, static_cast<int>(count % 256)) << count;
  }
  std::filesystem::remove(script);
}

class QuietFrontEnd final : public pc::FrontEnd {
 public:
  void present(pc::Machine& /*machine*/) override {}
  void deliver_input(pc::Machine& /*machine*/) override {}
};

// A reset, done or refused, as the script sees it: whether pc.reset raised (and what), the
// colour setting afterwards (the host's as new or as it was), and STANDARD, which reaches the
// script's GET_SETCOL only while the host's override is on.
constexpr const char* reset_script = R"(
    function GET_SETCOL() __SETCOL("GR+/B,W/N") end
    SETCOLOR("W+/B")
    local done, message = pcall(pc.reset)
    assert(STANDARD() == 0x1E, "native code reaches the replacement")
    assert(done == (wanted_error == nil), tostring(message))
    assert(done or message:find(wanted_error, 1, true), message)
    assert(SETCOLOR() == wanted_colours, SETCOLOR())
)";

TEST_F(LuaHostTest, AResetKeepsTheFrontEndAndWhatTheScriptingHostSetUp) {
  QuietFrontEnd front_end;
  program.machine().attach(&front_end);
  const RunOutcome outcome =
      run(std::string("wanted_colours = 'W/N,N/W,N/N,N/N,N/W'") + reset_script);
  EXPECT_EQ(program.machine().front_end(), &front_end);
  program.machine().attach(nullptr);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(run(R"(
      local message
      pc.at(pc.now() + 1, function() message = select(2, pcall(INKEY)) end)
      pc.advance(2)
      assert(message:find("INKEY cannot be called from a pc.at event", 1, true), message)
  )")
                .error,
            "")
      << "the scripting host's idle for INKEY";
}

TEST_F(LuaHostTest, ARefusedResetLeavesTheProgramAsItWas) {
  LuaHostOptions options;
  options.reset_program = [](Program& /*program*/) { throw std::runtime_error("not now"); };
  lua_host = std::make_unique<LuaHost>(program, options);
  QuietFrontEnd front_end;
  program.machine().attach(&front_end);
  const RunOutcome refused = run(std::string("wanted_error = 'pc.reset: not now'\n") +
                                 "wanted_colours = 'W+/B,N/W,N/N,N/N,N/W'" + reset_script);
  EXPECT_EQ(program.machine().front_end(), &front_end);
  program.machine().attach(nullptr);
  EXPECT_EQ(refused.error, "");
  // Live, the machine keeps pace with real time for a person watching: never reset.
  program.machine().set_live(true);
  const RunOutcome live =
      run(std::string("wanted_error = 'pc.reset: a live program is not reset'\n") +
          "wanted_colours = 'W+/B,N/W,N/N,N/N,N/W'" + reset_script);
  program.machine().set_live(false);
  EXPECT_EQ(live.error, "");
}

}  // namespace
}  // namespace doslayer::lua

namespace doslayer::lua {
namespace {

// Every global function the bundled run time defines in Lua is described for `doslayer
// routines`, as a host function is, or is the Lua side of a host function (which has its
// description), or an abbreviation; and every description names such a global.
TEST(BundledRunTime, EveryFunctionItDefinesIsDescribed) {
  Program program;
  LuaHost lua_host(program);
  std::set<std::string> described;
  for (const auto& function : lua_host.bundled_functions()) {
    EXPECT_FALSE(function.parameters.empty()) << function.name;
    EXPECT_FALSE(function.result.empty()) << function.name;
    described.insert(function.name);
  }
  std::set<std::string> abbreviated;
  for (const auto& [abbreviation, name] : lua_host.abbreviations()) {
    abbreviated.insert(abbreviation);
    EXPECT_EQ(abbreviation, name.substr(0, abbreviation.size()));
  }
  ASSERT_EQ(lua_host
                .run_string(R"(
      bundled = {}
      for name, value in pairs(_G) do
        if type(value) == "function" then
          local source = debug.getinfo(value, "S").source
          if source:match("^=.*%.lua$") then bundled[#bundled + 1] = name end
        end
      end
  )")
                .error,
            "");
  lua_State* lua = lua_host.state();
  lua_getglobal(lua, "bundled");
  const auto count = static_cast<lua_Integer>(lua_rawlen(lua, -1));
  std::set<std::string> defined;
  for (lua_Integer index = 1; index <= count; ++index) {
    lua_rawgeti(lua, -1, index);
    defined.insert(lua_tostring(lua, -1));
    lua_pop(lua, 1);
  }
  lua_pop(lua, 1);
  ASSERT_GT(defined.size(), 30U);
  for (const std::string& name : defined) {
    const bool host_function = program.host().function_description(name) != nullptr;
    EXPECT_TRUE(described.contains(name) || host_function || abbreviated.contains(name)) << name;
  }
  for (const std::string& name : described) EXPECT_TRUE(defined.contains(name)) << name;
}

}  // namespace
}  // namespace doslayer::lua
