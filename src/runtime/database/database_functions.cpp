#include "runtime/database/database_functions.hpp"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "host/function_table.hpp"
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

// A code block argument: host code (the scripting host runs it), or the text of an
// expression; nothing for NIL.
Code code_of(Workspace& workspace, Arguments arguments, std::size_t position,
             const char* function) {
  const Value* value = argument(arguments, position);
  if (value == nullptr || value->is_nil()) return {};
  if (value->kind() == ValueKind::character) return Code{nullptr, value->bytes(), nullptr};
  if (value->object() != nullptr) {
    return Code{[&workspace, code = *value] { return workspace.host().run_code(code); }, "",
                nullptr};
  }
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
Scope scope_of(Workspace& workspace, Arguments arguments, std::size_t first, const char* function) {
  Scope scope;
  scope.for_condition = code_of(workspace, arguments, first, function);
  scope.while_condition = code_of(workspace, arguments, first + 1, function);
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
  const Code action = area.prepare(code_of(w, a, 1, "DBEVAL"));
  area.evaluate([&] { area.run(action); }, scope_of(w, a, 2, "DBEVAL"));
  return nil();
}

Value locate(Workspace& w, Host&, Arguments a) {
  w.require("__DBLOCATE").locate(scope_of(w, a, 1, "__DBLOCATE"));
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
  w.copy_to(*name, names_of(a, 2), scope_of(w, a, 3, "__DBCOPY"));
  return nil();
}

Value append_from(Workspace& w, Host&, Arguments a) {
  check_driver(a, 8, "__DBAPP");
  const auto name = string_of(a, 1);
  if (!name) throw host::HostError("__DBAPP: no file is named");
  w.append_from(*name, names_of(a, 2), scope_of(w, a, 3, "__DBAPP"));
  return nil();
}

Value set_filter(Workspace& w, Host&, Arguments a) {
  WorkArea& area = w.require("DBSETFILTER");
  Code condition = code_of(w, a, 1, "DBSETFILTER");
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
  if (w.leads_to(*child, area.number())) {
    throw host::HostError("DBSETRELATION: a relation from " + area.alias() + " into " +
                          w.area(*child)->alias() + " would lead back to " + area.alias());
  }
  Code key = code_of(w, a, 2, "DBSETRELATION");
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
  Code block = code_of(w, a, name_at + 2, function);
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
  condition.for_condition = code_of(w, a, 2, "ORDCONDSET");
  if (const auto text = string_of(a, 1)) condition.for_condition.text = *text;
  if (argument(a, 4) != nullptr && !argument(a, 4)->is_nil()) {
    throw host::HostError("ORDCONDSET: a WHILE condition is not kept by NTX indexes");
  }
  condition.eval = code_of(w, a, 5, "ORDCONDSET");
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

// Every function first tells the workspace the host it runs on: a program's reset hands the
// functions to a new host.
template <Value (*function)(Workspace&, Host&, Arguments)>
Value attached(Workspace& workspace, Host& host, Arguments arguments) {
  workspace.attach(host);
  return function(workspace, host, arguments);
}

const auto functions = std::to_array<host::FunctionEntry<Workspace>>({
    {"DBUSEAREA", attached<use_area>, "[new area], [driver], file, [alias], [shared], [read-only]",
     "NIL; NETERR() tells whether another node kept the table from being opened"},
    {"DBCLOSEAREA", attached<close_area>, "none", "NIL; closes the table of the selected area"},
    {"DBCLOSEALL", attached<close_all>, "none", "NIL; closes every table"},
    {"DBSELECTAREA", attached<select_area>, "area number or alias", "NIL; selects the area"},
    {"SELECT", attached<select>, "[alias]",
     "numeric: the selected area, or the alias's (0: not open)"},
    {"ALIAS", attached<alias>, "[area]",
     "character: the alias of the area's table, \"\" when none"},
    {"USED", attached<used>, "none", "logical: a table is open in the selected area"},
    {"DBF", attached<alias>, "none", "character: the alias of the selected area's table"},
    {"DBCREATE", attached<create>, "file, array of {name, type, length, decimals} [, driver]",
     "NIL; makes the table (and its .DBT for memo fields)"},
    {"DBSTRUCT", attached<structure>, "none",
     "array: {name, type, length, decimals} for each field"},
    {"DBGOTOP", attached<go_top>, "none", "NIL; the first record in the controlling order"},
    {"DBGOBOTTOM", attached<go_bottom>, "none", "NIL; the last record in the controlling order"},
    {"DBGOTO", attached<go_to>, "record number",
     "NIL; that record (past the last: the end of file)"},
    {"DBSKIP", attached<skip>, "[records]", "NIL; moves by the records (default 1)"},
    {"RECNO", attached<record_number>, "none", "numeric: the current record's number"},
    {"RECCOUNT", attached<record_count>, "none", "numeric: the number of records"},
    {"LASTREC", attached<record_count>, "none", "numeric: the number of records"},
    {"BOF", attached<at_bof>, "none", "logical: a skip went back past the first record"},
    {"EOF", attached<at_eof>, "none", "logical: the area stands past the last record"},
    {"FOUND", attached<found>, "none",
     "logical: the last DBSEEK, LOCATE or CONTINUE found a record"},
    {"DELETED", attached<deleted>, "none", "logical: the current record is marked deleted"},
    {"FIELDGET", attached<field_get>, "field position", "the field's value"},
    {"FIELDPUT", attached<field_put>, "field position, value", "the value assigned"},
    {"FIELDNAME", attached<field_name>, "field position", "character: the field's name"},
    {"FIELD", attached<field_name>, "field position", "character: the field's name"},
    {"FIELDPOS", attached<field_position>, "field name",
     "numeric: the field's position, 0 when none"},
    {"FCOUNT", attached<field_count>, "none", "numeric: the number of fields"},
    {"HEADER", attached<header_length>, "none",
     "numeric: the length of the table's header in bytes"},
    {"RECSIZE", attached<record_size>, "none", "numeric: the length of a record in bytes"},
    {"LUPDATE", attached<last_update>, "none", "date: the last update the header holds"},
    {"DBAPPEND", attached<append>, "[release locks]",
     "NIL; a blank record at the end, locked; NETERR() when another node kept it out"},
    {"DBDELETE", attached<delete_record>, "none", "NIL; marks the record deleted"},
    {"DBRECALL", attached<recall>, "none", "NIL; takes the deletion mark away"},
    {"DBCOMMIT", attached<commit>, "none", "NIL; writes the record and the header"},
    {"DBCOMMITALL", attached<commit_all>, "none", "NIL; DBCOMMIT in every area"},
    {"__DBPACK", attached<pack>, "none", "NIL; removes the deleted records (EXCLUSIVE)"},
    {"__DBZAP", attached<zap>, "none", "NIL; removes every record (EXCLUSIVE)"},
    {"DBEVAL", attached<evaluate>, "block, [for], [while], [next], [record], [rest]",
     "NIL; runs the block on each record of the scope"},
    {"__DBLOCATE", attached<locate>, "[for], [while], [next], [record], [rest]",
     "NIL; LOCATE: FOUND() tells whether a record met the condition"},
    {"__DBCONTINUE", attached<continue_locate>, "none", "NIL; CONTINUE the last LOCATE"},
    {"__DBCOPY", attached<copy_to>,
     "file, [fields], [for], [while], [next], [record], [rest], [driver]",
     "NIL; COPY TO a new table"},
    {"__DBAPP", attached<append_from>,
     "file, [fields], [for], [while], [next], [record], [rest], [driver]",
     "NIL; APPEND FROM another table"},
    {"DBSETFILTER", attached<set_filter>, "block, [text]",
     "NIL; records that fail it are passed over"},
    {"DBCLEARFILTER", attached<clear_filter>, "none", "NIL; no filter"},
    {"DBFILTER", attached<filter>, "none", "character: the filter's text"},
    {"DBSETRELATION", attached<set_relation>, "child area or alias, block, [text]",
     "NIL; the child follows each move of the selected area"},
    {"DBCLEARRELATION", attached<clear_relation>, "none", "NIL; no relations"},
    {"DBRELATION", attached<relation>, "[relation]", "character: the relation's key text"},
    {"DBRSELECT", attached<relation_area>, "[relation]", "numeric: the relation's child area"},
    {"SETDELETED", attached<set_deleted>, "[on]", "logical: SET DELETED before the call"},
    {"SETSOFTSEEK", attached<set_soft_seek>, "[on]", "logical: SET SOFTSEEK before the call"},
    {"SETEXCLUSIVE", attached<set_exclusive>, "[on]", "logical: SET EXCLUSIVE before the call"},
    {"SETUNIQUE", attached<set_unique>, "[on]", "logical: SET UNIQUE before the call"},
    {"SETDEFAULT", attached<set_default>, "[folder]", "character: SET DEFAULT before the call"},
    {"DBCREATEINDEX", attached<create_index>, "index file, key text, [key block], [unique]",
     "NIL; builds the NTX index and makes it the controlling order"},
    {"ORDCREATE", attached<order_create>, "index file, [order], key text, [key block], [unique]",
     "NIL; as DBCREATEINDEX"},
    {"ORDCONDSET", attached<order_condition>,
     "[for text], [for block], [all], [while], [eval], [every]",
     "logical: the conditions for the next index created"},
    {"DBSETINDEX", attached<set_index>, "index file", "NIL; opens the index in the area"},
    {"ORDLISTADD", attached<order_list_add>, "index file", "NIL; as DBSETINDEX"},
    {"DBCLEARINDEX", attached<clear_index>, "none", "NIL; closes the area's indexes"},
    {"ORDLISTCLEAR", attached<clear_index>, "none", "NIL; as DBCLEARINDEX"},
    {"DBSETORDER", attached<set_order>, "order",
     "NIL; the controlling order (0: the natural order)"},
    {"INDEXKEY", attached<index_key>, "[order]", "character: the order's key expression"},
    {"INDEXORD", attached<index_order>, "none", "numeric: the controlling order"},
    {"DBREINDEX", attached<reindex>, "none", "NIL; builds every open index again from the table"},
    {"ORDLISTREBUILD", attached<reindex>, "none", "NIL; as DBREINDEX"},
    {"ORDSETFOCUS", attached<order_focus>, "[order number or name]",
     "character: the controlling order's name before the call"},
    {"ORDDESTROY", attached<order_destroy>, "order number or name",
     "NIL; closes the order, deletes its file"},
    {"ORDNAME", attached<order_name>, "[order]", "character: the order's name"},
    {"ORDNUMBER", attached<order_number>, "[order name]", "numeric: the order's position"},
    {"ORDKEY", attached<order_key>, "[order]", "character: the order's key expression"},
    {"ORDFOR", attached<order_for>, "[order]", "character: the order's FOR condition"},
    {"DBSEEK", attached<seek>, "key, [soft seek], [last]",
     "logical: a record with the key was found in the controlling order"},
    {"RLOCK", attached<record_lock>, "none",
     "logical: the current record is locked (others let go)"},
    {"LOCK", attached<record_lock>, "none", "logical: as RLOCK"},
    {"FLOCK", attached<file_lock>, "none", "logical: the table is locked"},
    {"DBRLOCK", attached<add_record_lock>, "[record]",
     "logical: the record is locked (others kept)"},
    {"DBRUNLOCK", attached<record_unlock>, "[record]",
     "NIL; lets the record's lock go (all: none given)"},
    {"DBUNLOCK", attached<unlock>, "none", "NIL; lets the area's locks go"},
    {"DBUNLOCKALL", attached<unlock_all>, "none", "NIL; lets every area's locks go"},
    {"DBRLOCKLIST", attached<lock_list>, "none", "array: the records the area has locked"},
    {"NETERR", attached<network_error>, "[new value]",
     "logical: the last USE or DBAPPEND was kept out by another node"},
});

}  // namespace

std::shared_ptr<Workspace> register_database_functions(Host& host) {
  auto workspace = std::make_shared<Workspace>();
  host::register_functions(host, workspace, functions);
  return workspace;
}

}  // namespace doslayer
