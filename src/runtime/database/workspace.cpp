#include "runtime/database/workspace.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "pc/machine/machine.hpp"
#include "runtime/database/field_values.hpp"
#include "runtime/database/names.hpp"

namespace doslayer::database {

namespace {

// The alias a command's own work area goes under while it runs.
constexpr const char* command_alias = "__COMMAND";

}  // namespace

Workspace::~Workspace() {
  // The machine may be gone with the host: the files are forgotten, not closed.
  abandon_all();
}

host::Host& Workspace::host() const {
  if (host_ == nullptr) throw host::HostError("the database run time has no host");
  return *host_;
}

WorkArea* Workspace::current() {
  return area(selected_);
}

WorkArea* Workspace::area(int number) {
  const auto found = areas_.find(number);
  return found == areas_.end() ? nullptr : found->second.get();
}

WorkArea& Workspace::require(std::string_view function) {
  WorkArea* area = current();
  if (area == nullptr) {
    throw host::HostError(std::string(function) + ": no table is open in work area " +
                          std::to_string(selected_));
  }
  return *area;
}

WorkArea* Workspace::find_alias(std::string_view alias) {
  const std::string wanted = upper(alias);
  for (auto& [number, area] : areas_) {
    if (area->alias() == wanted) return area.get();
  }
  return nullptr;
}

std::optional<int> Workspace::resolve(const host::Value& which) {
  if (which.is_numeric()) {
    const auto number = static_cast<int>(which.number());
    if (number == 0) return lowest_free_area();
    if (number < 1 || number > last_area) return std::nullopt;
    return number;
  }
  if (which.kind() != host::ValueKind::character) return std::nullopt;
  std::string name = upper(which.bytes());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (WorkArea* found = find_alias(name)) return found->number();
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'J') return name[0] - 'A' + 1;
  return std::nullopt;
}

void Workspace::select(int number) {
  if (number >= 1 && number <= last_area) selected_ = number;
}

bool Workspace::leads_to(int from, int to) {
  std::vector<int> waiting{from};
  std::set<int> seen;
  while (!waiting.empty()) {
    const int number = waiting.back();
    waiting.pop_back();
    if (number == to) return true;
    WorkArea* found = area(number);
    if (found == nullptr || !seen.insert(number).second) continue;
    for (const WorkArea::Relation& relation : found->relations()) waiting.push_back(relation.child);
  }
  return false;
}

int Workspace::lowest_free_area() const {
  for (int number = 1; number <= last_area; ++number) {
    if (areas_.count(number) == 0) return number;
  }
  throw host::HostError("all " + std::to_string(last_area) + " work areas are in use");
}

std::string Workspace::file_name(std::string_view name, std::string_view extension) const {
  std::string path(name);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  const bool bare = path.find_first_of(":\\/") == std::string::npos;
  if (bare && !settings.default_folder.empty()) {
    std::string folder = settings.default_folder;
    if (folder.back() != '\\' && folder.back() != ':') folder += '\\';
    path = folder + path;
  }
  const std::size_t slash = path.find_last_of(":\\/");
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) {
    path += extension;
  }
  return upper(path);
}

bool Workspace::use(const std::string& name, const std::optional<std::string>& alias, bool shared,
                    bool read_only) {
  close_area(selected_);
  const std::string path = file_name(name, ".DBF");
  std::string chosen = upper(alias.value_or(base_name(path)));
  while (!chosen.empty() && chosen.back() == ' ') chosen.pop_back();
  if (chosen.empty()) chosen = base_name(path);
  if (WorkArea* other = find_alias(chosen)) {
    throw host::HostError("USE " + path + ": the alias " + chosen + " is in use in work area " +
                          std::to_string(other->number()));
  }
  auto area = std::make_unique<WorkArea>(*this, selected_);
  if (!area->open({path, chosen, shared, read_only})) {
    network_error = true;
    return false;
  }
  network_error = false;
  areas_[selected_] = std::move(area);
  return true;
}

void Workspace::close_area(int number) {
  const auto found = areas_.find(number);
  if (found == areas_.end()) return;
  found->second->close();
  areas_.erase(found);
  pending_conditions.erase(number);
  // Relations into the area go with it.
  for (auto& [parent_number, parent] : areas_) {
    std::vector<WorkArea::Relation> kept;
    for (const WorkArea::Relation& relation : parent->relations()) {
      if (relation.child != number) kept.push_back(relation);
    }
    if (kept.size() != parent->relations().size()) {
      parent->clear_relations();
      for (WorkArea::Relation& relation : kept) parent->add_relation(std::move(relation));
    }
  }
}

void Workspace::close_all() {
  while (!areas_.empty()) close_area(areas_.begin()->first);
  selected_ = 1;
}

void Workspace::abandon_all() {
  for (auto& [number, area] : areas_) area->abandon();
  areas_.clear();
  selected_ = 1;
  pending_conditions.clear();
}

void Workspace::finish(bool close) noexcept {
  for (auto found = areas_.begin(); found != areas_.end();) {
    WorkArea& area = *found->second;
    try {
      if (close) {
        area.close();
      } else {
        area.commit();
      }
    } catch (...) {
      // Its host may be gone (a key block of a Lua host that ended): what cannot be written
      // now never will be.
      area.abandon();
      if (!close) {
        found = areas_.erase(found);
        continue;
      }
    }
    ++found;
  }
  if (close) {
    areas_.clear();
    selected_ = 1;
  }
}

void Workspace::create_table(const std::string& name, const Structure& fields) {
  const std::string path = file_name(name, ".DBF");
  if (fields.empty()) throw host::HostError("DBCREATE " + path + ": a table needs a field");
  std::set<std::string> names;
  Structure checked;
  for (Field field : fields) {
    field.name = upper(field.name);
    if (auto fault = check_field_definition(field)) {
      throw host::HostError("DBCREATE " + path + ": " + *fault);
    }
    if (!names.insert(field.name).second) {
      throw host::HostError("DBCREATE " + path + ": two fields are named " + field.name);
    }
    checked.push_back(std::move(field));
  }
  pc::Machine& machine = host().machine();
  pc::Registers today;
  today.set_ah(0x2A);
  machine.interrupt(0x21, today);
  TableHeader header = make_table_header(std::move(checked), today.cx, today.dh(), today.dl());
  if (header.fields.size() * descriptor_bytes + fixed_header_bytes + 1 > 65535 ||
      std::any_of(header.fields.begin(), header.fields.end(),
                  [&](const Field& f) { return f.offset + f.length > 65535; })) {
    throw host::HostError("DBCREATE " + path + ": the record would be longer than 65,535 bytes");
  }
  const std::uint8_t mode = open_mode::read_write | open_mode::deny_read_write;
  DosFile file;
  if (const std::uint16_t error = file.create(machine, path, mode)) {
    throw host::HostError("DBCREATE " + path + ": " + dos_error_text(error));
  }
  if (!file.write(0, encode_table_header(header) + static_cast<char>(end_of_file_mark))) {
    throw host::HostError("DBCREATE " + path + ": the file cannot be written");
  }
  if (header.has_memo()) {
    const std::string memo_path = with_extension(path, ".DBT");
    MemoFile memo;
    if (const std::uint16_t error = memo.create(machine, memo_path, mode)) {
      throw host::HostError("DBCREATE " + memo_path + ": " + dos_error_text(error));
    }
  }
}

namespace {

// A work area a command opens for itself in the lowest free area, closed however the command
// ends.
class CommandArea {
 public:
  CommandArea(Workspace& workspace, std::map<int, std::unique_ptr<WorkArea>>& areas)
      : areas_(areas), number_(workspace.lowest_free_area()) {
    areas_[number_] = std::make_unique<WorkArea>(workspace, number_);
  }
  ~CommandArea() {
    try {
      areas_[number_]->close();
    } catch (...) {
      areas_[number_]->abandon();
    }
    areas_.erase(number_);
  }
  CommandArea(const CommandArea&) = delete;
  CommandArea& operator=(const CommandArea&) = delete;
  WorkArea& area() { return *areas_[number_]; }

 private:
  std::map<int, std::unique_ptr<WorkArea>>& areas_;
  int number_;
};

// The fields of `area` that `names` asks for (all of them when it is empty), by position.
std::vector<std::size_t> chosen_fields(const WorkArea& area, const std::vector<std::string>& names,
                                       const char* command) {
  std::vector<std::size_t> chosen;
  if (names.empty()) {
    for (std::size_t index = 0; index < area.header().fields.size(); ++index) {
      chosen.push_back(index);
    }
    return chosen;
  }
  for (const std::string& name : names) {
    const auto index = area.header().field_index(name);
    if (!index)
      throw host::HostError(std::string(command) + ": " + name + " is no field of " + area.path());
    chosen.push_back(*index);
  }
  return chosen;
}

void copy_record(WorkArea& from, WorkArea& to,
                 const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
  for (const auto& [source, target] : pairs) to.put_field(target, from.field_value(source));
  if (from.deleted()) to.delete_record();
}

}  // namespace

void Workspace::copy_to(const std::string& name, const std::vector<std::string>& fields,
                        const Scope& scope) {
  WorkArea& source = require("__DBCOPY");
  const std::vector<std::size_t> chosen = chosen_fields(source, fields, "__DBCOPY");
  Structure structure;
  for (const std::size_t index : chosen) structure.push_back(source.header().fields[index]);
  const std::string path = file_name(name, ".DBF");
  if (path == source.path())
    throw host::HostError("__DBCOPY: " + path + " cannot be copied onto itself");
  create_table(path, structure);
  CommandArea target(*this, areas_);
  target.area().open({path, command_alias, false, false});
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t position = 0; position < chosen.size(); ++position) {
    pairs.emplace_back(chosen[position], position);
  }
  source.evaluate(
      [&] {
        target.area().append(false);
        copy_record(source, target.area(), pairs);
      },
      scope);
}

void Workspace::append_from(const std::string& name, const std::vector<std::string>& fields,
                            const Scope& scope) {
  WorkArea& target = require("__DBAPP");
  const std::string path = file_name(name, ".DBF");
  if (path == target.path())
    throw host::HostError("__DBAPP: " + path + " cannot be appended to itself");
  CommandArea source(*this, areas_);
  if (!source.area().open({path, command_alias, true, true})) {
    network_error = true;
    throw host::HostError("__DBAPP: " + path +
                          " is open for itself alone, in another work area or on another node");
  }
  // The fields the two tables share by name and type (those asked for, when some are).
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const std::size_t index : chosen_fields(target, fields, "__DBAPP")) {
    const Field& wanted = target.header().fields[index];
    const auto found = source.area().header().field_index(wanted.name);
    if (found && source.area().header().fields[*found].type == wanted.type) {
      pairs.emplace_back(*found, index);
    }
  }
  source.area().evaluate(
      [&] {
        if (!target.append(true)) {
          network_error = true;
          throw host::HostError("__DBAPP: another node keeps " + target.path() + " from growing");
        }
        copy_record(source.area(), target, pairs);
      },
      scope);
  target.commit();
}

}  // namespace doslayer::database
