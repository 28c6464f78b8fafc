// The host language's keyboard functions in C++: INKEY's waits through the host's idle, the
// default idle over the machine's, and SETKEY keeping host code as the host's own object.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_error.hpp"
#include "pc/bios/keyboard_bios.hpp"
#include "program/program.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"

namespace doslayer {
namespace {

using host::Value;

constexpr pc::Keystroke letter_a{0x1E, 'a'};

class RuntimeKeyboard : public ::testing::Test {
 protected:
  Value call(std::string_view name, std::vector<Value> arguments = {}) {
    return program_.host().call_function(name, arguments);
  }
  std::uint64_t now_milliseconds() { return program_.machine().now_nanoseconds() / 1'000'000; }
  Program program_;
};

TEST_F(RuntimeKeyboard, InkeyWaitsInVirtualTimeAsItsSecondsSay) {
  EXPECT_EQ(call("INKEY"), Value::integer(0)) << "no seconds: it only looks";
  EXPECT_EQ(now_milliseconds(), 0U);
  EXPECT_EQ(call("INKEY", {Value::real(0.5)}), Value::integer(0));
  EXPECT_EQ(now_milliseconds(), 500U) << "a positive number waits that long";
  program_.machine().schedule_at(700'000'000,
                                 [](pc::Machine& machine) { machine.keyboard().type(letter_a); });
  EXPECT_EQ(call("INKEY", {Value::integer(0)}), Value::integer('a')) << "0 waits for the key";
  EXPECT_EQ(now_milliseconds(), 700U);
  EXPECT_EQ(call("LASTKEY"), Value::integer('a'));
  EXPECT_THROW(call("INKEY", {Value::integer(0)}), pc::InputStall)
      << "a headless wait for ever with nothing to bring a key";
  EXPECT_THROW(call("INKEY", {Value::string("5")}), host::HostError);
}

// A program that waits for the user a tenth of a second at a time, on a headless machine with
// nothing scheduled: after ten minutes of virtual time without an answer the next wait ends
// the program, instead of the virtual clock running on for ever. One long wait is not cut,
// and a key taken (or a wait where one could come) starts the count again.
TEST_F(RuntimeKeyboard, WaitsNothingCanAnswerEndAfterTenMinutes) {
  const auto wait_until_stalled = [this] {
    for (int wait = 0; wait < 100'000; ++wait) {
      try {
        EXPECT_EQ(call("INKEY", {Value::real(0.1)}), Value::integer(0));
      } catch (const pc::InputStall& stall) {
        EXPECT_NE(std::string(stall.what()).find("keeps waiting for a key, but none can come"),
                  std::string::npos);
        return wait;
      }
    }
    return -1;
  };
  EXPECT_EQ(call("INKEY", {Value::integer(3600)}), Value::integer(0)) << "one long wait ends";
  EXPECT_THROW(call("INKEY", {Value::real(0.1)}), pc::InputStall) << "an hour unanswered";

  program_.machine().schedule_at(program_.machine().now_nanoseconds() + 300'000'000'000,
                                 [](pc::Machine& machine) { machine.keyboard().type(letter_a); });
  EXPECT_EQ(call("INKEY", {Value::integer(400)}), Value::integer('a')) << "the key resets";
  const std::uint64_t counted_from = now_milliseconds();
  EXPECT_EQ(wait_until_stalled(), 6000) << "6,000 waits of a tenth of a second";
  EXPECT_EQ(now_milliseconds() - counted_from, 600'000U);

  program_.machine().schedule_at(program_.machine().now_nanoseconds() + 3'600'000'000'000,
                                 [](pc::Machine&) {});
  for (int wait = 0; wait < 50; ++wait) {
    EXPECT_EQ(call("INKEY", {Value::integer(60)}), Value::integer(0))
        << "an event to come: input could come with it";
  }
}

TEST_F(RuntimeKeyboard, InkeyInsideAScheduledEventIsRefused) {
  std::string refusal;
  program_.machine().schedule_at(1'000'000, [this, &refusal](pc::Machine&) {
    try {
      call("INKEY");
    } catch (const host::HostError& error) {
      refusal = error.what();
    }
  });
  program_.machine().advance_nanoseconds(2'000'000);
  EXPECT_NE(refusal.find("INKEY cannot be called from a scheduled event"), std::string::npos)
      << refusal;
}

// An idle that a host installs: it counts the waits and their timeouts, and the third brings a
// key (on a headless machine with nothing scheduled, where the default idle would stall).
class CountingIdle final : public KeyboardIdle {
 public:
  void inkey_begins(pc::Machine& machine) override {
    ++inkeys;
    KeyboardIdle::inkey_begins(machine);
  }
  void idle(pc::Machine& machine, std::chrono::nanoseconds timeout, bool for_ever) override {
    EXPECT_TRUE(for_ever);
    timeouts.push_back(timeout);
    if (timeouts.size() == 3) machine.keyboard().type(letter_a);
  }
  int inkeys = 0;
  std::vector<std::chrono::nanoseconds> timeouts;
};

TEST_F(RuntimeKeyboard, InkeyWaitsWithTheIdleTheHostInstalledAcrossResets) {
  auto idle = std::make_shared<CountingIdle>();
  program_.set_keyboard_idle(idle);
  EXPECT_EQ(call("INKEY", {Value::integer(0)}), Value::integer('a'));
  EXPECT_EQ(idle->inkeys, 1);
  EXPECT_EQ(idle->timeouts, std::vector<std::chrono::nanoseconds>(3, std::chrono::milliseconds(55)))
      << "a wait for ever looks again every BIOS timer tick";
  EXPECT_EQ(now_milliseconds(), 0U) << "the host's idle moved no time";
  // A reset keeps it, whether it takes the functions over or registers them anew.
  program_.reset();
  call("INKEY");
  EXPECT_EQ(idle->inkeys, 2);
  program_.host().register_function(
      "EXTRA", [](host::Host&, std::span<const Value>) { return Value::nil(); });
  program_.reset();
  call("INKEY");
  EXPECT_EQ(idle->inkeys, 3);
  program_.set_keyboard_idle(nullptr);
  call("INKEY");
  EXPECT_EQ(idle->inkeys, 3) << "null puts the default back";
}

TEST_F(RuntimeKeyboard, SetkeyKeepsTheHostsObjectPerKeyAndGivesTheOneBefore) {
  const Value first = Value::host_object(std::make_shared<const host::HostObject>());
  const Value second = Value::host_object(std::make_shared<const host::HostObject>());
  const Value f1 = Value::integer(28);
  EXPECT_EQ(call("SETKEY", {f1}), Value::nil());
  EXPECT_EQ(call("SETKEY", {f1, first}), Value::nil());
  EXPECT_EQ(call("SETKEY", {f1}).object(), first.object());
  EXPECT_EQ(call("SETKEY", {Value::integer(-1)}), Value::nil()) << "one action per key";
  EXPECT_EQ(call("SETKEY", {f1, second}).object(), first.object());
  EXPECT_EQ(call("SETKEY", {f1, Value::nil()}).object(), second.object());
  EXPECT_EQ(call("SETKEY", {f1}), Value::nil()) << "NIL cleared it";
  for (const Value& refused : {Value::integer(5), Value::string("F1"), Value::unclassified()}) {
    EXPECT_THROW(call("SETKEY", {f1, refused}), host::HostError) << host::describe(refused);
  }
  EXPECT_THROW(call("SETKEY", {Value::real(2.5), first}), host::HostError);
  EXPECT_EQ(call("SETKEY", {f1}), Value::nil()) << "a refused action sets nothing";
}

TEST(KeyNames, NameTheLanguagesCodesOfKeysThatCanBeTyped) {
  std::map<std::string, int> codes;
  for (const KeyName& key : key_names()) {
    EXPECT_TRUE(codes.emplace(key.name, key.code).second) << key.name << " named twice";
    if (key.code > 1000) continue;  // a mouse event
    const std::optional<pc::Keystroke> typed = keystroke_for_code(key.code);
    ASSERT_TRUE(typed) << key.name;
    EXPECT_EQ(key_code(*typed), key.code) << key.name << " is a key INKEY reads back";
  }
  const std::vector<std::pair<std::string, int>> known{
      {"ESC", 27},         {"ENTER", 13},    {"RETURN", 13},      {"CTRL_RET", 10},
      {"TAB", 9},          {"SH_TAB", 271},  {"BS", 8},           {"SPACE", 32},
      {"UP", 5},           {"DOWN", 24},     {"LEFT", 19},        {"RIGHT", 4},
      {"HOME", 1},         {"END", 6},       {"PGUP", 18},        {"PGDN", 3},
      {"INS", 22},         {"DEL", 7},       {"CTRL_LEFT", 26},   {"CTRL_RIGHT", 2},
      {"CTRL_HOME", 29},   {"CTRL_END", 23}, {"CTRL_PGUP", 31},   {"CTRL_PGDN", 30},
      {"CTRL_A", 1},       {"CTRL_W", 23},   {"CTRL_Y", 25},      {"ALT_A", 286},
      {"ALT_Z", 300},      {"ALT_1", 376},   {"ALT_0", 385},      {"F1", 28},
      {"F2", -1},          {"F10", -9},      {"SH_F1", -10},      {"CTRL_F1", -20},
      {"ALT_F10", -39},    {"F11", -40},     {"F12", -41},        {"SH_F12", -43},
      {"CTRL_F11", -44},   {"ALT_F12", -47}, {"MOUSEMOVE", 1001}, {"LBUTTONDOWN", 1002},
      {"RBUTTONUP", 1005},
  };
  for (const auto& [name, code] : known) EXPECT_EQ(codes[name], code) << name;
}

}  // namespace
}  // namespace doslayer
