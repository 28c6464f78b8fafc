// A program with drive C: on a fresh temporary folder, and short ways to call the database
// functions and to read and write the folder's files as the host sees them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_error.hpp"
#include "program/program.hpp"

namespace doslayer::testing {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest() {
    std::string pattern = (fs::temp_directory_path() / "doslayer-database-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    program_.machine().map_drive('C', folder_);
  }
  ~DatabaseTest() override {
    std::error_code error;
    fs::remove_all(folder_, error);
  }

  host::Value call(std::string_view name, std::initializer_list<host::Value> arguments = {}) {
    return program_.host().call_function(
        name, std::span<const host::Value>(arguments.begin(), arguments.size()));
  }
  // The message of the host error the call raises ("" when it raises none).
  std::string error_of(std::string_view name, std::initializer_list<host::Value> arguments = {}) {
    try {
      call(name, arguments);
    } catch (const host::HostError& error) {
      return error.what();
    }
    return "";
  }
  static host::Value text(const std::string& bytes) { return host::Value::string(bytes); }
  static host::Value number(double value) {
    return value == static_cast<std::int32_t>(value)
               ? host::Value::integer(static_cast<std::int32_t>(value))
               : host::Value::real(value);
  }
  static host::Value yes(bool flag = true) { return host::Value::logical(flag); }
  static host::Value date(int year, int month, int day) {
    return host::Value::date(host::julian_day_number(year, month, day));
  }
  static host::Value nil() { return {}; }
  static host::Value row(std::initializer_list<host::Value> values) {
    return host::Value::array(host::Array(values));
  }

  // DBCREATE(name, {{"NAME", "C", 20, 0}, ...}).
  void create(const std::string& name, std::initializer_list<host::Value> fields) {
    call("DBCREATE", {text(name), host::Value::array(host::Array(fields))});
  }
  static host::Value field(const std::string& name, const std::string& type, int length,
                           int decimals = 0) {
    return row({text(name), text(type), number(length), number(decimals)});
  }
  // USE name [ALIAS alias] [SHARED] in a new area.
  void use(const std::string& name, bool shared = false, const std::string& alias = "") {
    call("DBUSEAREA", {yes(), nil(), text(name), alias.empty() ? nil() : text(alias), yes(shared)});
  }
  host::Value get(const std::string& field_name) {
    return call("FIELDGET", {call("FIELDPOS", {text(field_name)})});
  }
  void put(const std::string& field_name, const host::Value& value) {
    call("FIELDPUT", {call("FIELDPOS", {text(field_name)}), value});
  }
  std::int32_t recno() { return call("RECNO").integer_value(); }
  bool flag(std::string_view name) { return call(name).logical_value(); }

  fs::path host_path(const std::string& name) const { return folder_ / name; }
  std::string read_host_file(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_host_file(const std::string& name, const std::string& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << bytes;
  }

  fs::path folder_;
  Program program_;
};

}  // namespace doslayer::testing
