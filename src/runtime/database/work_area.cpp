#include "runtime/database/work_area.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

#include "host/host.hpp"
#include "pc/machine/machine.hpp"
#include "runtime/database/bytes.hpp"
#include "runtime/database/field_values.hpp"
#include "runtime/database/names.hpp"
#include "runtime/database/workspace.hpp"

namespace doslayer::database {

namespace {

using host::Value;
using host::ValueKind;

// Records read at once while skipping forward through a table.
constexpr std::size_t read_ahead_bytes = 32 * 1024;
// An append tries the header's lock once, as the language's APPEND BLANK does: another node's
// append or FLOCK makes NETERR(), and the program tries again if it wants.
constexpr std::chrono::milliseconds append_patience{0};

// The key bytes of a negative number in an index: the digits of its absolute value with leading
// zeros, each digit d written as 9 - d, after a first byte below the blank that starts every
// positive key, so that the byte order of the keys is the order of the numbers.
std::string negative_key(const std::string& positive_text) {
  std::string key = positive_text;
  for (char& c : key) {
    if (c == ' ') c = '0';
    if (c >= '0' && c <= '9') c = static_cast<char>('9' - (c - '0'));
  }
  if (!key.empty()) key[0] = 0x1F;
  return key;
}

char type_of_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::character:
      return 'C';
    case ValueKind::integer:
    case ValueKind::real:
      return 'N';
    case ValueKind::date:
      return 'D';
    case ValueKind::logical:
      return 'L';
    default:
      return '?';
  }
}

bool truth_of(const Value& value) {
  return value.kind() == ValueKind::logical && value.logical_value();
}

}  // namespace

WorkArea::WorkArea(Workspace& workspace, int number) : workspace_(workspace), number_(number) {}

WorkArea::~WorkArea() = default;

WorkArea::Selected::Selected(WorkArea& area)
    : area_(area), busy_(area), kept_(area.workspace_.selected()) {
  area_.workspace_.select(area_.number_);
}

WorkArea::Selected::~Selected() {
  area_.workspace_.select(kept_);
}

void WorkArea::fail(const std::string& message) const {
  throw host::HostError(message);
}

std::uint8_t WorkArea::open_mode() const {
  return static_cast<std::uint8_t>((read_only_ ? open_mode::read_only : open_mode::read_write) |
                                   (shared_ ? open_mode::deny_none : open_mode::deny_read_write));
}

std::uint32_t WorkArea::record_offset(std::uint32_t record) const {
  return header_.header_length + (record - 1) * static_cast<std::uint32_t>(header_.record_length);
}

bool WorkArea::open(const OpenRequest& request) {
  path_ = upper(request.path);
  alias_ = upper(request.alias);
  shared_ = request.shared;
  read_only_ = request.read_only;
  pc::Machine& machine = workspace_.host().machine();
  const std::uint16_t error = table_.open(machine, path_, open_mode());
  if (error == dos_error::access_denied || error == dos_error::sharing_violation ||
      error == dos_error::lock_violation) {
    return false;
  }
  if (error != 0) fail("the table " + path_ + " cannot be opened: " + dos_error_text(error));
  const std::uint32_t size = table_.size();
  std::vector<std::uint8_t> bytes(std::min<std::uint32_t>(size, 65535));
  if (table_.read(0, bytes) != static_cast<std::int64_t>(bytes.size())) {
    table_.close();
    fail("the table " + path_ + " cannot be read");
  }
  auto read = read_table_header(bytes, size);
  if (auto* fault = std::get_if<std::string>(&read)) {
    table_.close();
    fail("the table " + path_ + " is damaged: " + *fault);
  }
  header_ = std::move(std::get<TableHeader>(read));
  if (header_.has_memo()) {
    const std::string memo_path = with_extension(path_, ".DBT");
    const std::uint16_t memo_error = memo_.open(machine, memo_path, open_mode());
    if (memo_error != 0) {
      table_.close();
      if (memo_error == dos_error::access_denied || memo_error == dos_error::sharing_violation) {
        return false;
      }
      fail("the memo file " + memo_path + " of " + path_ +
           " cannot be opened: " + dos_error_text(memo_error));
    }
  }
  go_top();
  return true;
}

void WorkArea::close() {
  if (busy()) fail("the table " + path_ + " cannot be closed while a command works on it");
  if (table_.is_open()) {
    commit();
    unlock_all();
  }
  orders_.clear();
  memo_.close();
  table_.close();
}

void WorkArea::abandon() {
  table_.abandon();
  memo_.abandon();
  for (auto& order : orders_) order->file.abandon();
  orders_.clear();
}

// ---- reading records -----------------------------------------------------------------------

void WorkArea::refresh_count() {
  if (!shared_) return;
  std::uint8_t count[4] = {};
  if (table_.read(4, count) != 4) return;
  const std::uint32_t records = dword_at(count, 0);
  // Another node's append grows the table; a count that points past the file's end is not
  // taken up (the records it claims are not there to read).
  const std::uint64_t room =
      (table_.size() - std::min<std::uint32_t>(table_.size(), header_.header_length)) /
      header_.record_length;
  header_.record_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(records, room));
}

std::uint32_t WorkArea::record_count() {
  refresh_count();
  return header_.record_count;
}

void WorkArea::load_phantom() {
  record_ = header_.record_count + 1;
  buffer_.assign(header_.record_length, ' ');
  original_ = buffer_;
  eof_ = true;
}

void WorkArea::load(std::uint32_t record, Reading reading) {
  if (record == 0 || record > header_.record_count) {
    load_phantom();
    return;
  }
  const std::size_t length = header_.record_length;
  if (reading == Reading::fresh || record < ahead_first_ || record >= ahead_first_ + ahead_count_) {
    // Only a walk forward through the table reads the records after this one with it.
    const std::uint32_t count =
        reading != Reading::ahead
            ? 1
            : std::min<std::uint32_t>(header_.record_count - record + 1,
                                      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(
                                                                     read_ahead_bytes / length)));
    ahead_.resize(count * length);
    const std::int64_t got = table_.read(
        record_offset(record),
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(ahead_.data()), ahead_.size()));
    if (got < static_cast<std::int64_t>(length)) {
      ahead_count_ = 0;
      fail("record " + std::to_string(record) + " of " + path_ + " cannot be read" +
           (got < 0 ? " (another node locks it)" : ""));
    }
    ahead_first_ = record;
    ahead_count_ = static_cast<std::uint32_t>(got / static_cast<std::int64_t>(length));
  }
  buffer_.assign(ahead_, (record - ahead_first_) * length, length);
  original_ = buffer_;
  record_ = record;
  eof_ = false;
}

bool WorkArea::deleted() {
  return !buffer_.empty() && buffer_[0] == '*';
}

host::Value WorkArea::field_value(std::size_t index) {
  if (index >= header_.fields.size()) return {};
  const Field& field = header_.fields[index];
  const std::string_view bytes = std::string_view(buffer_).substr(field.offset, field.length);
  if (field.type != 'M') return decode_field(field, bytes);
  if (eof_) return Value::string("");
  std::string fault;
  const std::optional<std::string> text = memo_.read(memo_block(bytes), fault);
  if (!text)
    fail("the memo file of " + path_ + " is damaged: record " + std::to_string(record_) + " " +
         fault);
  return Value::string(*text);
}

std::optional<std::string> WorkArea::memo_text(std::size_t index) {
  const Value value = field_value(index);
  return value.bytes();
}

std::int32_t WorkArea::last_update() const {
  if (header_.month < 1 || header_.month > 12 || header_.day < 1 || header_.day > 31) return 0;
  return host::julian_day_number(header_.year, header_.month, header_.day);
}

// ---- writing records -----------------------------------------------------------------------

void WorkArea::require_writable(const char* what) {
  if (read_only_) fail(std::string(what) + ": the table " + path_ + " is open read-only");
}

void WorkArea::require_exclusive(const char* what) {
  if (shared_)
    fail(std::string(what) + ": the table " + path_ + " is open shared; it needs EXCLUSIVE");
  require_writable(what);
}

void WorkArea::put_field(std::size_t index, const host::Value& value) {
  if (index >= header_.fields.size()) return;
  require_writable("FIELDPUT");
  if (eof_) fail("FIELDPUT: " + path_ + " stands at the end of the file, on no record");
  if (shared_ && !file_locked_ && locks_.count(record_) == 0) {
    fail("FIELDPUT: record " + std::to_string(record_) + " of " + path_ +
         " is shared and not locked (RLOCK or FLOCK it first)");
  }
  const Field& field = header_.fields[index];
  std::string fault;
  std::optional<std::string> bytes;
  if (field.type == 'M') {
    if (value.kind() != ValueKind::character) {
      fail("FIELDPUT: " + field.name + " is a memo field; a " + type_name(value) +
           " value cannot go in it");
    }
    const std::uint32_t old_block =
        memo_block(std::string_view(buffer_).substr(field.offset, field.length));
    const std::optional<std::uint32_t> block =
        memo_.write(value.bytes(), old_block, shared_, fault);
    if (!block) fail("FIELDPUT: " + field.name + " of " + path_ + ": " + fault);
    bytes = *block == 0 ? std::string(field.length, ' ')
                        : number_text(*block, field.length, 0).value_or(std::string());
  } else {
    bytes = encode_field(field, value, fault);
    if (!bytes) fail("FIELDPUT: " + fault);
  }
  buffer_.replace(field.offset, field.length, *bytes);
  dirty_ = true;
}

void WorkArea::note_change() {
  // The header carries the date of the last change: today's, from the DOS clock.
  pc::Registers registers;
  registers.set_ah(0x2A);
  workspace_.host().machine().interrupt(0x21, registers);
  const int year = registers.cx;
  const int month = registers.dh();
  const int day = registers.dl();
  if (year == header_.year && month == header_.month && day == header_.day) return;
  header_.year = year;
  header_.month = month;
  header_.day = day;
  table_.write(1, encode_fixed_header(header_).substr(1, 3));
}

void WorkArea::write_header_count() {
  table_.write(0, encode_fixed_header(header_).substr(0, 8));
}

void WorkArea::write_record() {
  if (!dirty_ || eof_) return;
  // Every open order takes out the key the record had and puts in the one it has now.
  for (auto& order : orders_) {
    std::optional<std::string> old_key;
    if (!appended_) {
      run_in_buffer(original_, [&] {
        if (order_holds(*order)) old_key = order_key_of(*order);
        return Value();
      });
    }
    const std::optional<std::string> new_key =
        order_holds(*order) ? order_key_of(*order) : std::nullopt;
    if (old_key == new_key) continue;
    if (old_key) order->file.remove({*old_key, record_});
    if (new_key) order->file.insert({*new_key, record_});
  }
  note_change();
  if (!table_.write(record_offset(record_), buffer_)) {
    fail("record " + std::to_string(record_) + " of " + path_ + " cannot be written");
  }
  if (record_ >= ahead_first_ && record_ < ahead_first_ + ahead_count_) {
    ahead_.replace((record_ - ahead_first_) * header_.record_length, header_.record_length,
                   buffer_);
  }
  original_ = buffer_;
  dirty_ = false;
  appended_ = false;
}

void WorkArea::commit() {
  write_record();
}

bool WorkArea::append(bool release_locks) {
  require_writable("DBAPPEND");
  write_record();
  std::optional<ShortLock> header_lock;
  if (shared_ && !file_locked_) {
    header_lock.emplace(table_, lock_base, true, append_patience);
    if (!header_lock->held()) return false;
  }
  refresh_count();
  const std::uint32_t record = header_.record_count + 1;
  std::string blank(header_.record_length, ' ');
  blank += static_cast<char>(end_of_file_mark);
  note_change();
  if (!table_.write(record_offset(record), blank)) {
    fail("DBAPPEND: " + path_ + " cannot grow (is the disk full?)");
  }
  header_.record_count = record;
  write_header_count();
  header_lock.reset();
  if (shared_ && !file_locked_) {
    if (release_locks) {
      for (const std::uint32_t held : locks_) table_.unlock(lock_base + held, 1);
      locks_.clear();
    }
    if (table_.lock(lock_base + record, 1) == 0) locks_.insert(record);
  }
  ahead_count_ = 0;
  record_ = record;
  buffer_.assign(header_.record_length, ' ');
  original_ = buffer_;
  dirty_ = true;
  appended_ = true;
  bof_ = eof_ = false;
  found_ = false;
  after_move();
  return true;
}

void WorkArea::delete_record() {
  mark_deleted(true, "DBDELETE");
}

void WorkArea::recall_record() {
  mark_deleted(false, "DBRECALL");
}

void WorkArea::mark_deleted(bool deleted, const char* function) {
  require_writable(function);
  if (eof_) return;
  if (shared_ && !file_locked_ && locks_.count(record_) == 0) {
    fail(std::string(function) + ": record " + std::to_string(record_) + " of " + path_ +
         " is not locked");
  }
  buffer_[0] = deleted ? '*' : ' ';
  dirty_ = true;
}

void WorkArea::pack() {
  require_exclusive("__DBPACK");
  write_record();
  const std::uint32_t count = header_.record_count;
  std::uint32_t kept = 0;
  for (std::uint32_t record = 1; record <= count; ++record) {
    load(record, Reading::ahead);
    if (deleted()) continue;
    ++kept;
    if (kept != record) table_.write(record_offset(kept), buffer_);
  }
  note_change();
  header_.record_count = kept;
  write_header_count();
  table_.write(record_offset(kept + 1), std::string(1, static_cast<char>(end_of_file_mark)));
  table_.set_size(record_offset(kept + 1) + 1);
  ahead_count_ = 0;
  reindex();
  go_top();
}

void WorkArea::zap() {
  require_exclusive("__DBZAP");
  dirty_ = false;
  note_change();
  header_.record_count = 0;
  write_header_count();
  table_.write(header_.header_length, std::string(1, static_cast<char>(end_of_file_mark)));
  table_.set_size(header_.header_length + 1U);
  if (memo_.is_open()) memo_.empty();
  ahead_count_ = 0;
  reindex();
  go_top();
}

// ---- locks ---------------------------------------------------------------------------------

bool WorkArea::lock_record(std::uint32_t record, bool release_others) {
  if (!shared_ || file_locked_) return true;
  write_record();
  if (release_others) {
    for (const std::uint32_t held : locks_) {
      if (held != record) table_.unlock(lock_base + held, 1);
    }
    const bool had = locks_.count(record) != 0;
    locks_.clear();
    if (had) locks_.insert(record);
  }
  if (locks_.count(record) == 0) {
    if (table_.lock(lock_base + record, 1) != 0) return false;
    locks_.insert(record);
  }
  // What another node wrote before the lock is what the record holds now.
  refresh_count();
  ahead_count_ = 0;
  if (record == record_ && !eof_) load(record, Reading::fresh);
  return true;
}

bool WorkArea::lock_file() {
  if (!shared_ || file_locked_) return true;
  write_record();
  for (const std::uint32_t held : locks_) table_.unlock(lock_base + held, 1);
  locks_.clear();
  if (table_.lock(lock_base, lock_base) != 0) return false;
  file_locked_ = true;
  refresh_count();
  ahead_count_ = 0;
  if (!eof_) load(record_, Reading::fresh);
  return true;
}

void WorkArea::unlock_record(std::uint32_t record) {
  if (locks_.count(record) == 0) return;
  if (record == record_) write_record();
  table_.unlock(lock_base + record, 1);
  locks_.erase(record);
}

void WorkArea::unlock_all() {
  write_record();
  for (const std::uint32_t held : locks_) table_.unlock(lock_base + held, 1);
  locks_.clear();
  if (file_locked_) table_.unlock(lock_base, lock_base);
  file_locked_ = false;
}

std::vector<std::uint32_t> WorkArea::locked_records() const {
  return {locks_.begin(), locks_.end()};
}

// ---- moving --------------------------------------------------------------------------------

bool WorkArea::meets(const Code& code) {
  return truth_of(run(code));
}

bool WorkArea::visible() {
  if (workspace_.settings.deleted && deleted()) return false;
  if (filter_ && !meets(filter_)) return false;
  return true;
}

void WorkArea::after_move() {
  for (const Relation& relation : relations_) {
    WorkArea* child = workspace_.area(relation.child);
    if (child == nullptr) continue;
    if (eof_) {
      child->go_to(0);
      continue;
    }
    const Value key = run(relation.key);
    if (child->order_ > 0) {
      child->seek(key, false, false);
    } else {
      child->go_to(key.is_numeric() ? static_cast<std::uint32_t>(std::max(0.0, key.number())) : 0);
    }
  }
}

std::optional<std::uint32_t> WorkArea::next_visible_natural(std::uint32_t from, int direction) {
  for (std::uint32_t record = from; record >= 1 && record <= header_.record_count;
       record = direction > 0 ? record + 1 : record - 1) {
    load(record, direction > 0 ? Reading::ahead : Reading::single);
    if (visible()) return record;
  }
  return std::nullopt;
}

std::optional<IndexEntry> WorkArea::next_visible_ordered(std::optional<IndexEntry> entry,
                                                         int direction) {
  Order& order = *orders_[order_ - 1];
  while (entry) {
    if (entry->record >= 1 && entry->record <= header_.record_count) {
      load(entry->record, Reading::single);
      if (visible()) return entry;
    }
    entry = direction > 0 ? order.file.next(*entry) : order.file.previous(*entry);
  }
  return std::nullopt;
}

void WorkArea::go_top() {
  go_to_end(1);
}

void WorkArea::go_bottom() {
  go_to_end(-1);
}

void WorkArea::go_to_end(int direction) {
  write_record();
  if (shared_) ahead_count_ = 0;
  refresh_count();
  found_ = false;
  bool any = false;
  if (order_ == 0) {
    any = next_visible_natural(direction > 0 ? 1 : header_.record_count, direction).has_value();
  } else {
    NtxIndex& file = orders_[order_ - 1]->file;
    any = next_visible_ordered(direction > 0 ? file.first() : file.last(), direction).has_value();
  }
  if (!any) load_phantom();
  bof_ = !any;
  eof_ = !any;
  after_move();
}

void WorkArea::go_to(std::uint32_t record) {
  write_record();
  if (shared_) ahead_count_ = 0;
  if (record > header_.record_count) refresh_count();
  found_ = false;
  load(record, shared_ ? Reading::fresh : Reading::single);
  bof_ = header_.record_count == 0;
  after_move();
}

void WorkArea::skip(std::int64_t count) {
  write_record();
  found_ = false;
  if (count == 0) {
    refresh_count();
    if (!eof_) load(record_, Reading::fresh);
    after_move();
    return;
  }
  bof_ = false;
  if (order_ == 0) {
    skip_natural(count);
  } else {
    skip_ordered(count);
  }
  after_move();
}

void WorkArea::skip_natural(std::int64_t count) {
  const int direction = count > 0 ? 1 : -1;
  for (std::int64_t step = 0; step < std::abs(count); ++step) {
    if (direction > 0 && eof_) return;
    std::uint32_t from = 0;
    if (eof_) {
      refresh_count();
      from = header_.record_count;
    } else {
      from = direction > 0 ? record_ + 1 : record_ - 1;
    }
    if (direction > 0 && from > header_.record_count) refresh_count();
    if (next_visible_natural(from, direction)) continue;
    if (direction > 0) {
      load_phantom();
    } else {
      if (!next_visible_natural(1, 1)) load_phantom();
      bof_ = true;
    }
    return;
  }
}

void WorkArea::skip_ordered(std::int64_t count) {
  Order& order = *orders_[order_ - 1];
  const int direction = count > 0 ? 1 : -1;
  for (std::int64_t step = 0; step < std::abs(count); ++step) {
    if (direction > 0 && eof_) return;
    std::optional<IndexEntry> from;
    if (eof_) {
      refresh_count();
      from = order.file.last();
    } else {
      const IndexEntry here = current_entry(order);
      from = direction > 0 ? order.file.next(here) : order.file.previous(here);
    }
    if (next_visible_ordered(from, direction)) continue;
    if (direction > 0) {
      refresh_count();
      load_phantom();
    } else {
      if (!next_visible_ordered(order.file.first(), 1)) load_phantom();
      bof_ = true;
    }
    return;
  }
}

bool WorkArea::seek(const host::Value& key, bool soft, bool last) {
  if (order_ == 0) fail("DBSEEK: no index is in control of " + path_);
  write_record();
  if (shared_) ahead_count_ = 0;
  refresh_count();
  Order& order = *orders_[order_ - 1];
  const std::string wanted = key_of(order, key, true);
  std::optional<IndexEntry> entry = order.file.seek(wanted, last);
  const auto matches = [&](const std::optional<IndexEntry>& candidate) {
    return candidate && candidate->key.compare(0, wanted.size(), wanted) == 0;
  };
  if (last && !matches(entry)) entry = std::nullopt;
  entry = next_visible_ordered(entry, last ? -1 : 1);
  found_ = matches(entry);
  bof_ = false;
  if (!found_ && !(soft && entry && !last)) load_phantom();
  after_move();
  return found_;
}

// ---- orders --------------------------------------------------------------------------------

Expression WorkArea::compile(const std::string& text) const {
  auto compiled = Expression::compile(text, *this);
  if (auto* fault = std::get_if<std::string>(&compiled)) {
    fail("the expression " + text + " for " + path_ + " cannot be read: " + *fault);
  }
  return std::move(std::get<Expression>(compiled));
}

host::Value WorkArea::run_in_buffer(const std::string& bytes,
                                    const std::function<host::Value()>& work) {
  std::string kept = std::exchange(buffer_, bytes);
  const bool kept_eof = std::exchange(eof_, false);
  try {
    Value result = work();
    buffer_ = std::move(kept);
    eof_ = kept_eof;
    return result;
  } catch (...) {
    buffer_ = std::move(kept);
    eof_ = kept_eof;
    throw;
  }
}

std::string WorkArea::key_of(Order& order, const host::Value& value, bool for_seek) const {
  const std::size_t size = order.file.shape().key_size;
  if (type_of_value(value) != order.key_type) {
    fail("the index " + order.path + " has " + field_type_name(order.key_type) + " keys; " +
         host::describe(value) + " is " + type_name(value));
  }
  switch (order.key_type) {
    case 'C': {
      std::string key = value.bytes().substr(0, size);
      if (!for_seek) key.resize(size, ' ');
      return key;
    }
    case 'N': {
      const int decimals = order.file.shape().key_decimals;
      const double number = value.number();
      std::string text = number_text(std::fabs(number), static_cast<int>(size), decimals)
                             .value_or(std::string(size, '*'));
      return number < 0 && text.find('*') == std::string::npos ? negative_key(text) : text;
    }
    case 'D': {
      std::string fault;
      return encode_field(Field{"KEY", 'D', 8, 0, 0}, value, fault).value_or(std::string(8, ' '));
    }
    default:
      return std::string(1, value.logical_value() ? 'T' : 'F');
  }
}

std::optional<std::string> WorkArea::order_key_of(Order& order) {
  if (order.key_code.block) return key_of(order, run(order.key_code), false);
  const Selected selected(*this);
  return key_of(order, order.key.evaluate(*this), false);
}

bool WorkArea::order_holds(Order& order) {
  return !order.for_condition || meets(order.for_condition);
}

IndexEntry WorkArea::current_entry(Order& order) {
  return {order_key_of(order).value_or(std::string()), record_};
}

std::vector<IndexEntry> WorkArea::all_entries(Order& order, const OrderCondition* condition) {
  std::vector<IndexEntry> entries;
  const std::uint32_t count = header_.record_count;
  entries.reserve(count);
  for (std::uint32_t record = 1; record <= count; ++record) {
    load(record, Reading::ahead);
    if (order_holds(order)) entries.push_back({*order_key_of(order), record});
    if (condition != nullptr && condition->eval && record % condition->every == 0 &&
        !meets(condition->eval)) {
      break;
    }
  }
  return entries;
}

void WorkArea::open_order(Order& order) {
  const IndexShape& shape = order.file.shape();
  order.name = base_name(order.path);
  order.key = compile(shape.key_expression);
  if (!shape.for_expression.empty()) {
    order.for_condition.text = shape.for_expression;
    order.for_condition = prepare(order.for_condition);
  }
  // The kind of key comes from the expression itself, run on a blank record.
  const Value sample = run_in_buffer(std::string(header_.record_length, ' '),
                                     [&] { return order.key.evaluate(*this); });
  order.key_type = type_of_value(sample);
  if (order.key_type == '?') fail("the key of the index " + order.path + " gives no key value");
}

void WorkArea::create_index(const std::string& path, const std::string& key_text, Code key_code,
                            bool unique, const OrderCondition& condition) {
  write_record();
  refresh_count();
  auto order = std::make_unique<Order>();
  order->path = upper(path);
  order->key_code = std::move(key_code);
  auto compiled = Expression::compile(key_text, *this);
  if (auto* expression = std::get_if<Expression>(&compiled)) {
    order->key = std::move(*expression);
  } else if (!order->key_code.block) {
    fail("DBCREATEINDEX: the key " + key_text +
         " cannot be read: " + std::get<std::string>(compiled));
  }
  if (condition.for_condition) order->for_condition = prepare(condition.for_condition);
  // The kind and size of the key: as the first record (or a blank one) gives it.
  const Value sample =
      header_.record_count > 0
          ? (load(1, Reading::single),
             order->key_code.block ? run(order->key_code) : order->key.evaluate(*this))
          : run_in_buffer(std::string(header_.record_length, ' '), [&] {
              return order->key_code.block ? run(order->key_code) : order->key.evaluate(*this);
            });
  order->key_type = type_of_value(sample);
  IndexShape shape;
  shape.key_expression = key_text;
  shape.for_expression = condition.for_condition.text;
  shape.unique = unique;
  switch (order->key_type) {
    case 'C':
      shape.key_size = static_cast<std::uint16_t>(sample.bytes().size());
      break;
    case 'N': {
      const auto numeric = order->key.numeric_shape();
      const bool whole = sample.kind() == ValueKind::integer;
      shape.key_size = static_cast<std::uint16_t>(numeric ? numeric->first : whole ? 10 : 13);
      shape.key_decimals = static_cast<std::uint16_t>(numeric ? numeric->second : whole ? 0 : 2);
      break;
    }
    case 'D':
      shape.key_size = 8;
      break;
    case 'L':
      shape.key_size = 1;
      break;
    default:
      fail("DBCREATEINDEX: the key " + key_text + " gives " + type_name(sample) +
           ", which cannot be a key");
  }
  if (shape.key_size == 0 || shape.key_size > longest_key) {
    fail("DBCREATEINDEX: the key " + key_text + " is " + std::to_string(shape.key_size) +
         " bytes long; a key has 1 to " + std::to_string(longest_key));
  }
  if (key_text.size() > longest_index_expression) {
    fail("DBCREATEINDEX: the key expression is longer than " +
         std::to_string(longest_index_expression) + " characters");
  }
  // Other indexes close, as INDEX ON closes them; the new one is made empty with its shape
  // (the keys need its size) and then filled.
  clear_indexes();
  Order& building = *order;
  building.name = base_name(building.path);
  const std::uint16_t error = building.file.create(workspace_.host().machine(), building.path,
                                                   open_mode(), shape, {}, shared_);
  if (error != 0) {
    fail("DBCREATEINDEX: the index " + building.path + " cannot be made: " + dos_error_text(error));
  }
  if (!building.file.rebuild(all_entries(building, &condition))) {
    fail("DBCREATEINDEX: the index " + building.path + " cannot be written");
  }
  orders_.push_back(std::move(order));
  order_ = 1;
  go_top();
}

void WorkArea::add_index(const std::string& path) {
  write_record();
  // An index open in the area already stays as it is: two handles on one file would each keep
  // pages the other changes.
  for (const auto& open : orders_) {
    if (open->path == upper(path)) return;
  }
  auto order = std::make_unique<Order>();
  order->path = upper(path);
  std::string fault;
  const std::uint16_t error =
      order->file.open(workspace_.host().machine(), order->path, open_mode(), shared_, fault);
  if (error != 0) {
    fail("the index " + order->path + " cannot be opened: " + dos_error_text(error));
  }
  if (!fault.empty()) fail(fault);
  open_order(*order);
  orders_.push_back(std::move(order));
  if (order_ == 0) order_ = 1;
}

void WorkArea::clear_indexes() {
  write_record();
  orders_.clear();
  order_ = 0;
}

void WorkArea::set_order(std::size_t order) {
  write_record();
  order_ = order <= orders_.size() ? order : order_;
}

std::string WorkArea::order_name(std::size_t order) const {
  return order >= 1 && order <= orders_.size() ? orders_[order - 1]->name : std::string();
}

std::string WorkArea::order_key(std::size_t order) const {
  return order >= 1 && order <= orders_.size() ? orders_[order - 1]->file.shape().key_expression
                                               : std::string();
}

std::string WorkArea::order_for(std::size_t order) const {
  return order >= 1 && order <= orders_.size() ? orders_[order - 1]->file.shape().for_expression
                                               : std::string();
}

std::optional<std::size_t> WorkArea::order_by_name(std::string_view name) const {
  const std::string wanted = base_name(name);
  for (std::size_t index = 0; index < orders_.size(); ++index) {
    if (orders_[index]->name == wanted) return index + 1;
  }
  return std::nullopt;
}

void WorkArea::reindex() {
  write_record();
  refresh_count();
  for (auto& order : orders_) {
    if (!order->file.rebuild(all_entries(*order, nullptr))) {
      fail("DBREINDEX: the index " + order->path + " cannot be written");
    }
  }
  go_top();
}

void WorkArea::destroy_order(std::size_t order) {
  if (order < 1 || order > orders_.size()) return;
  write_record();
  const std::string path = orders_[order - 1]->path;
  orders_.erase(orders_.begin() + static_cast<long>(order) - 1);
  if (order_ == order) order_ = orders_.empty() ? 0 : 1;
  if (order_ > order) --order_;
  erase_file(workspace_.host().machine(), path);
}

std::vector<IndexEntry> WorkArea::order_entries(std::size_t order) {
  std::vector<IndexEntry> entries;
  if (order < 1 || order > orders_.size()) return entries;
  NtxIndex& file = orders_[order - 1]->file;
  for (auto entry = file.first(); entry; entry = file.next(*entry)) entries.push_back(*entry);
  return entries;
}

// ---- filter, relations, scoped work --------------------------------------------------------

Code WorkArea::prepare(Code code) const {
  if (!code.block && !code.text.empty() && !code.expression) {
    code.expression = std::make_shared<const Expression>(compile(code.text));
  }
  return code;
}

host::Value WorkArea::run(const Code& code) {
  if (!code) return Value::logical(true);
  const Selected selected(*this);
  if (code.block) return code.block();
  if (code.expression) return code.expression->evaluate(*this);
  return compile(code.text).evaluate(*this);
}

bool WorkArea::holds(const Code& code) {
  return !code || meets(code);
}

void WorkArea::set_filter(Code condition) {
  filter_ = prepare(std::move(condition));
}

void WorkArea::add_relation(Relation relation) {
  relation.key = prepare(std::move(relation.key));
  relations_.push_back(std::move(relation));
  after_move();
}

void WorkArea::clear_relations() {
  relations_.clear();
}

void WorkArea::evaluate(const std::function<void()>& action, const Scope& given) {
  const Busy busy(*this);
  const Scope scope{prepare(given.for_condition), prepare(given.while_condition), given.next,
                    given.record, given.rest};
  if (scope.record) {
    go_to(*scope.record);
    if (!eof_ && holds(scope.for_condition) && holds(scope.while_condition)) action();
    return;
  }
  if (!scope.next && !scope.rest && !scope.while_condition) go_top();
  std::uint32_t done = 0;
  while (!eof_ && (!scope.next || done < *scope.next)) {
    if (!holds(scope.while_condition)) break;
    if (holds(scope.for_condition)) action();
    ++done;
    skip(1);
  }
}

bool WorkArea::locate(const Scope& given) {
  const Scope scope{prepare(given.for_condition), prepare(given.while_condition), given.next,
                    given.record, given.rest};
  locate_scope_ = scope;
  found_ = false;
  if (scope.record) {
    go_to(*scope.record);
    found_ = !eof_ && holds(scope.for_condition);
    return found_;
  }
  if (!scope.next && !scope.rest && !scope.while_condition) go_top();
  std::uint32_t done = 0;
  while (!eof_ && (!scope.next || done < *scope.next)) {
    if (!holds(scope.while_condition)) break;
    if (holds(scope.for_condition)) {
      found_ = true;
      return true;
    }
    ++done;
    skip(1);
  }
  return false;
}

bool WorkArea::continue_locate() {
  found_ = false;
  if (!locate_scope_ || eof_) return false;
  skip(1);
  while (!eof_) {
    if (!holds(locate_scope_->while_condition)) break;
    if (holds(locate_scope_->for_condition)) {
      found_ = true;
      return true;
    }
    skip(1);
  }
  return false;
}

// ---- ExpressionContext, FieldLookup --------------------------------------------------------

host::Value WorkArea::alias_field_value(std::string_view alias, std::string_view name) {
  WorkArea* other = workspace_.find_alias(alias);
  if (other == nullptr) fail("the alias " + std::string(alias) + " is not open");
  const auto index = other->header_.field_index(name);
  if (!index) fail(std::string(name) + " is no field of " + other->path_);
  return other->field_value(*index);
}

host::Value WorkArea::call_function(std::string_view name, std::span<const host::Value> arguments) {
  return workspace_.host().call_function(name, arguments);
}

std::optional<FieldInfo> WorkArea::field(std::string_view name) const {
  const auto index = header_.field_index(name);
  if (!index) return std::nullopt;
  const Field& field = header_.fields[*index];
  return FieldInfo{*index, field.type, field.length, field.decimals};
}

}  // namespace doslayer::database
