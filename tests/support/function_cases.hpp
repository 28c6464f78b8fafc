// Table-driven cases of the run time's host functions: a function's name, its arguments and
// the value it gives, called on a program's host; and short makers of the values they take.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/program.hpp"
#include "support/value_printer.hpp"

namespace doslayer::testing {

inline host::Value s(const char* text) {
  return host::Value::string(text);
}
inline host::Value n(std::int32_t number) {
  return host::Value::integer(number);
}
inline host::Value r(double number) {
  return host::Value::real(number);
}
inline host::Value b(bool flag) {
  return host::Value::logical(flag);
}

struct FunctionCase {
  const char* function;
  std::vector<host::Value> arguments;
  host::Value expected;
};

class FunctionCases : public ::testing::Test {
 protected:
  host::Value call(std::string_view name, const std::vector<host::Value>& arguments = {}) {
    return program_.host().call_function(name, arguments);
  }
  // Each case's call gives its value; a failure names the call.
  void check(const std::vector<FunctionCase>& cases) {
    for (const FunctionCase& c : cases) {
      std::string shown = c.function;
      for (const host::Value& argument : c.arguments) shown += " " + host::describe(argument);
      EXPECT_EQ(call(c.function, c.arguments), c.expected) << shown;
    }
  }
  Program program_;
};

}  // namespace doslayer::testing
