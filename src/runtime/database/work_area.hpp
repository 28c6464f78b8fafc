// One work area of the database run time: a table open in it (a .DBF, its .DBT, its .NTX
// indexes), the record it stands on, the record's buffer, the locks it holds, its filter and its
// relations. It works as the host language's table driver does: a record changed through the
// buffer is written (and every open index brought up to date) when the area moves, commits or
// lets the record's lock go; a shared table is read again where another node may have changed
// it (after a lock, at the end of the file) and locked at the offsets the driver locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/value.hpp"
#include "runtime/database/dos_file.hpp"
#include "runtime/database/expression.hpp"
#include "runtime/database/memo_file.hpp"
#include "runtime/database/ntx_index.hpp"
#include "runtime/database/table_header.hpp"

namespace doslayer::database {

class Workspace;
class WorkArea;

// The offsets the table driver locks in a table: record n at lock_base + n, the whole file as
// the lock_base bytes from lock_base, and an append as the byte lock_base itself.
inline constexpr std::uint32_t lock_base = 1'000'000'000;

// Code the program passes (a code block): host code the host runs, or the text of an
// expression, compiled for the area that runs it.
struct Code {
  std::function<host::Value()> block;
  std::string text;
  std::shared_ptr<const Expression> expression;  // the text compiled (WorkArea::prepare)
  explicit operator bool() const { return block != nullptr || !text.empty(); }
};

// The records a command works on: ALL (from the top), REST (from the current record), NEXT n,
// RECORD n, each with FOR and WHILE conditions.
struct Scope {
  Code for_condition;
  Code while_condition;
  std::optional<std::uint32_t> next;
  std::optional<std::uint32_t> record;
  bool rest = false;
};

struct OpenRequest {
  std::string path;  // the table's file, its extension and the default folder applied
  std::string alias;
  bool shared = false;
  bool read_only = false;
};

// A field in a structure: name, type, length, decimals (DBSTRUCT's rows).
using Structure = std::vector<Field>;

class WorkArea final : public ExpressionContext, public FieldLookup {
 public:
  WorkArea(Workspace& workspace, int number);
  ~WorkArea() override;
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // Opens the table; false when another node keeps it from being opened so (NETERR()). A
  // missing or damaged table (or memo file) is a host::HostError that names it.
  bool open(const OpenRequest& request);
  // Writes what is pending, lets the locks go and closes the files.
  void close();
  // Forgets the files without a DOS call: the machine was reset under them.
  void abandon();

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  const std::string& path() const { return path_; }
  bool shared() const { return shared_; }
  bool read_only() const { return read_only_; }
  const TableHeader& header() const { return header_; }
  // Busy while a scoped command or a block runs over the area: it cannot be closed meanwhile.
  bool busy() const { return busy_ > 0; }

  // ---- the record -------------------------------------------------------------------------
  std::uint32_t record_number() override { return record_; }
  // The number of records, read again from a shared table's header.
  std::uint32_t record_count();
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  bool found() const { return found_; }
  void set_found(bool found) { found_ = found; }
  bool deleted() override;
  host::Value field_value(std::size_t index) override;
  void put_field(std::size_t index, const host::Value& value);
  // The date of the last update the header holds.
  std::int32_t last_update() const;

  // ---- moving -----------------------------------------------------------------------------
  void go_top();
  void go_bottom();
  void go_to(std::uint32_t record);
  void skip(std::int64_t count);
  // SEEK in the controlling order; the result is FOUND().
  bool seek(const host::Value& key, bool soft, bool last);

  // ---- changing ---------------------------------------------------------------------------
  // APPEND BLANK; false when another node keeps the table from growing (NETERR()). With
  // `release_locks` the area's record locks go first.
  bool append(bool release_locks);
  void delete_record();
  void recall_record();
  // Writes the record buffer and the header.
  void commit();
  void pack();
  void zap();

  // ---- locks ------------------------------------------------------------------------------
  bool lock_record(std::uint32_t record, bool release_others);
  bool lock_file();
  void unlock_record(std::uint32_t record);
  void unlock_all();
  std::vector<std::uint32_t> locked_records() const;

  // ---- orders -----------------------------------------------------------------------------
  struct OrderCondition {
    Code for_condition;
    Code eval;  // run every `every` records while the index is built; .F. stops it
    std::uint32_t every = 1;
  };
  void create_index(const std::string& path, const std::string& key_text, Code key_code,
                    bool unique, const OrderCondition& condition);
  void add_index(const std::string& path);
  void clear_indexes();
  void set_order(std::size_t order);
  std::size_t order() const { return order_; }
  std::size_t order_count() const { return orders_.size(); }
  // Order n's name (its file's base name), key expression, or 0-based position by name.
  std::string order_name(std::size_t order) const;
  std::string order_key(std::size_t order) const;
  std::string order_for(std::size_t order) const;
  std::optional<std::size_t> order_by_name(std::string_view name) const;
  void reindex();
  // Closes order n and deletes its file.
  void destroy_order(std::size_t order);
  // The entries of order n in its order (tests and tools).
  std::vector<IndexEntry> order_entries(std::size_t order);

  // ---- filter, relations, scoped work -------------------------------------------------------
  void set_filter(Code condition);
  const std::string& filter_text() const { return filter_.text; }
  struct Relation {
    int child = 0;
    Code key;
  };
  void add_relation(Relation relation);
  void clear_relations();
  const std::vector<Relation>& relations() const { return relations_; }
  // Runs `action` on each record of the scope (DBEVAL).
  void evaluate(const std::function<void()>& action, const Scope& scope);
  // LOCATE: the first record of the scope that meets its FOR condition; CONTINUE goes on.
  bool locate(const Scope& scope);
  bool continue_locate();
  // The code with its text compiled for this area (once, for code run on many records).
  Code prepare(Code code) const;
  // Runs code with this area selected.
  host::Value run(const Code& code);
  bool holds(const Code& code);
  // The record's bytes and memo texts (COPY TO, APPEND FROM).
  const std::string& record_bytes() const { return buffer_; }
  std::optional<std::string> memo_text(std::size_t field);

  // ExpressionContext, FieldLookup.
  host::Value alias_field_value(std::string_view alias, std::string_view name) override;
  host::Value call_function(std::string_view name, std::span<const host::Value> arguments) override;
  std::optional<FieldInfo> field(std::string_view name) const override;

 private:
  struct Order {
    NtxIndex file;
    std::string path;
    std::string name;
    Expression key;
    Code key_code;
    Code for_condition;
    char key_type = 'C';
  };
  struct Busy {
    explicit Busy(WorkArea& area) : area_(area) { ++area_.busy_; }
    ~Busy() { --area_.busy_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    WorkArea& area_;
  };
  // The area selected (and busy) while code of its own runs (a block, an expression whose
  // functions look at the selected area), the one before selected again afterwards.
  class Selected {
   public:
    explicit Selected(WorkArea& area);
    ~Selected();
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

   private:
    WorkArea& area_;
    Busy busy_;
    int kept_;
  };

  [[noreturn]] void fail(const std::string& message) const;
  std::uint8_t open_mode() const;
  std::uint32_t record_offset(std::uint32_t record) const;
  // How a record is read: from the records read ahead when it is among them (`ahead` reads the
  // next ones with it, `single` it alone), or from the file whatever was read before (`fresh`).
  enum class Reading : std::uint8_t { ahead, single, fresh };
  void load(std::uint32_t record, Reading reading);
  void load_phantom();
  void write_record();
  void write_header_count();
  void note_change();
  void refresh_count();
  bool visible();
  void require_writable(const char* what);
  void require_exclusive(const char* what);
  void mark_deleted(bool deleted, const char* function);
  void after_move();
  // GO TOP (direction 1) or GO BOTTOM (-1): the first visible record from that end.
  void go_to_end(int direction);
  void skip_natural(std::int64_t count);
  void skip_ordered(std::int64_t count);
  std::optional<std::uint32_t> next_visible_natural(std::uint32_t from, int direction);
  std::optional<IndexEntry> next_visible_ordered(std::optional<IndexEntry> from, int direction);
  IndexEntry current_entry(Order& order);
  std::optional<std::string> order_key_of(Order& order);
  std::string key_of(Order& order, const host::Value& value, bool for_seek) const;
  bool order_holds(Order& order);
  std::vector<IndexEntry> all_entries(Order& order, const OrderCondition* condition);
  Expression compile(const std::string& text) const;
  void open_order(Order& order);
  host::Value run_in_buffer(const std::string& bytes, const std::function<host::Value()>& work);
  bool meets(const Code& code);

  Workspace& workspace_;
  int number_;
  std::string alias_;
  std::string path_;
  bool shared_ = false;
  bool read_only_ = false;
  DosFile table_;
  MemoFile memo_;
  TableHeader header_;
  std::uint32_t record_ = 0;
  std::string buffer_;
  std::string original_;  // the record as it was read, for the index keys to take out
  bool dirty_ = false;
  bool appended_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool found_ = false;
  // Records read ahead while skipping forward.
  std::uint32_t ahead_first_ = 0;
  std::uint32_t ahead_count_ = 0;
  std::string ahead_;
  std::set<std::uint32_t> locks_;
  bool file_locked_ = false;
  std::vector<std::unique_ptr<Order>> orders_;
  std::size_t order_ = 0;  // 0: the natural order
  Code filter_;
  std::vector<Relation> relations_;
  std::optional<Scope> locate_scope_;
  int busy_ = 0;
};

}  // namespace doslayer::database
