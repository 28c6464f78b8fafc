#include "runtime/database/expression.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "host/host_error.hpp"
#include "runtime/database/field_values.hpp"

namespace doslayer::database {

namespace {

using host::Value;
using host::ValueKind;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A value while an expression runs: a number read from a field keeps the field's width and
// decimals.
struct Result {
  Value value;
  int width = -1;
  int decimals = -1;
};

enum class Operator : std::uint8_t {
  add,
  subtract,
  multiply,
  divide,
  remainder,
  power,
  equal,
  exactly_equal,
  not_equal,
  less,
  less_or_equal,
  greater,
  greater_or_equal,
  contained,
  logical_and,
  logical_or,
};

}  // namespace

struct ExpressionNode {
  enum class Kind : std::uint8_t { literal, field, alias_field, negate, logical_not, binary, call };
  Kind kind = Kind::literal;
  Value literal;
  FieldInfo field;
  std::string alias;
  std::string name;  // a field of an alias, or a function
  Operator op = Operator::add;
  std::vector<std::shared_ptr<const ExpressionNode>> operands;
};

namespace {

using Node = ExpressionNode;
using NodePointer = std::shared_ptr<const Node>;

[[noreturn]] void fail(const std::string& message) {
  throw host::HostError(message);
}

double number_of(const Result& result, std::string_view what) {
  if (!result.value.is_numeric())
    fail(std::string(what) + " needs a number, not a " + type_name(result.value));
  return result.value.number();
}

const std::string& text_of(const Result& result, std::string_view what) {
  if (result.value.kind() != ValueKind::character) {
    fail(std::string(what) + " needs a character value, not a " + type_name(result.value));
  }
  return result.value.bytes();
}

Result number(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 2147483648.0) {
    return {Value::integer(static_cast<std::int32_t>(value))};
  }
  return {Value::real(value)};
}

Result text(std::string bytes) {
  return {Value::string(std::move(bytes))};
}

Result logical(bool flag) {
  return {Value::logical(flag)};
}

// The language's text of a number for STR(): the value's own width and decimals (a field's), or
// the defaults: 10 places for an integer, 2 decimals otherwise.
std::string str_text(const Result& value, int width, int decimals) {
  const double n = number_of(value, "STR");
  if (decimals < 0) {
    decimals = value.decimals >= 0                        ? value.decimals
               : value.value.kind() == ValueKind::integer ? 0
                                                          : 2;
  }
  if (width < 0) width = value.width >= 0 ? value.width : 10 + (decimals > 0 ? decimals + 1 : 0);
  if (auto formatted = number_text(n, width, decimals)) return *formatted;
  return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
}

std::string trim_right(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string trim_left(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

int integer_of(const Result& value, std::string_view what) {
  const double n = number_of(value, what);
  if (!std::isfinite(n)) fail(std::string(what) + ": the number is not finite");
  return static_cast<int>(std::clamp(n, -2147483648.0, 2147483647.0));
}

bool is_empty(const Value& value) {
  switch (value.kind()) {
    case ValueKind::character:
      return value.bytes().find_first_not_of(" \t\r\n") == std::string::npos;
    case ValueKind::integer:
    case ValueKind::real:
      return value.number() == 0;
    case ValueKind::logical:
      return !value.logical_value();
    case ValueKind::date:
      return value.day_number() == 0;
    case ValueKind::nil:
      return true;
    default:
      return value.elements().empty();
  }
}

using BuiltIn = Result (*)(std::span<const Result> arguments, ExpressionContext& context);

struct BuiltInEntry {
  std::string_view name;
  int fewest;
  int most;
  BuiltIn function;
};

Result substring(const std::string& bytes, int start, int count) {
  // SUBSTR counts from 1; a negative start counts from the end.
  if (start < 0) start = static_cast<int>(bytes.size()) + start + 1;
  if (start < 1) start = 1;
  if (start > static_cast<int>(bytes.size()) || count <= 0) return text("");
  return text(bytes.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

const std::array<BuiltInEntry, 34> built_ins{{
    {"UPPER", 1, 1, [](auto a, auto&) { return text(upper(text_of(a[0], "UPPER"))); }},
    {"LOWER", 1, 1,
     [](auto a, auto&) {
       std::string out = text_of(a[0], "LOWER");
       for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
       return text(out);
     }},
    {"TRIM", 1, 1, [](auto a, auto&) { return text(trim_right(text_of(a[0], "TRIM"))); }},
    {"RTRIM", 1, 1, [](auto a, auto&) { return text(trim_right(text_of(a[0], "RTRIM"))); }},
    {"LTRIM", 1, 1, [](auto a, auto&) { return text(trim_left(text_of(a[0], "LTRIM"))); }},
    {"ALLTRIM", 1, 1,
     [](auto a, auto&) { return text(trim_left(trim_right(text_of(a[0], "ALLTRIM")))); }},
    {"SUBSTR", 2, 3,
     [](auto a, auto&) {
       const std::string& bytes = text_of(a[0], "SUBSTR");
       const int count = a.size() > 2 ? integer_of(a[2], "SUBSTR") : 65535;
       return substring(bytes, integer_of(a[1], "SUBSTR"), count);
     }},
    {"LEFT", 2, 2,
     [](auto a, auto&) { return substring(text_of(a[0], "LEFT"), 1, integer_of(a[1], "LEFT")); }},
    {"RIGHT", 2, 2,
     [](auto a, auto&) {
       const std::string& bytes = text_of(a[0], "RIGHT");
       const int count = std::min(integer_of(a[1], "RIGHT"), static_cast<int>(bytes.size()));
       if (count <= 0) return text("");
       return text(bytes.substr(bytes.size() - static_cast<std::size_t>(count)));
     }},
    {"STR", 1, 3,
     [](auto a, auto&) {
       const int width = a.size() > 1 ? integer_of(a[1], "STR") : -1;
       const int decimals = a.size() > 2 ? integer_of(a[2], "STR") : (a.size() > 1 ? 0 : -1);
       return text(str_text(a[0], width, decimals));
     }},
    {"STRZERO", 1, 3,
     [](auto a, auto&) {
       const int width = a.size() > 1 ? integer_of(a[1], "STRZERO") : -1;
       const int decimals = a.size() > 2 ? integer_of(a[2], "STRZERO") : (a.size() > 1 ? 0 : -1);
       std::string out = str_text(a[0], width, decimals);
       const bool negative = out.find('-') != std::string::npos;
       for (char& c : out) {
         if (c == ' ' || c == '-') c = '0';
       }
       if (negative && !out.empty()) out[0] = '-';
       return text(out);
     }},
    {"VAL", 1, 1,
     [](auto a, auto&) {
       const std::string& bytes = text_of(a[0], "VAL");
       return Result{number_value(bytes, bytes.find('.') != std::string::npos)};
     }},
    {"DTOS", 1, 1,
     [](auto a, auto&) {
       if (a[0].value.kind() != ValueKind::date)
         fail("DTOS needs a date, not a " + type_name(a[0].value));
       Field field{"DTOS", 'D', 8, 0, 0};
       std::string fault;
       return text(encode_field(field, a[0].value, fault).value_or(std::string(8, ' ')));
     }},
    {"LEN", 1, 1,
     [](auto a, auto&) {
       if (a[0].value.kind() == ValueKind::array)
         return number(static_cast<double>(a[0].value.elements().size()));
       return number(static_cast<double>(text_of(a[0], "LEN").size()));
     }},
    {"SPACE", 1, 1,
     [](auto a, auto&) {
       return text(std::string(
           static_cast<std::size_t>(std::clamp(integer_of(a[0], "SPACE"), 0, 65535)), ' '));
     }},
    {"REPLICATE", 2, 2,
     [](auto a, auto&) {
       const std::string& piece = text_of(a[0], "REPLICATE");
       const int times = std::max(integer_of(a[1], "REPLICATE"), 0);
       std::string out;
       for (int index = 0; index < times && out.size() + piece.size() <= 65535; ++index)
         out += piece;
       return text(out);
     }},
    {"IF", 3, 3, nullptr},
    {"IIF", 3, 3, nullptr},
    {"DELETED", 0, 0, [](auto, auto& context) { return logical(context.deleted()); }},
    {"RECNO", 0, 0, [](auto, auto& context) { return number(context.record_number()); }},
    {"YEAR", 1, 1,
     [](auto a, auto&) {
       if (a[0].value.kind() != ValueKind::date) fail("YEAR needs a date");
       return number(
           a[0].value.day_number() == 0 ? 0 : host::calendar_date(a[0].value.day_number()).year);
     }},
    {"MONTH", 1, 1,
     [](auto a, auto&) {
       if (a[0].value.kind() != ValueKind::date) fail("MONTH needs a date");
       return number(
           a[0].value.day_number() == 0 ? 0 : host::calendar_date(a[0].value.day_number()).month);
     }},
    {"DAY", 1, 1,
     [](auto a, auto&) {
       if (a[0].value.kind() != ValueKind::date) fail("DAY needs a date");
       return number(
           a[0].value.day_number() == 0 ? 0 : host::calendar_date(a[0].value.day_number()).day);
     }},
    {"EMPTY", 1, 1, [](auto a, auto&) { return logical(is_empty(a[0].value)); }},
    {"ABS", 1, 1, [](auto a, auto&) { return number(std::fabs(number_of(a[0], "ABS"))); }},
    {"INT", 1, 1, [](auto a, auto&) { return number(std::trunc(number_of(a[0], "INT"))); }},
    {"ROUND", 2, 2,
     [](auto a, auto&) {
       const int places = integer_of(a[1], "ROUND");
       const double scale = std::pow(10.0, places);
       return number(std::round(number_of(a[0], "ROUND") * scale) / scale);
     }},
    {"MAX", 2, 2,
     [](auto a, auto&) {
       return number(std::max(number_of(a[0], "MAX"), number_of(a[1], "MAX")));
     }},
    {"MIN", 2, 2,
     [](auto a, auto&) {
       return number(std::min(number_of(a[0], "MIN"), number_of(a[1], "MIN")));
     }},
    {"CHR", 1, 1,
     [](auto a, auto&) {
       return text(std::string(1, static_cast<char>(integer_of(a[0], "CHR") & 0xFF)));
     }},
    {"ASC", 1, 1,
     [](auto a, auto&) {
       const std::string& bytes = text_of(a[0], "ASC");
       return number(bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]));
     }},
    {"AT", 2, 2,
     [](auto a, auto&) {
       const std::string& needle = text_of(a[0], "AT");
       const std::size_t found =
           needle.empty() ? std::string::npos : text_of(a[1], "AT").find(needle);
       return number(found == std::string::npos ? 0 : static_cast<double>(found + 1));
     }},
    {"PADR", 2, 3, nullptr},
    {"PADL", 2, 3, nullptr},
}};

const BuiltInEntry* find_built_in(std::string_view name) {
  for (const BuiltInEntry& entry : built_ins) {
    if (entry.name == name && entry.function != nullptr) return &entry;
  }
  return nullptr;
}

// ---- Compiling -------------------------------------------------------------------------

enum class TokenKind : std::uint8_t { end, name, number, text, logical, symbol };

struct Token {
  TokenKind kind = TokenKind::end;
  std::string spelling;  // upper case for names and symbols
  Value value;
};

class Parser {
 public:
  Parser(std::string_view text, const FieldLookup& fields) : text_(text), fields_(fields) {
    advance();
  }

  NodePointer parse() {
    NodePointer root = parse_or();
    if (token_.kind != TokenKind::end) fail("unexpected " + describe_token());
    return root;
  }

 private:
  std::string describe_token() const {
    return token_.kind == TokenKind::end ? std::string("end of the expression")
                                         : "\"" + token_.spelling + "\"";
  }

  void advance() { token_ = next_token(); }

  bool is_symbol(std::string_view symbol) const {
    return token_.kind == TokenKind::symbol && token_.spelling == symbol;
  }

  void expect(std::string_view symbol) {
    if (!is_symbol(symbol))
      fail("\"" + std::string(symbol) + "\" expected before " + describe_token());
    advance();
  }

  Token next_token() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) ++at_;
    Token token;
    if (at_ >= text_.size()) return token;
    const char c = text_[at_];
    const auto starts = [&](std::string_view word) {
      return upper(text_.substr(at_, word.size())) == word;
    };
    if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_') {
      const std::size_t start = at_;
      while (at_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '_')) {
        ++at_;
      }
      token.kind = TokenKind::name;
      token.spelling = upper(text_.substr(start, at_ - start));
      return token;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
        (c == '.' && at_ + 1 < text_.size() &&
         std::isdigit(static_cast<unsigned char>(text_[at_ + 1])) != 0)) {
      const std::size_t start = at_;
      while (at_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '.')) {
        ++at_;
      }
      token.kind = TokenKind::number;
      token.spelling = std::string(text_.substr(start, at_ - start));
      token.value = number_value(token.spelling, token.spelling.find('.') != std::string::npos);
      return token;
    }
    if (c == '"' || c == '\'' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const std::size_t end = text_.find(close, at_ + 1);
      if (end == std::string_view::npos) fail("a string is not closed");
      token.kind = TokenKind::text;
      token.spelling = std::string(text_.substr(at_ + 1, end - at_ - 1));
      token.value = Value::string(token.spelling);
      at_ = end + 1;
      return token;
    }
    for (const std::string_view word : {".AND.", ".OR.", ".NOT."}) {
      if (starts(word)) {
        at_ += word.size();
        token.kind = TokenKind::symbol;
        token.spelling = word;
        return token;
      }
    }
    for (const std::string_view word : {".T.", ".Y.", ".F.", ".N."}) {
      if (starts(word)) {
        at_ += word.size();
        token.kind = TokenKind::logical;
        token.spelling = word;
        token.value = Value::logical(word == ".T." || word == ".Y.");
        return token;
      }
    }
    for (const std::string_view symbol :
         {"->", "==", "!=", "<>", "<=", ">=", "**", "+", "-", "*", "/",
          "%",  "^",  "(",  ")",  ",",  "=",  "#",  "<", ">", "$", "!"}) {
      if (text_.substr(at_, symbol.size()) == symbol) {
        at_ += symbol.size();
        token.kind = TokenKind::symbol;
        token.spelling = symbol;
        return token;
      }
    }
    fail("the character \"" + std::string(1, c) + "\" has no meaning here");
  }

  static NodePointer binary(Operator op, NodePointer left, NodePointer right) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::binary;
    node->op = op;
    node->operands = {std::move(left), std::move(right)};
    return node;
  }

  NodePointer parse_or() {
    NodePointer left = parse_and();
    while (is_symbol(".OR.")) {
      advance();
      left = binary(Operator::logical_or, left, parse_and());
    }
    return left;
  }

  NodePointer parse_and() {
    NodePointer left = parse_not();
    while (is_symbol(".AND.")) {
      advance();
      left = binary(Operator::logical_and, left, parse_not());
    }
    return left;
  }

  NodePointer parse_not() {
    if (is_symbol(".NOT.") || is_symbol("!")) {
      advance();
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::logical_not;
      node->operands = {parse_not()};
      return node;
    }
    return parse_relation();
  }

  NodePointer parse_relation() {
    NodePointer left = parse_sum();
    static constexpr std::array<std::pair<std::string_view, Operator>, 10> relations{{
        {"==", Operator::exactly_equal},
        {"=", Operator::equal},
        {"!=", Operator::not_equal},
        {"<>", Operator::not_equal},
        {"#", Operator::not_equal},
        {"<=", Operator::less_or_equal},
        {">=", Operator::greater_or_equal},
        {"<", Operator::less},
        {">", Operator::greater},
        {"$", Operator::contained},
    }};
    for (const auto& [symbol, op] : relations) {
      if (is_symbol(symbol)) {
        advance();
        return binary(op, left, parse_sum());
      }
    }
    return left;
  }

  NodePointer parse_sum() {
    NodePointer left = parse_product();
    while (is_symbol("+") || is_symbol("-")) {
      const Operator op = is_symbol("+") ? Operator::add : Operator::subtract;
      advance();
      left = binary(op, left, parse_product());
    }
    return left;
  }

  NodePointer parse_product() {
    NodePointer left = parse_power();
    while (is_symbol("*") || is_symbol("/") || is_symbol("%")) {
      const Operator op = is_symbol("*")   ? Operator::multiply
                          : is_symbol("/") ? Operator::divide
                                           : Operator::remainder;
      advance();
      left = binary(op, left, parse_power());
    }
    return left;
  }

  NodePointer parse_power() {
    NodePointer left = parse_unary();
    while (is_symbol("**") || is_symbol("^")) {
      advance();
      left = binary(Operator::power, left, parse_unary());
    }
    return left;
  }

  NodePointer parse_unary() {
    if (is_symbol("-")) {
      advance();
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::negate;
      node->operands = {parse_unary()};
      return node;
    }
    if (is_symbol("+")) {
      advance();
      return parse_unary();
    }
    return parse_primary();
  }

  NodePointer parse_primary() {
    auto node = std::make_shared<Node>();
    switch (token_.kind) {
      case TokenKind::number:
      case TokenKind::text:
      case TokenKind::logical:
        node->literal = token_.value;
        advance();
        return node;
      case TokenKind::name:
        return parse_name();
      case TokenKind::symbol:
        if (is_symbol("(")) {
          advance();
          NodePointer inner = parse_or();
          expect(")");
          return inner;
        }
        break;
      case TokenKind::end:
        break;
    }
    fail("a value expected, not " + describe_token());
  }

  NodePointer parse_name() {
    const std::string name = token_.spelling;
    advance();
    auto node = std::make_shared<Node>();
    if (is_symbol("(")) {
      advance();
      node->kind = Node::Kind::call;
      node->name = name == "IIF" ? "IF" : name;
      if (!is_symbol(")")) {
        node->operands.push_back(parse_or());
        while (is_symbol(",")) {
          advance();
          node->operands.push_back(parse_or());
        }
      }
      expect(")");
      const auto count = static_cast<int>(node->operands.size());
      for (const BuiltInEntry& entry : built_ins) {
        if (entry.name == node->name && (count < entry.fewest || count > entry.most)) {
          fail(node->name + " takes " + std::to_string(entry.fewest) +
               (entry.fewest == entry.most ? "" : " to " + std::to_string(entry.most)) +
               " arguments");
        }
      }
      return node;
    }
    if (is_symbol("->")) {
      advance();
      if (token_.kind != TokenKind::name) fail("a field name expected after " + name + "->");
      const std::string field = token_.spelling;
      advance();
      if (name == "FIELD") return field_node(field);
      if (name == "M" || name == "MEMVAR") fail("memory variables (" + name + "->) are not kept");
      node->kind = Node::Kind::alias_field;
      node->alias = name;
      node->name = field;
      return node;
    }
    return field_node(name);
  }

  NodePointer field_node(const std::string& name) const {
    const std::optional<FieldInfo> field = fields_.field(name);
    if (!field) fail(name + " is no field of the table");
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::field;
    node->field = *field;
    return node;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  const FieldLookup& fields_;
  Token token_;
};

// ---- Running -----------------------------------------------------------------------------

int compare_values(const Value& left, const Value& right, std::string_view what) {
  if (left.kind() == ValueKind::character && right.kind() == ValueKind::character) {
    const int order = left.bytes().compare(right.bytes());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  if (left.is_numeric() && right.is_numeric()) {
    return left.number() < right.number() ? -1 : left.number() > right.number() ? 1 : 0;
  }
  if (left.kind() == ValueKind::date && right.kind() == ValueKind::date) {
    return left.day_number() < right.day_number() ? -1 : left.day_number() > right.day_number();
  }
  if (left.kind() == ValueKind::logical && right.kind() == ValueKind::logical) {
    return static_cast<int>(left.logical_value()) - static_cast<int>(right.logical_value());
  }
  fail(std::string(what) + " compares a " + type_name(left) + " with a " + type_name(right));
}

// `=` with EXACT off: a text equals another that it starts with.
bool loosely_equal(const Value& left, const Value& right) {
  if (left.kind() == ValueKind::character && right.kind() == ValueKind::character) {
    return left.bytes().compare(0, right.bytes().size(), right.bytes()) == 0;
  }
  return compare_values(left, right, "=") == 0;
}

bool truth(const Result& result, std::string_view what) {
  if (result.value.kind() != ValueKind::logical) {
    fail(std::string(what) + " needs a logical value, not a " + type_name(result.value));
  }
  return result.value.logical_value();
}

Result evaluate_node(const Node& node, ExpressionContext& context);

Result arithmetic(Operator op, const Result& left, const Result& right) {
  const Value& a = left.value;
  const Value& b = right.value;
  if (op == Operator::add) {
    if (a.kind() == ValueKind::character && b.kind() == ValueKind::character) {
      return text(a.bytes() + b.bytes());
    }
    if (a.kind() == ValueKind::date && b.is_numeric()) {
      return {Value::date(a.day_number() + static_cast<std::int32_t>(b.number()))};
    }
    if (a.is_numeric() && b.kind() == ValueKind::date) {
      return {Value::date(b.day_number() + static_cast<std::int32_t>(a.number()))};
    }
  }
  if (op == Operator::subtract) {
    if (a.kind() == ValueKind::character && b.kind() == ValueKind::character) {
      // The blanks that end the first text move to the end of the result.
      const std::string first = trim_right(a.bytes());
      return text(first + b.bytes() + std::string(a.bytes().size() - first.size(), ' '));
    }
    if (a.kind() == ValueKind::date && b.kind() == ValueKind::date) {
      return number(a.day_number() - b.day_number());
    }
    if (a.kind() == ValueKind::date && b.is_numeric()) {
      return {Value::date(a.day_number() - static_cast<std::int32_t>(b.number()))};
    }
  }
  const double x = number_of(left, "arithmetic");
  const double y = number_of(right, "arithmetic");
  switch (op) {
    case Operator::add:
      return number(x + y);
    case Operator::subtract:
      return number(x - y);
    case Operator::multiply:
      return number(x * y);
    case Operator::divide:
      if (y == 0) fail("a division by zero");
      return number(x / y);
    case Operator::remainder:
      if (y == 0) fail("a division by zero");
      return number(std::fmod(x, y));
    default:
      return number(std::pow(x, y));
  }
}

Result binary_result(const Node& node, ExpressionContext& context) {
  const Node& left_node = *node.operands[0];
  const Node& right_node = *node.operands[1];
  if (node.op == Operator::logical_and) {
    if (!truth(evaluate_node(left_node, context), ".AND.")) return logical(false);
    return logical(truth(evaluate_node(right_node, context), ".AND."));
  }
  if (node.op == Operator::logical_or) {
    if (truth(evaluate_node(left_node, context), ".OR.")) return logical(true);
    return logical(truth(evaluate_node(right_node, context), ".OR."));
  }
  const Result left = evaluate_node(left_node, context);
  const Result right = evaluate_node(right_node, context);
  switch (node.op) {
    case Operator::equal:
      return logical(loosely_equal(left.value, right.value));
    case Operator::exactly_equal:
      return logical(compare_values(left.value, right.value, "==") == 0);
    case Operator::not_equal:
      return logical(!loosely_equal(left.value, right.value));
    case Operator::less:
      return logical(compare_values(left.value, right.value, "<") < 0);
    case Operator::less_or_equal:
      return logical(compare_values(left.value, right.value, "<=") <= 0);
    case Operator::greater:
      return logical(compare_values(left.value, right.value, ">") > 0);
    case Operator::greater_or_equal:
      return logical(compare_values(left.value, right.value, ">=") >= 0);
    case Operator::contained:
      return logical(text_of(right, "$").find(text_of(left, "$")) != std::string::npos);
    default:
      return arithmetic(node.op, left, right);
  }
}

Result call_result(const Node& node, ExpressionContext& context) {
  if (node.name == "IF") {
    const bool condition = truth(evaluate_node(*node.operands[0], context), "IF");
    return evaluate_node(*node.operands[condition ? 1 : 2], context);
  }
  std::vector<Result> arguments;
  arguments.reserve(node.operands.size());
  for (const NodePointer& operand : node.operands) {
    arguments.push_back(evaluate_node(*operand, context));
  }
  if (const BuiltInEntry* entry = find_built_in(node.name))
    return entry->function(arguments, context);
  std::vector<Value> values;
  values.reserve(arguments.size());
  for (const Result& argument : arguments) values.push_back(argument.value);
  return {context.call_function(node.name, values)};
}

Result evaluate_node(const Node& node, ExpressionContext& context) {
  switch (node.kind) {
    case Node::Kind::literal:
      return {node.literal};
    case Node::Kind::field: {
      Result result{context.field_value(node.field.index)};
      if (node.field.type == 'N') {
        result.width = node.field.length;
        result.decimals = node.field.decimals;
      }
      return result;
    }
    case Node::Kind::alias_field:
      return {context.alias_field_value(node.alias, node.name)};
    case Node::Kind::negate:
      return number(-number_of(evaluate_node(*node.operands[0], context), "-"));
    case Node::Kind::logical_not:
      return logical(!truth(evaluate_node(*node.operands[0], context), ".NOT."));
    case Node::Kind::binary:
      return binary_result(node, context);
    case Node::Kind::call:
      return call_result(node, context);
  }
  return {};
}

}  // namespace

std::variant<Expression, std::string> Expression::compile(std::string_view text,
                                                          const FieldLookup& fields) {
  try {
    Parser parser(text, fields);
    Expression expression;
    expression.root_ = parser.parse();
    expression.text_ = std::string(text);
    return expression;
  } catch (const host::HostError& error) {
    return std::string(error.what());
  }
}

host::Value Expression::evaluate(ExpressionContext& context) const {
  return evaluate_node(*root_, context).value;
}

std::optional<std::pair<int, int>> Expression::numeric_shape() const {
  if (root_->kind == Node::Kind::field && root_->field.type == 'N') {
    return std::make_pair(root_->field.length, root_->field.decimals);
  }
  return std::nullopt;
}

}  // namespace doslayer::database
