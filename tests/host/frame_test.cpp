#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "layer/table/layer_state.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::host {
namespace {

using Context = RoutineCall;

// What a probe routine read from its frame, so tests can look at the operations one by one.
struct Reading {
  std::uint16_t count = 0;
  std::vector<std::uint16_t> types;
  std::vector<std::int16_t> ints;
  std::vector<std::int32_t> longs;
  std::vector<std::int16_t> logicals;
  std::vector<std::uint16_t> lengths;
  std::vector<bool> has_string;
};
Reading reading;

void PROBE(Context& context) {
  HostInterface& host = context.host;
  reading = {};
  reading.count = host.host_param_count();
  for (int n = 0; n <= reading.count + 1; ++n) {
    reading.types.push_back(host.host_param_type(n));
    reading.ints.push_back(host.host_param_int(n));
    reading.longs.push_back(host.host_param_long(n));
    reading.logicals.push_back(host.host_param_logical(n));
    reading.lengths.push_back(host.host_param_length(n));
    reading.has_string.push_back(host.host_param_string(n) != nullptr);
  }
}

void TWICE(Context& context) {
  context.host.host_return_int(1);
  context.host.host_return_string("second");
}

void NOTHING(Context&) {}

void BYTES(Context& context) {
  static const char bytes[] = {'a', '\0', 'b'};
  context.host.host_return_bytes(bytes, 3);
}

void PINMANY(Context& context) {
  // Pins the first parameter and then parameters 2..count, one pin each.
  for (int n = 1; n <= context.host.host_param_count(); ++n) context.host.host_param_string(n);
  context.host.host_return_logical(1);
}

const char* released_pointer = nullptr;
void RELEASE(Context& context) {
  released_pointer = context.host.host_param_string(1);
  context.host.host_release_locks();
}

std::vector<void*> blocks;
void ALLOC(Context& context) {
  void* block = context.host.host_alloc(static_cast<std::uint16_t>(context.host.host_param_int(1)));
  if (block != nullptr) blocks.push_back(block);
  context.host.host_return_logical(block != nullptr);
}
void FREE(Context& context) {
  context.host.host_free(blocks.at(static_cast<std::size_t>(context.host.host_param_int(1))));
}

// Reads its string, calls back into host code, then reads the string again through the same
// pointer and returns it: the nested call must leave the outer frame as it was.
void OUTER(Context& context) {
  const char* text = context.host.host_param_string(1);
  context.host.host_call_function("CALLBACK");
  context.host.host_return_string(text);
}
std::string inner_seen;
void INNER(Context& context) {
  inner_seen = context.host.host_param_string(1);
  context.host.host_return_string("inner result");
}
void NOFUNC(Context& context) {
  context.host.host_call_function("NO_SUCH_FN");
}

// Fills a block of the size of parameter 1 with 'a', 'b', ... and returns its first parameter
// 2 bytes as the block itself.
void RETBLOCK(Context& context) {
  const auto size = static_cast<std::uint16_t>(context.host.host_param_int(1));
  auto* block = static_cast<char*>(context.host.host_alloc(size));
  for (std::uint16_t index = 0; index < size; ++index)
    block[index] = static_cast<char>('a' + index % 26);
  context.host.host_return_block(block, static_cast<std::uint16_t>(context.host.host_param_int(2)));
}
// Returns as its result a block it was never given.
void RETFOREIGN(Context& context) {
  static char foreign[4] = {'x', 'y', 'z', '\0'};
  context.host.host_return_block(foreign, 3);
}
// Calls CALLBACK twice and returns how often it ran, as a string of its results.
void CALLTWICE(Context& context) {
  context.host.host_call_function("CALLBACK");
  context.host.host_call_function("callback");
}

constexpr std::array<Routine<RoutineCall>, 10> test_routines{{
    {"PROBE", &PROBE, "", ""},
    {"TWICE", &TWICE, "", ""},
    {"NOTHING", &NOTHING, "", ""},
    {"BYTES", &BYTES, "", ""},
    {"PINMANY", &PINMANY, "", ""},
    {"RELEASE", &RELEASE, "", ""},
    {"ALLOC", &ALLOC, "", ""},
    {"FREE", &FREE, "", ""},
    {"OUTER", &OUTER, "", ""},
    {"INNER", &INNER, "", ""},
}};
constexpr std::array<Routine<RoutineCall>, 4> more_routines{{{"NOFUNC", &NOFUNC, "", ""},
                                                             {"RETBLOCK", &RETBLOCK, "", ""},
                                                             {"RETFOREIGN", &RETFOREIGN, "", ""},
                                                             {"CALLTWICE", &CALLTWICE, "", ""}}};

class HostFrameTest : public ::testing::Test {
 protected:
  HostFrameTest() : table_(routine_entries(test_routines)), host_(machine_, state_, table_) {
    table_.add(routine_entries(more_routines));
  }
  pc::Machine machine_;
  LayerState state_;
  RoutineTable table_;
  Host host_;
};

TEST_F(HostFrameTest, ReadsEveryKindOfParameterAsTheHostInterfaceDefines) {
  const std::vector<Value> parameters{
      Value::string(std::string("ab\0c", 4)),
      Value::integer(65536 + 5),
      Value::real(3.99),
      Value::real(-3.99),
      Value::logical(true),
      Value::date(2451545),
      Value::nil(),
      Value::array({Value::integer(1)}),
      Value::unclassified(),
      Value::integer(7).by_reference(),
      Value::logical(false),
  };
  host_.call("PROBE", parameters);
  EXPECT_EQ(reading.count, 11);
  // Position 0 gives the count; a position above the count reads as missing.
  EXPECT_EQ(reading.types,
            (std::vector<std::uint16_t>{11, 1, 2, 2, 2, 4, 8, 0, 0x200, 0, 2 + 32, 4, 0}));
  EXPECT_EQ(reading.ints, (std::vector<std::int16_t>{0, 0, 5, 3, -3, 0, 0, 0, 0, 0, 7, 0, 0}));
  EXPECT_EQ(reading.longs,
            (std::vector<std::int32_t>{0, 0, 65541, 3, -3, 0, 2451545, 0, 0, 0, 7, 0, 0}));
  EXPECT_EQ(reading.logicals, (std::vector<std::int16_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reading.lengths, (std::vector<std::uint16_t>{0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reading.has_string, (std::vector<bool>{false, true, false, false, false, false, false,
                                                   false, false, false, false, false, false}));
}

TEST_F(HostFrameTest, AValueCarryingTheHostsObjectIsUnclassifiedAndKeepsTheObject) {
  const auto object = std::make_shared<const HostObject>();
  const Value value = Value::host_object(object);
  const std::vector<Value> parameters{value};
  host_.call("PROBE", parameters);
  EXPECT_EQ(reading.types, (std::vector<std::uint16_t>{1, 0, 0}));
  EXPECT_EQ(value.kind(), ValueKind::unclassified);
  EXPECT_EQ(value.object(), object.get());
  const Value copy = value;
  EXPECT_EQ(copy, value) << "a copy carries the same object";
  EXPECT_NE(value, Value::host_object(std::make_shared<const HostObject>()));
  EXPECT_NE(value, Value::unclassified());
  EXPECT_EQ(Value::array({Value::integer(1)}).object(), nullptr);
}

TEST_F(HostFrameTest, CodeBlocksRunThroughTheRunnerTheirHostInstalled) {
  // A runner that knows one object: it runs it by giving back the sum of the arguments.
  const auto block = std::make_shared<const HostObject>();
  const Value code = Value::host_object(block);
  host_.set_code_runner(
      [&](const Value& value, std::span<const Value> arguments) -> std::optional<Value> {
        if (value.object() != block.get()) return std::nullopt;
        std::int32_t sum = 0;
        for (const Value& argument : arguments) sum += argument.integer_value();
        return Value::integer(sum);
      });
  const std::vector<Value> arguments{Value::integer(2), Value::integer(40)};
  EXPECT_EQ(host_.run_code(code, arguments), Value::integer(42));
  // Another host's object, a value that carries none, and any value once no runner is there
  // are refused.
  EXPECT_THROW(host_.run_code(Value::host_object(std::make_shared<const HostObject>())), HostError);
  EXPECT_THROW(host_.run_code(Value::string("x")), HostError);
  host_.set_code_runner({});
  EXPECT_THROW(host_.run_code(code), HostError);
}

TEST_F(HostFrameTest, DoublesOutsideTheLongRangeReadAsIntegerIndefinite) {
  const double huge = 1e12;
  const std::vector<Value> parameters{
      Value::real(huge),         Value::real(-huge),
      Value::real(std::nan("")), Value::real(std::numeric_limits<double>::infinity()),
      Value::real(2147483647.9), Value::real(-2147483648.5)};
  host_.call("PROBE", parameters);
  EXPECT_EQ(reading.longs[1], std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(reading.longs[2], std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(reading.longs[3], std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(reading.longs[4], std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(reading.ints[1], 0) << "the low 16 bits of 80000000h";
  EXPECT_EQ(reading.longs[5], 2147483647);
  EXPECT_EQ(reading.longs[6], std::numeric_limits<std::int32_t>::min());
}

TEST_F(HostFrameTest, ResultSlotStartsNilAndTheLastResultWins) {
  EXPECT_TRUE(host_.call("NOTHING").is_nil());
  EXPECT_EQ(host_.call("TWICE"), Value::string("second"));
  EXPECT_EQ(host_.call("BYTES"), Value::string(std::string("a\0b", 3)));
}

TEST_F(HostFrameTest, ASeventeenthPinIsAHostErrorNamingTheRoutine) {
  std::vector<Value> sixteen(16, Value::string("x"));
  EXPECT_EQ(host_.call("PINMANY", sixteen), Value::logical(true));
  std::vector<Value> seventeen(17, Value::string("x"));
  try {
    host_.call("PINMANY", seventeen);
    FAIL() << "a 17th pin must abort the call";
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("PINMANY"), std::string::npos) << error.what();
  }
  EXPECT_EQ(host_.call_depth(), 0u) << "the aborted frame is gone";
  EXPECT_EQ(host_.call("PINMANY", sixteen), Value::logical(true)) << "and nothing is corrupted";
}

TEST_F(HostFrameTest, PinningTheSameParameterTwiceTakesOnePin) {
  std::vector<Value> parameters(16, Value::string("x"));
  parameters[0] = Value::string("again");
  // PINMANY pins 1..16; pinning 1 again must not count as a 17th.
  EXPECT_NO_THROW(host_.call("PINMANY", parameters));
}

TEST_F(HostFrameTest, ReleasedPinsAreFreedSoAStaleUseIsDetectable) {
  const std::vector<Value> parameters{Value::string("pinned")};
  host_.call("RELEASE", parameters);
  // The pointer is dangling now; under AddressSanitizer (where pins are copies) a read of it is
  // reported. Here we only check that it was a copy and not the host's own storage.
  if constexpr (pins_are_copies) {
    EXPECT_NE(released_pointer, parameters[0].bytes().data());
  } else {
    EXPECT_EQ(released_pointer, parameters[0].bytes().data());
  }
}

TEST_F(HostFrameTest, MemoryBudgetMakesAllocationFailAndBlocksAreCounted) {
  blocks.clear();
  host_.set_memory_budget(100);
  EXPECT_EQ(host_.call("ALLOC", {std::vector<Value>{Value::integer(60)}}), Value::logical(true));
  EXPECT_EQ(host_.call("ALLOC", {std::vector<Value>{Value::integer(60)}}), Value::logical(false));
  EXPECT_EQ(host_.live_blocks(), 1u);
  host_.call("FREE", {std::vector<Value>{Value::integer(0)}});
  EXPECT_EQ(host_.live_blocks(), 0u);
  EXPECT_THROW(host_.call("FREE", {std::vector<Value>{Value::integer(0)}}), HostError)
      << "a block given back twice is reported";
}

TEST_F(HostFrameTest, CallBackRunsHostCodeThatReentersTheLayer) {
  int callbacks = 0;
  host_.register_function("CALLBACK", [&](Host& host, std::span<const Value>) {
    ++callbacks;
    EXPECT_EQ(host.call_depth(), 1u);
    const std::vector<Value> inner{Value::string("inner parameter")};
    EXPECT_EQ(host.call("INNER", inner), Value::string("inner result"));
    return Value::nil();
  });
  const std::vector<Value> outer{Value::string("outer parameter")};
  EXPECT_EQ(host_.call("OUTER", outer), Value::string("outer parameter"));
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(inner_seen, "inner parameter");
}

// A routine's own block as its result: the bytes it holds, the block taken back; a block
// the host never gave out, or more bytes than the block has, is a host run-time error.
TEST_F(HostFrameTest, ABlockReturnedAsTheResultIsTakenBackWithItsBytes) {
  struct Case {
    int size;
    int length;
    std::string expected;
  };
  for (const Case& test :
       std::vector<Case>{{4010, 4010, ""}, {30, 28, ""}, {5, 0, ""}, {0, 0, ""}}) {
    std::string expected;
    for (int index = 0; index < test.length; ++index)
      expected += static_cast<char>('a' + index % 26);
    const std::vector<Value> parameters{Value::integer(test.size), Value::integer(test.length)};
    EXPECT_EQ(host_.call("RETBLOCK", parameters), Value::string(expected)) << test.size;
    EXPECT_EQ(host_.live_blocks(), 0u) << test.size;
    EXPECT_EQ(host_.live_block_bytes(), 0u) << test.size;
  }
  const std::vector<Value> too_long{Value::integer(8), Value::integer(9)};
  EXPECT_THROW(host_.call("RETBLOCK", too_long), HostError);
  EXPECT_THROW(host_.call("RETFOREIGN"), HostError);
}

// A later block may take the storage of a result the host has dropped, never of one it holds:
// every held result keeps its bytes however many blocks are made and dropped meanwhile.
TEST_F(HostFrameTest, AResultTheHostHoldsKeepsItsBytesWhileLaterBlocksAreMade) {
  const auto expected = [](int length) {
    std::string bytes;
    for (int index = 0; index < length; ++index) bytes += static_cast<char>('a' + index % 26);
    return bytes;
  };
  const auto returned_block = [&](int length) {
    const std::vector<Value> parameters{Value::integer(64), Value::integer(length)};
    return host_.call("RETBLOCK", parameters);
  };
  std::vector<std::pair<int, Value>> held;
  for (int length = 1; length <= 40; ++length) {
    Value result = returned_block(length);
    if (length % 3 != 0) held.emplace_back(length, std::move(result));  // the rest dropped
    for (const auto& [held_length, value] : held) {
      ASSERT_EQ(value, Value::string(expected(held_length))) << held_length << " after " << length;
    }
  }
  EXPECT_EQ(host_.live_blocks(), 0u);
}

// A host function registered again is the one that runs from then on, even under a name the
// host looked up just before; one that replaces itself while it runs finishes as it began.
TEST_F(HostFrameTest, AHostFunctionRegisteredAgainRunsFromThenOn) {
  std::string ran;
  host_.register_function("CALLBACK", [&](Host&, std::span<const Value>) {
    ran += "1";
    return Value::nil();
  });
  host_.call("CALLTWICE");
  host_.register_function("CALLBACK", [&](Host& host, std::span<const Value>) {
    const std::string before = ran;
    host.register_function("CALLBACK", [&](Host&, std::span<const Value>) {
      ran += "3";
      return Value::nil();
    });
    ran = before + "2";  // still running, its captures intact, after replacing itself
    return Value::nil();
  });
  host_.call("CALLTWICE");
  EXPECT_EQ(ran, "1123");
}

// A host made anew takes over another's functions (each with its registration), descriptions
// and count of changes (the other is left with none); it is refused while a host function
// runs, on either host.
TEST_F(HostFrameTest, AHostTakesOverAnothersFunctions) {
  host_.register_function(
      "CALLBACK", [](Host&, std::span<const Value>) { return Value::string("taken over"); });
  host_.describe_function("CALLBACK", "none", "character");
  const std::uint64_t changes = host_.function_changes();
  const std::uint64_t registration = host_.function_registration("CALLBACK");
  EXPECT_EQ(changes, 2u);
  Host fresh(machine_, state_, table_);
  fresh.take_functions(host_);
  EXPECT_EQ(fresh.function_registration("CALLBACK"), registration);
  EXPECT_EQ(fresh.call_function("CALLBACK"), Value::string("taken over"));
  ASSERT_NE(fresh.function_description("CALLBACK"), nullptr);
  EXPECT_EQ(fresh.function_description("CALLBACK")->result, "character");
  EXPECT_EQ(fresh.function_changes(), changes);
  EXPECT_FALSE(host_.has_function("CALLBACK"));
  EXPECT_EQ(host_.function_description("CALLBACK"), nullptr);
  EXPECT_EQ(host_.function_changes(), 0u);
  EXPECT_THROW(host_.call_function("CALLBACK"), HostError);

  bool refused = false;
  fresh.register_function("TAKER", [&](Host& self, std::span<const Value>) {
    try {
      host_.take_functions(self);
    } catch (const std::logic_error&) {
      refused = true;
    }
    return Value::nil();
  });
  fresh.call_function("TAKER");
  EXPECT_TRUE(refused);
  EXPECT_TRUE(fresh.has_function("TAKER"));
  EXPECT_EQ(fresh.function_changes(), changes + 1);
}

// A call back at a defined point (above) may re-enter the layer; a scheduled event, which runs
// wherever the routine happens to advance the clock, may not: it is refused, naming both.
TEST_F(HostFrameTest, AScheduledEventMayNotStartARoutineWhileOneRuns) {
  std::string refusal;
  bool inner_ran = false;
  host_.register_function("CALLBACK", [&](Host& host, std::span<const Value>) {
    host.machine().schedule_at(host.machine().now_nanoseconds(), [&](pc::Machine&) {
      try {
        const std::vector<Value> inner{Value::string("from the event")};
        host.call("INNER", inner);
        inner_ran = true;
      } catch (const HostError& error) {
        refusal = error.what();
      }
    });
    host.machine().advance_nanoseconds(1000);
    return Value::nil();
  });
  inner_seen.clear();
  const std::vector<Value> outer{Value::string("outer parameter")};
  EXPECT_EQ(host_.call("OUTER", outer), Value::string("outer parameter"));
  EXPECT_FALSE(inner_ran);
  EXPECT_EQ(inner_seen, "");
  EXPECT_EQ(refusal,
            "INNER cannot be called from a scheduled event while OUTER is running: routines run "
            "one at a time");
  EXPECT_EQ(host_.call_depth(), 0u);
  // With no routine running an event may call one.
  machine_.schedule_at(machine_.now_nanoseconds(), [&](pc::Machine&) {
    const std::vector<Value> inner{Value::string("between calls")};
    host_.call("INNER", inner);
  });
  machine_.advance_nanoseconds(1000);
  EXPECT_EQ(inner_seen, "between calls");
}

TEST_F(HostFrameTest, AnUnknownHostFunctionIsAHostError) {
  try {
    host_.call("NOFUNC");
    FAIL();
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("NO_SUCH_FN"), std::string::npos);
  }
}

TEST_F(HostFrameTest, StringsLongerThanTheHostAllowsAreRefused) {
  const std::vector<Value> parameters{Value::string(std::string(65536, 'x'))};
  EXPECT_THROW(host_.call("PROBE", parameters), HostError);
  const std::vector<Value> longest{Value::string(std::string(65535, 'x'))};
  host_.call("PROBE", longest);
  EXPECT_EQ(reading.lengths[1], 65535);
}

TEST(HostValues, JulianDayNumbersGoBothWays) {
  EXPECT_EQ(julian_day_number(2000, 1, 1), 2451545);
  EXPECT_EQ(julian_day_number(1980, 1, 1), 2444240);
  const CalendarDate date = calendar_date(2451545 + 59);
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);
}

}  // namespace
}  // namespace doslayer::host
