// The host library as a program registers it: every function described, as `doslayer routines`
// lists it.
#include <gtest/gtest.h>

#include "program/program.hpp"

namespace doslayer {
namespace {

TEST(RuntimeLibrary, EveryHostFunctionIsDescribed) {
  Program program;
  const std::vector<std::string> names = program.host().function_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const host::Host::FunctionDescription* description = program.host().function_description(name);
    ASSERT_NE(description, nullptr) << name;
    EXPECT_FALSE(description->parameters.empty()) << name;
    EXPECT_FALSE(description->result.empty()) << name;
  }
}

}  // namespace
}  // namespace doslayer
