#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layer/colour/colour.hpp"
#include "layer/table/routines.hpp"
#include "program/program.hpp"
#include "runtime/library.hpp"

namespace doslayer::colour {
namespace {

using host::Value;

struct TextCase {
  std::string text;
  int attribute;
};

TEST(Color2att, ParsesColourStrings) {
  const std::vector<TextCase> cases{
      {"W+/B", 0x1F},  {"gr+/b", 0x1E},
      {"W*/R", 0xC7},  {"N/W", 0x70},
      {"W/B+", 0x17},  // "+" after "/" is passed over
      {"7/1", 0x00},   {"W/B,N/W", 0x17},
      {"BG", 0x03},    {"GB", 0x03},
      {"", 0x00},      {"RB/GR", 0x65},
      {"W/B/R", 0x57}, {"WWW+*+/", 0x8F},
      {"x y/z", 0x00}, {std::string("W\0/B", 4), 0x07},  // the NUL ends it
  };
  Program program;
  for (const TextCase& c : cases) {
    EXPECT_EQ(program.call("COLOR2ATT", {Value::string(c.text)}), Value::integer(c.attribute))
        << c.text;
  }
  EXPECT_EQ(program.call("COLOR2ATT"), Value::integer(0));
  EXPECT_EQ(program.call("COLOR2ATT", {Value::integer(0x1F)}), Value::integer(0));
  EXPECT_EQ(program.call("COLOR2ATT", {Value::string(std::string(65535, 'W'))}), Value::integer(7));
}

TEST(AttrToColor, WritesTheLetterTableBothWays) {
  const std::array<const char*, 16> letters{"N",  "B",  "G",  "BG",  "R",  "RB",  "GR",  "W",
                                            "N+", "B+", "G+", "BG+", "R+", "RB+", "GR+", "W+"};
  ColourState colours;
  for (int index = 0; index < 16; ++index) {
    const std::string foreground = std::string(letters[index]) + "/N";
    EXPECT_EQ(attr_to_color(colours, static_cast<std::uint8_t>(index)), foreground);
    EXPECT_EQ(color_to_attr(foreground.c_str()), index) << foreground;
    const std::string background = std::string("N/") + letters[index];
    EXPECT_EQ(attr_to_color(colours, static_cast<std::uint8_t>(index << 4)), background);
  }
  EXPECT_STREQ(attr_to_color(colours, 0x87), "W/N+");
  EXPECT_STREQ(attr_to_color(colours, 0x00), "N/N");
  EXPECT_STREQ(attr_to_color(colours, 0xFF), "W+/W+");
  // Without the blink bit every attribute survives the way there and back.
  for (int attribute = 0; attribute < 0x80; ++attribute) {
    EXPECT_EQ(color_to_attr(attr_to_color(colours, static_cast<std::uint8_t>(attribute))),
              attribute);
  }
}

// A program whose routine table also has LISTATTR(n), which returns color_list_attr(n), and
// PROBE(text, n), which reads its parameters before and after a colour-list lookup.
class ColourList : public ::testing::Test {
 protected:
  static void list_attr(Context& context) {
    context.host.host_return_int(color_list_attr(context, context.host.host_param_int(1)));
  }
  static void probe(Context& context) {
    const char* text = context.host.host_param_string(1);
    const std::string text_before = text;
    const std::uint8_t attribute = color_list_attr(context, context.host.host_param_int(2));
    const std::string result = text_before + "|" + text + "|" +
                               std::to_string(context.host.host_param_int(2)) + "|" +
                               std::to_string(attribute);
    context.host.host_return_string(result.c_str());
  }

  ColourList() {
    static constexpr std::array<Routine<Context>, 2> extra{{
        {"LISTATTR", &list_attr, "n", "int"},
        {"PROBE", &probe, "text, n", "character"},
    }};
    table_.add(routine_table().entries());
    const std::array<RoutineEntry, 2> entries{layer_routine_entry(extra[0]),
                                              layer_routine_entry(extra[1])};
    table_.add(entries);
    register_host_library(host_, state_.colour);
  }

  void set_colours(const std::string& setting) {
    const std::array<Value, 1> argument{Value::string(setting)};
    host_.call_function("SETCOLOR", argument);
  }
  Value call(std::string_view routine, std::vector<Value> parameters = {}) {
    return host_.call(routine, parameters);
  }

  pc::Machine machine_;
  LayerState state_;
  host::RoutineTable table_;
  host::Host host_{machine_, state_, table_};
};

TEST_F(ColourList, LooksUpEntriesByPosition) {
  set_colours("W+/B,N/W,N,N,W/N");
  const std::vector<std::pair<int, int>> cases{{1, 31}, {2, 112}, {3, 0},  {5, 7},
                                               {6, 0},  {0, 31},  {-7, 31}};
  for (const auto& [n, attribute] : cases) {
    EXPECT_EQ(call("LISTATTR", {Value::integer(n)}), Value::integer(attribute)) << n;
  }
  EXPECT_EQ(call("STANDARD"), Value::integer(31));
  EXPECT_EQ(call("STANDARD", {Value::nil()}), Value::string("W+/B"));
  EXPECT_EQ(call("STANDARD", {Value::nil(), Value::nil()}), Value::integer(31));
}

TEST_F(ColourList, ParsesEntriesItsOwnWay) {
  const std::vector<TextCase> cases{
      {"w/b", 0x00},    // upper case only
      {"W/B+", 0x1F},   // "+" counts after "/" too
      {"N/W*", 0xF0},   // and so does "*"
      {"WW/N", 0x0E},   // letters add: a repeated one carries
      {"B/R/G", 0x61},  // a second "/" keeps the shift
      {"+", 0x08},
  };
  // The list holds the entry exactly as host code hands it to __SETCOL.
  std::string entry;
  host_.register_function("GET_SETCOL", [&entry](host::Host& host, std::span<const Value>) {
    const std::array<Value, 1> list{Value::string(entry)};
    host.call("__SETCOL", list);
    return Value::nil();
  });
  for (const TextCase& c : cases) {
    entry = c.text;
    EXPECT_EQ(call("LISTATTR", {Value::integer(1)}), Value::integer(c.attribute)) << c.text;
  }
}

// SETCOLOR keeps every pair in its canonical spelling, so the list the layer reads through
// the default GET_SETCOL gives the attribute COLOR2ATT gives the text as it was written.
TEST_F(ColourList, SetcolorSpellingsAgreeWithColor2att) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  const std::vector<Case> cases{
      {"w+/b", "W+/B"},     {"W/B+", "W/B"},    {"gb/n", "BG/N"},   {"bg+/r", "BG+/R"},
      {"n", "N/N"},         {"/w", "N/W"},      {"Rb*/g", "RB*/G"}, {"gr+*/bg", "GR+*/BG"},
      {"r+*b/w", "RB+*/W"}, {"  w/r  ", "W/R"}, {"q/z", "N/N"},     {"+", "N+/N"},
  };
  for (const Case& c : cases) {
    set_colours("");
    set_colours(std::string(c.text) + ",b/w");
    const std::string expected = std::string(c.canonical) + ",B/W,N/N,N/N,N/W";
    EXPECT_EQ(host_.call_function("SETCOLOR"), Value::string(expected)) << c.text;
    const Value attribute = call("COLOR2ATT", {Value::string(c.text)});
    EXPECT_EQ(call("LISTATTR", {Value::integer(1)}), attribute) << c.text;
    // STANDARD writes blinking its own way (a "+" after the background).
    if (std::string_view(c.canonical).find('*') == std::string_view::npos) {
      EXPECT_EQ(call("STANDARD", {Value::nil()}), Value::string(c.canonical)) << c.text;
    }
  }
}

// Items left empty keep their pair, items past the fifth are dropped, "" restores the
// default, and a value that is not a string changes nothing.
TEST_F(ColourList, SetcolorFillsTheFiveSlots) {
  struct Step {
    Value argument;
    const char* after;
  };
  const std::vector<Step> steps{
      {Value::string("w+/b"), "W+/B,N/W,N/N,N/N,N/W"},
      {Value::string(",,r/g,,gr+/n"), "W+/B,N/W,R/G,N/N,GR+/N"},
      {Value::string("b/w,w/b,g,r,n/w,w+/r,bg/n"), "B/W,W/B,G/N,R/N,N/W"},
      {Value::integer(7), "B/W,W/B,G/N,R/N,N/W"},
      {Value::string(""), "W/N,N/W,N/N,N/N,N/W"},
  };
  for (const Step& step : steps) {
    const std::array<Value, 1> argument{step.argument};
    host_.call_function("SETCOLOR", argument);
    EXPECT_EQ(host_.call_function("SETCOLOR"), Value::string(step.after))
        << host::describe(step.argument);
  }
}

// GET_SETCOL replaced by host code that calls back into the layer twice while the outer
// routine is suspended: COLOR2ATT on the same text, then __SETCOL with a new setting.
TEST_F(ColourList, TheCallBackRunsHostCodeThatReentersTheLayer) {
  std::vector<std::string> seen;
  host_.register_function("GET_SETCOL", [&](host::Host& host, std::span<const Value>) {
    seen.push_back("depth " + std::to_string(host.call_depth()));
    const std::array<Value, 1> text{Value::string("W/B+")};
    seen.push_back("COLOR2ATT " + host::describe(host.call("COLOR2ATT", text)));
    const std::array<Value, 1> list{Value::string("W/B+,GR+/B")};
    host.call("__SETCOL", list);
    return Value::nil();
  });
  EXPECT_EQ(call("PROBE", {Value::string("W/B+"), Value::integer(2)}),
            Value::string("W/B+|W/B+|2|30"));
  EXPECT_EQ(call("PROBE", {Value::string("W/B+"), Value::integer(1)}),
            Value::string("W/B+|W/B+|1|31"));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "depth 1");
  EXPECT_EQ(seen[1], "COLOR2ATT " + host::describe(Value::integer(0x17)));
}

TEST_F(ColourList, TheDefaultCallBackHandsTheHostSettingToSetcol) {
  EXPECT_EQ(call("STANDARD"), Value::integer(0x07));  // W/N
  set_colours("W/B+");
  EXPECT_EQ(call("STANDARD", {Value::integer(0)}), Value::string("W/B"));
  EXPECT_STREQ(state_.colour.color_list.data(), "W/B,N/W,N/N,N/N,N/W");
}

// The default call-back may leave out a __SETCOL that would store what the list holds already;
// a list changed behind the host's back (a direct __SETCOL) is put back on the next lookup, and
// a call trace still sees __SETCOL on every lookup.
TEST_F(ColourList, TheDefaultCallBackRefreshesAListChangedBehindTheSetting) {
  set_colours("W+/B,N/W,N,N,W/N");
  EXPECT_EQ(call("STANDARD"), Value::integer(0x1F));
  call("__SETCOL", {Value::string("GR+/R,N/W")});
  EXPECT_STREQ(state_.colour.color_list.data(), "GR+/R,N/W");
  EXPECT_EQ(call("STANDARD"), Value::integer(0x1F));
  EXPECT_STREQ(state_.colour.color_list.data(), "W+/B,N/W,N/N,N/N,W/N");

  struct Routines : host::CallObserver {
    std::vector<std::string> names;
    void routine_entered(const RoutineEntry& routine, std::span<const Value>) override {
      names.emplace_back(routine.name);
    }
  } observer;
  host_.add_observer(&observer);
  call("STANDARD");
  call("STANDARD");
  host_.remove_observer(&observer);
  EXPECT_EQ(observer.names,
            (std::vector<std::string>{"STANDARD", "__SETCOL", "STANDARD", "__SETCOL"}));
}

// The default call-back reads the setting from whatever SETCOLOR is in force at each lookup:
// the host library's own, one registered over it (and another after that), a scripting host's
// override, and the host library's again once the override is gone; a call trace sees
// SETCOLOR called on every lookup.
TEST_F(ColourList, TheDefaultCallBackFollowsWhicheverSetcolorIsInForce) {
  set_colours("W+/B");
  EXPECT_EQ(call("STANDARD"), Value::integer(0x1F));

  const auto setting_of = [](const char* setting) {
    return [setting](host::Host&, std::span<const Value>) { return Value::string(setting); };
  };
  host_.register_function("SETCOLOR", setting_of("GR+/R"));
  EXPECT_EQ(call("STANDARD"), Value::integer(0x4E));
  host_.register_function("SETCOLOR", setting_of("N/W"));
  EXPECT_EQ(call("STANDARD"), Value::integer(0x70));

  host_.set_function_override([](std::string_view name, std::span<const Value>) {
    return name == "SETCOLOR" ? std::optional<Value>(Value::string("B/G")) : std::nullopt;
  });
  EXPECT_EQ(call("STANDARD"), Value::integer(0x21));
  host_.set_function_override(nullptr);
  EXPECT_EQ(call("STANDARD"), Value::integer(0x70));

  register_host_library(host_,
                        state_.colour);  // the host library's own again, with its default setting
  EXPECT_EQ(call("STANDARD"), Value::integer(0x07));
  set_colours("RB/BG");
  EXPECT_EQ(call("STANDARD"), Value::integer(0x35));

  struct Functions : host::CallObserver {
    std::vector<std::string> names;
    void function_entered(std::string_view name, std::span<const Value>) override {
      names.emplace_back(name);
    }
  } observer;
  host_.add_observer(&observer);
  call("STANDARD");
  call("STANDARD");
  host_.remove_observer(&observer);
  EXPECT_EQ(observer.names,
            (std::vector<std::string>{"GET_SETCOL", "SETCOLOR", "GET_SETCOL", "SETCOLOR"}));
}

TEST(Setcol, TheListHoldsATextExactlyAsSetcolWouldStoreIt) {
  struct Case {
    std::string list;  // what __SETCOL stored
    std::string text;  // what it is compared with
    bool holds;
  };
  const std::string long_text = std::string(99, 'W') + "/B";
  const std::vector<Case> cases{
      {"W/B,N/W", "W/B,N/W", true},
      {"", "", true},
      {"W/B,N/W", "W/B", false},     // the list goes on
      {"W/B", "W/B,N/W", false},     // the text goes on
      {"W/B", "W/R", false},         // a byte differs
      {long_text, long_text, true},  // both cut at 99 characters
      {long_text, long_text + "+", true},
      {std::string("W\0B", 3), std::string("W\0B", 3), true},  // bytes after a NUL count
      {std::string("W\0B", 3), std::string("W\0R", 3), false},
  };
  for (const Case& test : cases) {
    Program program;
    program.call("__SETCOL", {Value::string(test.list)});
    EXPECT_EQ(colour::color_list_holds(program.state().colour, test.text), test.holds)
        << test.list << " / " << test.text;
  }
}

TEST(Setcol, StoresAtMostNinetyNineCharacters) {
  Program program;
  const std::string long_list = std::string(150, 'W');
  EXPECT_TRUE(program.call("__SETCOL", {Value::string(long_list)}).is_nil());
  EXPECT_EQ(std::string(program.state().colour.color_list.data()), long_list.substr(0, 99));
  program.call("__SETCOL", {Value::logical(true)});
  EXPECT_STREQ(program.state().colour.color_list.data(), "");
}

TEST(AttributeSlots, ReturnTheOldValueAndTakeTheNew) {
  Program program;
  struct Step {
    const char* routine;
    std::vector<Value> parameters;
    Value result;
  };
  const std::vector<Step> steps{
      {"CUA_TEXT", {}, Value::integer(57)},
      {"CUA_TEXT", {Value::string("W/N")}, Value::string("B+/BG")},
      {"CUA_TEXT", {}, Value::integer(7)},
      {"CUA_HILITE", {Value::integer(-1)}, Value::integer(30)},
      {"CUA_HILITE", {Value::integer(65535)}, Value::integer(30)},  // -1 in 16 bits
      {"CUA_HILITE", {}, Value::integer(30)},
      {"CUA_TITLE", {Value::integer(300)}, Value::integer(15)},
      {"CUA_TITLE", {}, Value::integer(300)},
      {"CUA_TITLE", {Value::string("")}, Value::string("R+/G")},  // low byte 2Ch
      {"CUA_TITLE", {Value::integer(-2)}, Value::integer(0)},
      {"CUA_TITLE", {}, Value::integer(-2)},
      {"CUA_SCROLL", {Value::integer(5).by_reference()}, Value::integer(240)},
      {"CUA_SCROLL", {Value::logical(true)}, Value::integer(240)},
      {"CUA_SCROLL", {Value::nil()}, Value::integer(240)},
      {"CUA_SCROLL", {Value::string("W/N").by_reference()}, Value::integer(240)},
      {"CUA_TITLEB", {Value::real(2.7)}, Value::integer(137)},
      {"CUA_TITLEB", {}, Value::integer(2)},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(program.call(step.routine, step.parameters), step.result)
        << step.routine << " "
        << (step.parameters.empty() ? "()" : host::describe(step.parameters[0]));
  }
}

}  // namespace
}  // namespace doslayer::colour
