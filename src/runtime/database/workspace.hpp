// The work areas of one program and the settings the database commands follow: the areas by
// number (1 to 250) and by alias, the one selected, SET DELETED, SET SOFTSEEK, SET EXCLUSIVE,
// SET DEFAULT, SET UNIQUE, NETERR(), and the commands that join two areas (COPY TO, APPEND
// FROM).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.hpp"
#include "runtime/database/work_area.hpp"

namespace doslayer::database {

inline constexpr int last_area = 250;

struct Settings {
  bool deleted = false;        // SET DELETED: deleted records are passed over
  bool soft_seek = false;      // SET SOFTSEEK: a SEEK that misses stands on the next key
  bool exclusive = true;       // SET EXCLUSIVE: USE opens a table for this program alone
  bool unique = false;         // SET UNIQUE: new indexes keep one record per key
  std::string default_folder;  // SET DEFAULT: where names without a folder are looked for
};

class Workspace {
 public:
  Workspace() = default;
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The host the functions run on; set by every function before it does anything.
  void attach(host::Host& host) { host_ = &host; }
  host::Host& host() const;

  Settings settings;
  bool network_error = false;
  // What ORDCONDSET left for the next index created in each area.
  std::map<int, WorkArea::OrderCondition> pending_conditions;

  // The area selected, and its table (null when none is open in it).
  int selected() const { return selected_; }
  WorkArea* current();
  // The selected area's table, or a host::HostError naming `function` when none is open.
  WorkArea& require(std::string_view function);
  WorkArea* area(int number);
  // The area open under `alias` (any case), or null.
  WorkArea* find_alias(std::string_view alias);
  // An area named by number (0: the lowest free one) or by alias; a single letter A-J that is
  // no alias names area 1-10. None for an alias that is not open.
  std::optional<int> resolve(const host::Value& which);
  void select(int number);
  // Whether the relations lead from area `from` to area `to`, directly or through others.
  bool leads_to(int from, int to);
  int lowest_free_area() const;

  // USE: opens a table in the selected area (closing what was open there). False when another
  // node kept it from being opened (NETERR() is then .T.).
  bool use(const std::string& name, const std::optional<std::string>& alias, bool shared,
           bool read_only);
  void close_area(int number);
  void close_all();
  // Forgets every table without a DOS call: the machine was reset.
  void abandon_all();
  // The program ends (or is about to be reset): every area's record is written and, with
  // `close`, the tables close. A table that cannot be written is forgotten; nothing is thrown.
  void finish(bool close) noexcept;

  // A file name with the default folder (for a name with no drive and no folder) and
  // `extension` (".DBF") when it has none.
  std::string file_name(std::string_view name, std::string_view extension) const;
  // DBCREATE: a table (and its memo file when a field is M) with no records.
  void create_table(const std::string& name, const Structure& fields);
  // COPY TO: the selected area's records of the scope, with the fields named (all when
  // none), into a new table.
  void copy_to(const std::string& name, const std::vector<std::string>& fields, const Scope& scope);
  // APPEND FROM: the records of another table in the scope appended to the selected area,
  // field by field where the names agree.
  void append_from(const std::string& name, const std::vector<std::string>& fields,
                   const Scope& scope);

 private:
  host::Host* host_ = nullptr;
  int selected_ = 1;
  std::map<int, std::unique_ptr<WorkArea>> areas_;
};

}  // namespace doslayer::database
