// Expressions of the host language as its index files and filters keep them, as text: an index
// holds its key expression ("UPPER(NAME)+DTOS(JOINED)") and an old program's index is opened
// with nothing but that text, so the run time compiles it itself. Fields of the table (also
// `alias->field`), literals, the operators and the common functions are built in; any other
// function is called as a host function of that name (a script's own function among them).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/value.hpp"

namespace doslayer::database {

// What a running expression reads.
class ExpressionContext {
 public:
  virtual ~ExpressionContext() = default;
  // Field `index` of the expression's own table, in its current record.
  virtual host::Value field_value(std::size_t index) = 0;
  // The field called `name` of the table open under `alias`, in its current record.
  virtual host::Value alias_field_value(std::string_view alias, std::string_view name) = 0;
  virtual bool deleted() = 0;
  virtual std::uint32_t record_number() = 0;
  // A function that is not built in (host errors propagate).
  virtual host::Value call_function(std::string_view name,
                                    std::span<const host::Value> arguments) = 0;
};

// A field of the expression's own table: its position, and its width and decimals (a number read
// from it keeps them, so STR(field) writes it as wide as the field, as the language does).
struct FieldInfo {
  std::size_t index = 0;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

class FieldLookup {
 public:
  virtual ~FieldLookup() = default;
  virtual std::optional<FieldInfo> field(std::string_view name) const = 0;
};

struct ExpressionNode;

class Expression {
 public:
  // Compiles `text`; the reason it cannot be compiled instead ("NAMES is no field of the table").
  static std::variant<Expression, std::string> compile(std::string_view text,
                                                       const FieldLookup& fields);
  // Runs the expression; a type error or a failing function is a host::HostError.
  host::Value evaluate(ExpressionContext& context) const;
  // The width and decimals a numeric result takes in an index key: the field's for an
  // expression that is one numeric field, else none.
  std::optional<std::pair<int, int>> numeric_shape() const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::shared_ptr<const ExpressionNode> root_;
};

}  // namespace doslayer::database
