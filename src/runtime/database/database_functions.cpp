#include "runtime/database/database_functions.hpp"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "runtime/arguments.hpp"
#include "runtime/database/field_values.hpp"

namespace doslayer {

namespace {

using database::Code;
using database::Scope;
using database::WorkArea;
using database::Workspace;
using host::Host;
using host::Value;
using host::ValueKind;
using host_arguments::argument;
using host_arguments::logical_of;
using host_arguments::number_of;
using host_arguments::string_of;

using Arguments = std::span<const Value>;

// One function of the table: its name, its body and its description for `doslayer routines`.
struct DatabaseFunction {
  const char* name;
  Value (*function)(Workspace& workspace, Host& host, Arguments arguments);
  const char* parameters;
  const char* result;
};

Value nil() {
  return {};
}

Value number(std::uint32_t value) {
  return Value::integer(static_cast<std::int32_t>(value));
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A code block argument: host code, or the text of an expression; nothing for NIL.
Code code_of(Arguments arguments, std::size_t position, const char* function) {
  const Value* value = argument(arguments, position);
  if (value == nullptr || value->is_nil()) return {};
  if (value->kind() == ValueKind::character) return Code{nullptr, value->bytes(), nullptr};
  throw host::HostError(std::string(function) + ": argument " + std::to_string(position) +
                        " is a " + database::type_name(*value) +
                        ", not a code block or the text of an expression");
}

std::optional<std::uint32_t> count_of(Arguments arguments, std::size_t position) {
  const Value* value = argument(arguments, position);
  if (value == nullptr || !value->is_numeric()) return std::nullopt;
  return static_cast<std::uint32_t>(std::max(0.0, value->number()));
}

// FOR, WHILE, NEXT, RECORD and REST from `first` on, as the commands pass them.
Scope scope_of(Arguments arguments, std::size_t first, const char* function) {
  Scope scope;
  scope.for_condition = code_of(arguments, first, function);
  scope.while_condition = code_of(arguments, first + 1, function);
  scope.next = count_of(arguments, first + 2);
  scope.record = count_of(arguments, first + 3);
  scope.rest = logical_of(arguments, first + 4, false);
  return scope;
}

std::vector<std::string> names_of(Arguments arguments, std::size_t position) {
  std::vector<std::string> names;
  const Value* value = argument(arguments, position);
  if (value == nullptr || value->kind() != ValueKind::array) return names;
  for (const Value& element : value->elements()) {
    if (element.kind() == ValueKind::character) names.push_back(element.bytes());
  }
  return names;
}

// The field position argument (from 1) as an index, or none.
std::optional<std::size_t> field_index(const WorkArea& area, Arguments arguments) {
  const std::int32_t position = number_of(arguments, 1, 0);
  if (position < 1 || static_cast<std::size_t>(position) > area.header().fields.size()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(position - 1);
}

void check_driver(Arguments arguments, std::size_t position, const char* function) {
  const auto driver = string_of(arguments, position);
  if (!driver || driver->empty()) return;
  const std::string name = upper(*driver);
  if (name != "DBFNTX" && name != "DBF") {
    throw host::HostError(std::string(function) + ": the driver " + name +
                          " is not there; DBFNTX is");
  }
}

// The order an argument names: a number (from 1), or an order's name; none for another value.
std::optional<std::size_t> order_of(const WorkArea& area, Arguments arguments, std::size_t at) {
  const Value* value = argument(arguments, at);
  if (value == nullptr || value->is_nil()) return std::nullopt;
  if (value->is_numeric()) return static_cast<std::size_t>(std::max(0.0, value->number()));
  if (value->kind() == ValueKind::character) return area.order_by_name(value->bytes());
  return std::nullopt;
}

// ---- work areas ----------------------------------------------------------------------------

Value use_area(Workspace& w, Host& /*h*/, Arguments a) {
  check_driver(a, 2, "DBUSEAREA");
  const auto name = string_of(a, 3);
  if (!name || name->empty()) throw host::HostError("DBUSEAREA: no table is named");
  if (logical_of(a, 1, false)) w.select(w.lowest_free_area());
  const auto alias = string_of(a, 4);
  w.use(*name, alias && !alias->empty() ? alias : std::nullopt,
        logical_of(a, 5, !w.settings.exclusive), logical_of(a, 6, false));
  return nil();
}

Value close_area(Workspace& w, Host&, Arguments) {
  w.close_area(w.selected());
  return nil();
}

Value close_all(Workspace& w, Host&, Arguments) {
  w.close_all();
  return nil();
}

Value select_area(Workspace& w, Host&, Arguments a) {
  const Value* which = argument(a, 1);
  const std::optional<int> number = which == nullptr ? std::nullopt : w.resolve(*which);
  if (!number) {
    throw host::HostError("DBSELECTAREA: " +
                          (which == nullptr ? std::string("no area is named")
                                            : host::describe(*which) + " names no work area"));
  }
  w.select(*number);
  return nil();
}

Value select(Workspace& w, Host&, Arguments a) {
  const Value* which = argument(a, 1);
  if (which == nullptr || which->is_nil()) return Value::integer(w.selected());
  if (which->is_numeric() && which->number() == 0) return Value::integer(w.lowest_free_area());
  return Value::integer(w.resolve(*which).value_or(0));
}

Value alias(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.area(number_of(a, 1, w.selected()));
  return Value::string(area == nullptr ? "" : area->alias());
}

Value used(Workspace& w, Host&, Arguments) {
  return Value::logical(w.current() != nullptr);
}

Value create(Workspace& w, Host&, Arguments a) {
  check_driver(a, 3, "DBCREATE");
  const auto name = string_of(a, 1);
  const Value* rows = argument(a, 2);
  if (!name || rows == nullptr || rows->kind() != ValueKind::array) {
    throw host::HostError("DBCREATE: a file name and an array of fields are needed");
  }
  database::Structure fields;
  for (const Value& row : rows->elements()) {
    const host::Array& parts = row.elements();
    if (row.kind() != ValueKind::array || parts.size() < 2 ||
        parts[0].kind() != ValueKind::character || parts[1].kind() != ValueKind::character ||
        parts[1].bytes().empty()) {
      throw host::HostError("DBCREATE: each field is {name, type, length, decimals}");
    }
    database::Field field;
    field.name = parts[0].bytes();
    field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1].bytes()[0])));
    const double length = parts.size() > 2 && parts[2].is_numeric() ? parts[2].number() : 0;
    const double decimals = parts.size() > 3 && parts[3].is_numeric() ? parts[3].number() : 0;
    if (length < 0 || length > 65535 || decimals < 0 || decimals > 255) {
      throw host::HostError("DBCREATE: the field " + field.name + " has a length of " +
                            host::describe(parts[2]));
    }
    field.length = static_cast<std::uint16_t>(length);
    field.decimals = static_cast<std::uint8_t>(decimals);
    fields.push_back(std::move(field));
  }
  w.create_table(*name, fields);
  return nil();
}

Value structure(Workspace& w, Host&, Arguments) {
  host::Array rows;
  if (const WorkArea* area = w.current()) {
    for (const database::Field& field : area->header().fields) {
      rows.push_back(
          Value::array({Value::string(field.name), Value::string(std::string(1, field.type)),
                        Value::integer(field.length), Value::integer(field.decimals)}));
    }
  }
  return Value::array(std::move(rows));
}

// ---- the record ----------------------------------------------------------------------------

Value go_top(Workspace& w, Host&, Arguments) {
  w.require("DBGOTOP").go_top();
  return nil();
}

Value go_bottom(Workspace& w, Host&, Arguments) {
  w.require("DBGOBOTTOM").go_bottom();
  return nil();
}

Value go_to(Workspace& w, Host&, Arguments a) {
  w.require("DBGOTO").go_to(count_of(a, 1).value_or(0));
  return nil();
}

Value skip(Workspace& w, Host&, Arguments a) {
  w.require("DBSKIP").skip(number_of(a, 1, 1));
  return nil();
}

Value record_number(Workspace& w, Host&, Arguments) {
  WorkArea* area = w.current();
  return number(area == nullptr ? 0 : area->record_number());
}

Value record_count(Workspace& w, Host&, Arguments) {
  WorkArea* area = w.current();
  return number(area == nullptr ? 0 : area->record_count());
}

Value at_bof(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return Value::logical(area == nullptr || area->bof());
}

Value at_eof(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return Value::logical(area == nullptr || area->eof());
}

Value found(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return Value::logical(area != nullptr && area->found());
}

Value deleted(Workspace& w, Host&, Arguments) {
  WorkArea* area = w.current();
  return Value::logical(area != nullptr && area->deleted());
}

Value field_get(Workspace& w, Host&, Arguments a) {
  WorkArea* area = w.current();
  if (area == nullptr) return nil();
  const auto index = field_index(*area, a);
  return index ? area->field_value(*index) : nil();
}

Value field_put(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("FIELDPUT");
  const auto index = field_index(area, a);
  const Value* value = argument(a, 2);
  if (!index || value == nullptr) return nil();
  area.put_field(*index, *value);
  return *value;
}

Value field_name(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  if (area == nullptr) return Value::string("");
  const auto index = field_index(*area, a);
  return Value::string(index ? area->header().fields[*index].name : "");
}

Value field_position(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  const auto name = string_of(a, 1);
  if (area == nullptr || !name) return Value::integer(0);
  const auto index = area->header().field_index(*name);
  return Value::integer(index ? static_cast<std::int32_t>(*index + 1) : 0);
}

Value field_count(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return number(area == nullptr ? 0 : static_cast<std::uint32_t>(area->header().fields.size()));
}

Value header_length(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return number(area == nullptr ? 0 : area->header().header_length);
}

Value record_size(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return number(area == nullptr ? 0 : area->header().record_length);
}

Value last_update(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return Value::date(area == nullptr ? 0 : area->last_update());
}

// ---- changes and scoped work ---------------------------------------------------------------

Value append(Workspace& w, Host&, Arguments a) {
  w.network_error = !w.require("DBAPPEND").append(logical_of(a, 1, true));
  return nil();
}

Value delete_record(Workspace& w, Host&, Arguments) {
  w.require("DBDELETE").delete_record();
  return nil();
}

Value recall(Workspace& w, Host&, Arguments) {
  w.require("DBRECALL").recall_record();
  return nil();
}

Value commit(Workspace& w, Host&, Arguments) {
  if (WorkArea* area = w.current()) area->commit();
  return nil();
}

Value commit_all(Workspace& w, Host&, Arguments) {
  for (int number = 1; number <= database::last_area; ++number) {
    if (WorkArea* area = w.area(number)) area->commit();
  }
  return nil();
}

Value pack(Workspace& w, Host&, Arguments) {
  w.require("__DBPACK").pack();
  return nil();
}

Value zap(Workspace& w, Host&, Arguments) {
  w.require("__DBZAP").zap();
  return nil();
}

Value evaluate(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBEVAL");
  const Code action = area.prepare(code_of(a, 1, "DBEVAL"));
  area.evaluate([&] { area.run(action); }, scope_of(a, 2, "DBEVAL"));
  return nil();
}

Value locate(Workspace& w, Host&, Arguments a) {
  w.require("__DBLOCATE").locate(scope_of(a, 1, "__DBLOCATE"));
  return nil();
}

Value continue_locate(Workspace& w, Host&, Arguments) {
  w.require("__DBCONTINUE").continue_locate();
  return nil();
}

Value copy_to(Workspace& w, Host&, Arguments a) {
  check_driver(a, 8, "__DBCOPY");
  const auto name = string_of(a, 1);
  if (!name) throw host::HostError("__DBCOPY: no file is named");
  w.copy_to(*name, names_of(a, 2), scope_of(a, 3, "__DBCOPY"));
  return nil();
}

Value append_from(Workspace& w, Host&, Arguments a) {
  check_driver(a, 8, "__DBAPP");
  const auto name = string_of(a, 1);
  if (!name) throw host::HostError("__DBAPP: no file is named");
  w.append_from(*name, names_of(a, 2), scope_of(a, 3, "__DBAPP"));
  return nil();
}

Value set_filter(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBSETFILTER");
  Code condition = code_of(a, 1, "DBSETFILTER");
  if (const auto text = string_of(a, 2)) condition.text = *text;
  area.set_filter(std::move(condition));
  return nil();
}

Value clear_filter(Workspace& w, Host&, Arguments) {
  if (WorkArea* area = w.current()) area->set_filter({});
  return nil();
}

Value filter(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return Value::string(area == nullptr ? "" : area->filter_text());
}

Value set_relation(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBSETRELATION");
  const Value* which = argument(a, 1);
  const std::optional<int> child = which == nullptr ? std::nullopt : w.resolve(*which);
  if (!child || w.area(*child) == nullptr || *child == area.number()) {
    throw host::HostError("DBSETRELATION: no other table is open in the area named");
  }
  Code key = code_of(a, 2, "DBSETRELATION");
  if (const auto text = string_of(a, 3)) key.text = *text;
  area.add_relation({*child, std::move(key)});
  return nil();
}

Value clear_relation(Workspace& w, Host&, Arguments) {
  if (WorkArea* area = w.current()) area->clear_relations();
  return nil();
}

Value relation(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  const std::int32_t position = number_of(a, 1, 1);
  if (area == nullptr || position < 1 ||
      static_cast<std::size_t>(position) > area->relations().size()) {
    return Value::string("");
  }
  return Value::string(area->relations()[static_cast<std::size_t>(position - 1)].key.text);
}

Value relation_area(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  const std::int32_t position = number_of(a, 1, 1);
  if (area == nullptr || position < 1 ||
      static_cast<std::size_t>(position) > area->relations().size()) {
    return Value::integer(0);
  }
  return Value::integer(area->relations()[static_cast<std::size_t>(position - 1)].child);
}

// SET DELETED, SET SOFTSEEK, SET EXCLUSIVE, SET UNIQUE: the setting before the call; a logical
// sets it.
Value set_flag(bool& flag, Arguments a) {
  const bool before = flag;
  flag = logical_of(a, 1, before);
  return Value::logical(before);
}

Value set_deleted(Workspace& w, Host&, Arguments a) {
  return set_flag(w.settings.deleted, a);
}

Value set_soft_seek(Workspace& w, Host&, Arguments a) {
  return set_flag(w.settings.soft_seek, a);
}

Value set_exclusive(Workspace& w, Host&, Arguments a) {
  return set_flag(w.settings.exclusive, a);
}

Value set_unique(Workspace& w, Host&, Arguments a) {
  return set_flag(w.settings.unique, a);
}

Value set_default(Workspace& w, Host&, Arguments a) {
  const std::string before = w.settings.default_folder;
  if (const auto folder = string_of(a, 1)) w.settings.default_folder = upper(*folder);
  return Value::string(before);
}

// ---- indexes -------------------------------------------------------------------------------

void create_order(Workspace& w, Arguments a, std::size_t name_at, const char* function) {
  WorkArea& area = w.require(function);
  const auto name = string_of(a, name_at);
  const auto key = string_of(a, name_at + 1);
  if (!name || !key || key->empty()) {
    throw host::HostError(std::string(function) +
                          ": an index file and a key expression are needed");
  }
  Code block = code_of(a, name_at + 2, function);
  if (!block.block) block = {};  // the key's text itself is the key
  WorkArea::OrderCondition condition;
  if (const auto pending = w.pending_conditions.find(area.number());
      pending != w.pending_conditions.end()) {
    condition = pending->second;
    w.pending_conditions.erase(pending);
  }
  area.create_index(w.file_name(*name, ".NTX"), *key, std::move(block),
                    logical_of(a, name_at + 3, w.settings.unique), condition);
}

Value create_index(Workspace& w, Host&, Arguments a) {
  create_order(w, a, 1, "DBCREATEINDEX");
  return nil();
}

Value order_create(Workspace& w, Host&, Arguments a) {
  // ORDCREATE(bag, order name, key, block, unique): an NTX holds one order, named for its file.
  create_order(w, a, 1, "ORDCREATE");
  return nil();
}

Value order_condition(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("ORDCONDSET");
  WorkArea::OrderCondition condition;
  condition.for_condition = code_of(a, 2, "ORDCONDSET");
  if (const auto text = string_of(a, 1)) condition.for_condition.text = *text;
  if (argument(a, 4) != nullptr && !argument(a, 4)->is_nil()) {
    throw host::HostError("ORDCONDSET: a WHILE condition is not kept by NTX indexes");
  }
  condition.eval = code_of(a, 5, "ORDCONDSET");
  condition.every = static_cast<std::uint32_t>(std::max(1, number_of(a, 6, 1)));
  w.pending_conditions[area.number()] = std::move(condition);
  return Value::logical(true);
}

Value set_index(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBSETINDEX");
  const auto name = string_of(a, 1);
  if (!name || name->empty()) throw host::HostError("DBSETINDEX: no index file is named");
  area.add_index(w.file_name(*name, ".NTX"));
  return nil();
}

Value clear_index(Workspace& w, Host&, Arguments) {
  if (WorkArea* area = w.current()) area->clear_indexes();
  return nil();
}

Value set_order(Workspace& w, Host&, Arguments a) {
  w.require("DBSETORDER").set_order(count_of(a, 1).value_or(0));
  return nil();
}

Value index_key(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  if (area == nullptr) return Value::string("");
  const std::int32_t order = number_of(a, 1, 0);
  return Value::string(
      area->order_key(order == 0 ? area->order() : static_cast<std::size_t>(order)));
}

Value index_order(Workspace& w, Host&, Arguments) {
  const WorkArea* area = w.current();
  return number(area == nullptr ? 0 : static_cast<std::uint32_t>(area->order()));
}

Value reindex(Workspace& w, Host&, Arguments) {
  w.require("DBREINDEX").reindex();
  return nil();
}

Value order_focus(Workspace& w, Host&, Arguments a) {
  WorkArea* area = w.current();
  if (area == nullptr) return Value::string("");
  const std::string before = area->order_name(area->order());
  if (const auto order = order_of(*area, a, 1)) area->set_order(*order);
  return Value::string(before);
}

Value order_list_add(Workspace& w, Host& h, Arguments a) {
  return set_index(w, h, a);
}

Value order_destroy(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("ORDDESTROY");
  if (const auto order = order_of(area, a, 1)) area.destroy_order(*order);
  return nil();
}

Value order_name(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  if (area == nullptr) return Value::string("");
  const auto order = order_of(*area, a, 1);
  return Value::string(area->order_name(order.value_or(area->order())));
}

Value order_number(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  if (area == nullptr) return Value::integer(0);
  const Value* which = argument(a, 1);
  if (which == nullptr || which->is_nil()) return number(static_cast<std::uint32_t>(area->order()));
  return number(static_cast<std::uint32_t>(order_of(*area, a, 1).value_or(0)));
}

Value order_key(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  if (area == nullptr) return Value::string("");
  return Value::string(area->order_key(order_of(*area, a, 1).value_or(area->order())));
}

Value order_for(Workspace& w, Host&, Arguments a) {
  const WorkArea* area = w.current();
  if (area == nullptr) return Value::string("");
  return Value::string(area->order_for(order_of(*area, a, 1).value_or(area->order())));
}

Value seek(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBSEEK");
  const Value* key = argument(a, 1);
  if (key == nullptr) throw host::HostError("DBSEEK: no key is given");
  return Value::logical(
      area.seek(*key, logical_of(a, 2, w.settings.soft_seek), logical_of(a, 3, false)));
}

// ---- locks ---------------------------------------------------------------------------------

Value record_lock(Workspace& w, Host&, Arguments) {
  WorkArea& area = w.require("RLOCK");
  return Value::logical(area.lock_record(area.record_number(), true));
}

Value file_lock(Workspace& w, Host&, Arguments) {
  return Value::logical(w.require("FLOCK").lock_file());
}

Value add_record_lock(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBRLOCK");
  return Value::logical(area.lock_record(count_of(a, 1).value_or(area.record_number()), false));
}

Value record_unlock(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBRUNLOCK");
  if (const auto record = count_of(a, 1)) {
    area.unlock_record(*record);
  } else {
    area.unlock_all();
  }
  return nil();
}

Value unlock(Workspace& w, Host&, Arguments) {
  if (WorkArea* area = w.current()) area->unlock_all();
  return nil();
}

Value unlock_all(Workspace& w, Host&, Arguments) {
  for (int number = 1; number <= database::last_area; ++number) {
    if (WorkArea* area = w.area(number)) area->unlock_all();
  }
  return nil();
}

Value lock_list(Workspace& w, Host&, Arguments) {
  host::Array records;
  if (const WorkArea* area = w.current()) {
    for (const std::uint32_t record : area->locked_records()) records.push_back(number(record));
  }
  return Value::array(std::move(records));
}

Value network_error(Workspace& w, Host&, Arguments a) {
  const bool before = w.network_error;
  w.network_error = logical_of(a, 1, before);
  return Value::logical(before);
}

const auto functions = std::to_array<DatabaseFunction>({
    {"DBUSEAREA", use_area, "[new area], [driver], file, [alias], [shared], [read-only]",
     "NIL; NETERR() tells whether another node kept the table from being opened"},
    {"DBCLOSEAREA", close_area, "none", "NIL; closes the table of the selected area"},
    {"DBCLOSEALL", close_all, "none", "NIL; closes every table"},
    {"DBSELECTAREA", select_area, "area number or alias", "NIL; selects the area"},
    {"SELECT", select, "[alias]", "numeric: the selected area, or the alias's (0: not open)"},
    {"ALIAS", alias, "[area]", "character: the alias of the area's table, \"\" when none"},
    {"USED", used, "none", "logical: a table is open in the selected area"},
    {"DBF", alias, "none", "character: the alias of the selected area's table"},
    {"DBCREATE", create, "file, array of {name, type, length, decimals} [, driver]",
     "NIL; makes the table (and its .DBT for memo fields)"},
    {"DBSTRUCT", structure, "none", "array: {name, type, length, decimals} for each field"},
    {"DBGOTOP", go_top, "none", "NIL; the first record in the controlling order"},
    {"DBGOBOTTOM", go_bottom, "none", "NIL; the last record in the controlling order"},
    {"DBGOTO", go_to, "record number", "NIL; that record (past the last: the end of file)"},
    {"DBSKIP", skip, "[records]", "NIL; moves by the records (default 1)"},
    {"RECNO", record_number, "none", "numeric: the current record's number"},
    {"RECCOUNT", record_count, "none", "numeric: the number of records"},
    {"LASTREC", record_count, "none", "numeric: the number of records"},
    {"BOF", at_bof, "none", "logical: a skip went back past the first record"},
    {"EOF", at_eof, "none", "logical: the area stands past the last record"},
    {"FOUND", found, "none", "logical: the last DBSEEK, LOCATE or CONTINUE found a record"},
    {"DELETED", deleted, "none", "logical: the current record is marked deleted"},
    {"FIELDGET", field_get, "field position", "the field's value"},
    {"FIELDPUT", field_put, "field position, value", "the value assigned"},
    {"FIELDNAME", field_name, "field position", "character: the field's name"},
    {"FIELD", field_name, "field position", "character: the field's name"},
    {"FIELDPOS", field_position, "field name", "numeric: the field's position, 0 when none"},
    {"FCOUNT", field_count, "none", "numeric: the number of fields"},
    {"HEADER", header_length, "none", "numeric: the length of the table's header in bytes"},
    {"RECSIZE", record_size, "none", "numeric: the length of a record in bytes"},
    {"LUPDATE", last_update, "none", "date: the last update the header holds"},
    {"DBAPPEND", append, "[release locks]",
     "NIL; a blank record at the end, locked; NETERR() when another node kept it out"},
    {"DBDELETE", delete_record, "none", "NIL; marks the record deleted"},
    {"DBRECALL", recall, "none", "NIL; takes the deletion mark away"},
    {"DBCOMMIT", commit, "none", "NIL; writes the record and the header"},
    {"DBCOMMITALL", commit_all, "none", "NIL; DBCOMMIT in every area"},
    {"__DBPACK", pack, "none", "NIL; removes the deleted records (EXCLUSIVE)"},
    {"__DBZAP", zap, "none", "NIL; removes every record (EXCLUSIVE)"},
    {"DBEVAL", evaluate, "block, [for], [while], [next], [record], [rest]",
     "NIL; runs the block on each record of the scope"},
    {"__DBLOCATE", locate, "[for], [while], [next], [record], [rest]",
     "NIL; LOCATE: FOUND() tells whether a record met the condition"},
    {"__DBCONTINUE", continue_locate, "none", "NIL; CONTINUE the last LOCATE"},
    {"__DBCOPY", copy_to, "file, [fields], [for], [while], [next], [record], [rest], [driver]",
     "NIL; COPY TO a new table"},
    {"__DBAPP", append_from, "file, [fields], [for], [while], [next], [record], [rest], [driver]",
     "NIL; APPEND FROM another table"},
    {"DBSETFILTER", set_filter, "block, [text]", "NIL; records that fail it are passed over"},
    {"DBCLEARFILTER", clear_filter, "none", "NIL; no filter"},
    {"DBFILTER", filter, "none", "character: the filter's text"},
    {"DBSETRELATION", set_relation, "child area or alias, block, [text]",
     "NIL; the child follows each move of the selected area"},
    {"DBCLEARRELATION", clear_relation, "none", "NIL; no relations"},
    {"DBRELATION", relation, "[relation]", "character: the relation's key text"},
    {"DBRSELECT", relation_area, "[relation]", "numeric: the relation's child area"},
    {"SETDELETED", set_deleted, "[on]", "logical: SET DELETED before the call"},
    {"SETSOFTSEEK", set_soft_seek, "[on]", "logical: SET SOFTSEEK before the call"},
    {"SETEXCLUSIVE", set_exclusive, "[on]", "logical: SET EXCLUSIVE before the call"},
    {"SETUNIQUE", set_unique, "[on]", "logical: SET UNIQUE before the call"},
    {"SETDEFAULT", set_default, "[folder]", "character: SET DEFAULT before the call"},
    {"DBCREATEINDEX", create_index, "index file, key text, [key block], [unique]",
     "NIL; builds the NTX index and makes it the controlling order"},
    {"ORDCREATE", order_create, "index file, [order], key text, [key block], [unique]",
     "NIL; as DBCREATEINDEX"},
    {"ORDCONDSET", order_condition, "[for text], [for block], [all], [while], [eval], [every]",
     "logical: the conditions for the next index created"},
    {"DBSETINDEX", set_index, "index file", "NIL; opens the index in the area"},
    {"ORDLISTADD", order_list_add, "index file", "NIL; as DBSETINDEX"},
    {"DBCLEARINDEX", clear_index, "none", "NIL; closes the area's indexes"},
    {"ORDLISTCLEAR", clear_index, "none", "NIL; as DBCLEARINDEX"},
    {"DBSETORDER", set_order, "order", "NIL; the controlling order (0: the natural order)"},
    {"INDEXKEY", index_key, "[order]", "character: the order's key expression"},
    {"INDEXORD", index_order, "none", "numeric: the controlling order"},
    {"DBREINDEX", reindex, "none", "NIL; builds every open index again from the table"},
    {"ORDLISTREBUILD", reindex, "none", "NIL; as DBREINDEX"},
    {"ORDSETFOCUS", order_focus, "[order number or name]",
     "character: the controlling order's name before the call"},
    {"ORDDESTROY", order_destroy, "order number or name",
     "NIL; closes the order, deletes its file"},
    {"ORDNAME", order_name, "[order]", "character: the order's name"},
    {"ORDNUMBER", order_number, "[order name]", "numeric: the order's position"},
    {"ORDKEY", order_key, "[order]", "character: the order's key expression"},
    {"ORDFOR", order_for, "[order]", "character: the order's FOR condition"},
    {"DBSEEK", seek, "key, [soft seek], [last]",
     "logical: a record with the key was found in the controlling order"},
    {"RLOCK", record_lock, "none", "logical: the current record is locked (others let go)"},
    {"LOCK", record_lock, "none", "logical: as RLOCK"},
    {"FLOCK", file_lock, "none", "logical: the table is locked"},
    {"DBRLOCK", add_record_lock, "[record]", "logical: the record is locked (others kept)"},
    {"DBRUNLOCK", record_unlock, "[record]", "NIL; lets the record's lock go (all: none given)"},
    {"DBUNLOCK", unlock, "none", "NIL; lets the area's locks go"},
    {"DBUNLOCKALL", unlock_all, "none", "NIL; lets every area's locks go"},
    {"DBRLOCKLIST", lock_list, "none", "array: the records the area has locked"},
    {"NETERR", network_error, "[new value]",
     "logical: the last USE or DBAPPEND was kept out by another node"},
});

}  // namespace

std::shared_ptr<Workspace> register_database_functions(Host& host) {
  auto workspace = std::make_shared<Workspace>();
  for (const DatabaseFunction& entry : functions) {
    host.register_function(
        entry.name, [workspace, function = entry.function](Host& running, Arguments arguments) {
          workspace->attach(running);
          return function(*workspace, running, arguments);
        });
    host.describe_function(entry.name, entry.parameters, entry.result);
  }
  return workspace;
}

}  // namespace doslayer
