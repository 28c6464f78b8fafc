#include "manager/archives/archive_functions.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/function_table.hpp"
#include "manager/archives/archive_reader.hpp"
#include "manager/archives/dos_byte_sink.hpp"
#include "manager/archives/dos_byte_source.hpp"
#include "manager/archives/host_sizes.hpp"
#include "manager/archives/zip_writer.hpp"
#include "pc/dos/dos_kernel.hpp"
#include "pc/machine/machine.hpp"

namespace doslayer::archives {

namespace {

using host::Host;
using host::Value;
using host::ValueKind;

// ARC_ERROR's text, shared by the three functions of one host.
struct LastFailure {
  std::string text;
};

std::string text_argument(std::span<const Value> arguments, std::size_t position) {
  if (arguments.size() < position) return "";
  const Value& value = arguments[position - 1];
  return value.kind() == ValueKind::character ? value.bytes() : "";
}

Value count_value(std::uint64_t count) {
  if (count <= 0x7FFFFFFF) return Value::integer(static_cast<std::int32_t>(count));
  return Value::real(static_cast<double>(count));
}

std::string two_digits(int number) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d", number % 100);
  return text.data();
}

Value member_value(const Member& member) {
  const Stamp& stamp = member.stamp;
  host::Array fields;
  fields.push_back(Value::string(member.name));
  fields.push_back(count_value(member.size));
  fields.push_back(member.packed_size ? count_value(*member.packed_size) : Value::integer(-1));
  fields.push_back(
      Value::string(std::to_string(stamp.year) + two_digits(stamp.month) + two_digits(stamp.day)));
  fields.push_back(Value::string(two_digits(stamp.hour) + ":" + two_digits(stamp.minute) + ":" +
                                 two_digits(stamp.second)));
  fields.push_back(Value::string(member.method));
  fields.push_back(Value::logical(member.folder));
  return Value::array(std::move(fields));
}

// ARC_LIST(path): the members in stored order; NIL when the archive cannot be read.
Value list_members(LastFailure& failure, Host& host, std::span<const Value> arguments) {
  try {
    DosByteSource source(host.machine(), text_argument(arguments, 1));
    const Listing listing = list_archive(source);
    failure.text.clear();
    host::Array members;
    members.reserve(listing.members.size());
    for (const Member& member : listing.members) members.push_back(member_value(member));
    return Value::array(std::move(members));
  } catch (const ArchiveError& error) {
    failure.text = error.what();
    return Value::nil();
  }
}

// ARC_READ(path, name or names [, max]): the bytes of the member of the earliest name the
// archive has.
Value read_member_bytes(LastFailure& failure, Host& host, std::span<const Value> arguments) {
  std::size_t limit = host::max_string_bytes;
  if (arguments.size() >= 3 && arguments[2].is_numeric()) {
    limit = static_cast<std::size_t>(
        std::clamp<std::int32_t>(host::numeric_as_long(arguments[2]), 0, 0xFFFF));
  }
  try {
    DosByteSource source(host.machine(), text_argument(arguments, 1));
    std::vector<std::string> names;
    if (arguments.size() >= 2 && arguments[1].kind() == ValueKind::array) {
      for (const Value& name : arguments[1].elements()) {
        if (name.kind() == ValueKind::character) names.push_back(name.bytes());
      }
    } else {
      names.push_back(text_argument(arguments, 2));
    }
    const std::optional<std::string> bytes = read_member(source, names, limit);
    failure.text.clear();
    return bytes ? Value::string(*bytes) : Value::nil();
  } catch (const ArchiveError& error) {
    failure.text = error.what();
    return Value::nil();
  }
}

// ARC_TEST(path): .T. when every file member of the archive reads whole and passes its check;
// .F. otherwise (ARC_ERROR says why).
Value test_members(LastFailure& failure, Host& host, std::span<const Value> arguments) {
  try {
    DosByteSource source(host.machine(), text_argument(arguments, 1));
    test_archive(source);
    failure.text.clear();
    return Value::logical(true);
  } catch (const ArchiveError& error) {
    failure.text = error.what();
    return Value::logical(false);
  }
}

// FILE_CRC(path): the CRC-32 of the file's bytes, read through DOS; NIL when it cannot be read
// (ARC_ERROR says why).
Value file_crc(LastFailure& failure, Host& host, std::span<const Value> arguments) {
  try {
    DosByteSource source(host.machine(), text_argument(arguments, 1));
    const std::uint32_t crc = source_crc(source);
    failure.text.clear();
    return count_value(crc);
  } catch (const ArchiveError& error) {
    failure.text = error.what();
    return Value::nil();
  }
}

// ARC_ZIP(path, target [, extra]): the archive repacked as a ZIP at `target` (a DOS path,
// replaced), with the file `extra` added as a member when given; the count of members, or NIL
// (ARC_ERROR says why; a target begun is left for the caller to remove).
Value repack_zip(LastFailure& failure, Host& host, std::span<const Value> arguments) {
  try {
    std::optional<ExtraMember> extra;
    const std::string extra_path = text_argument(arguments, 3);
    if (!extra_path.empty()) {
      DosByteSource file(host.machine(), extra_path);
      std::string bytes(static_cast<std::size_t>(file.size()), '\0');
      file.read_at(
          0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
      const std::size_t slash = extra_path.find_last_of("\\:");
      extra = ExtraMember{slash == std::string::npos ? extra_path : extra_path.substr(slash + 1),
                          std::move(bytes), file.stamp()};
    }
    DosByteSource source(host.machine(), text_argument(arguments, 1));
    DosByteSink target(host.machine(), text_argument(arguments, 2));
    const std::size_t count = repack_as_zip(
        source, extra, [&target](std::span<const std::uint8_t> bytes) { target.write(bytes); });
    target.close();
    failure.text.clear();
    return count_value(count);
  } catch (const ArchiveError& error) {
    failure.text = error.what();
    return Value::nil();
  }
}

Value last_failure(LastFailure& failure, Host& /*host*/, std::span<const Value> /*arguments*/) {
  return Value::string(failure.text);
}

// HOST_SIZE(path): the host's size of a file, for the sizes DOS cannot give (4 GiB or more).
Value host_size(LastFailure& /*failure*/, Host& host, std::span<const Value> arguments) {
  const std::optional<std::uint64_t> size =
      host_file_size(host.machine().dos().file_system(), text_argument(arguments, 1));
  return size ? Value::real(static_cast<double>(*size)) : Value::nil();
}

constexpr auto archive_functions = std::to_array<host::FunctionEntry<LastFailure>>({
    {"ARC_LIST", &list_members, "archive path",
     "array: {name, size, packed size, YYYYMMDD, HH:MM:SS, method, folder} per member, or NIL"},
    {"ARC_READ", &read_member_bytes, "archive path, member name or names [, max bytes]",
     "character: the member's bytes, or NIL"},
    {"ARC_TEST", &test_members, "archive path",
     "logical: every member reads whole and passes its CRC check"},
    {"FILE_CRC", &file_crc, "DOS path of a file", "numeric: the file's CRC-32, or NIL"},
    {"ARC_ZIP", &repack_zip, "archive path, ZIP path [, extra file path]",
     "numeric: the members written into the new ZIP, or NIL"},
    {"ARC_ERROR", &last_failure, "none",
     "character: why the last archive function could not read its file, or \"\""},
    {"HOST_SIZE", &host_size, "DOS path of a file",
     "numeric: the host's size of the file (for 4 GiB and more, which DOS cannot give), or NIL"},
});

}  // namespace

void register_archive_functions(Host& host) {
  host::register_functions(host, std::make_shared<LastFailure>(), archive_functions);
}

}  // namespace doslayer::archives
