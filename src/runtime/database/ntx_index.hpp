// An index file in the host language's own format (NTX): a B-tree of 1024-byte pages whose
// keys, each with the number of its record, are kept in every page (interior pages too), in the
// order of their bytes and then of the record numbers. docs/runtime.md sets out the layout: the
// header page (signature, version, root, free list, key size, items per page, the key
// expression, the unique flag), and the pages (the count of keys, the offsets of the items, each
// item a child page, a record number and a key; the item after the last key holds the last
// child).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/database/dos_file.hpp"

namespace doslayer::database {

inline constexpr std::uint32_t index_page_bytes = 1024;
inline constexpr std::size_t longest_key = 250;
inline constexpr std::size_t longest_index_expression = 255;

struct IndexEntry {
  std::string key;  // the index's key size
  std::uint32_t record = 0;
  bool operator==(const IndexEntry&) const = default;
};

// How an index is laid out: the key size and decimals, the expressions and the unique flag.
struct IndexShape {
  std::uint16_t key_size = 0;
  std::uint16_t key_decimals = 0;
  std::string key_expression;
  std::string for_expression;  // empty: every record
  bool unique = false;
};

// The items of a page for a key size: as many as fit with one more item for the last child, an
// even number, and half of them as the fewest a page other than the root keeps.
std::uint16_t items_per_page(std::uint16_t key_size);

class NtxIndex {
 public:
  NtxIndex() = default;
  ~NtxIndex() { close(); }
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  // Makes the index file (replacing one that is there) holding `entries`, which are sorted
  // here; a unique index keeps the first of each key. 0, or the DOS error.
  std::uint16_t create(pc::Machine& machine, std::string_view path, std::uint8_t mode,
                       const IndexShape& shape, std::vector<IndexEntry> entries, bool shared);
  // Opens an index file and checks its header; `fault` says what is wrong with a damaged one.
  // 0, or the DOS error (and 0 with a fault for a damaged file, which is closed again).
  std::uint16_t open(pc::Machine& machine, std::string_view path, std::uint8_t mode, bool shared,
                     std::string& fault);
  void close();
  void abandon() { file_.abandon(); }
  bool is_open() const { return file_.is_open(); }
  const IndexShape& shape() const { return shape_; }

  // Replaces every entry (DBREINDEX): the file is built again from `entries`.
  bool rebuild(std::vector<IndexEntry> entries);
  // Adds an entry; false when a unique index has the key already (the entry is left out).
  bool insert(const IndexEntry& entry);
  // Takes an entry out; false when the index does not hold it.
  bool remove(const IndexEntry& entry);
  // Whether some entry has exactly this key.
  bool holds_key(std::string_view key);

  std::optional<IndexEntry> first();
  std::optional<IndexEntry> last();
  // The entry just after (before) `entry` in the index's order; `entry` need not be held.
  std::optional<IndexEntry> next(const IndexEntry& entry);
  std::optional<IndexEntry> previous(const IndexEntry& entry);
  // The first entry whose key, compared over the length of `prefix` (at most the key size), is
  // not below it; with `last`, the last entry whose key so compared is not above it.
  std::optional<IndexEntry> seek(std::string_view prefix, bool last);

 private:
  struct Item {
    std::uint32_t child = 0;
    std::uint32_t record = 0;
    std::string key;
  };
  struct Page {
    std::vector<Item> items;
    std::uint32_t last_child = 0;
    std::uint32_t offset = 0;
    bool dirty = false;
    std::uint32_t child(std::size_t position) const {
      return position < items.size() ? items[position].child : last_child;
    }
    void set_child(std::size_t position, std::uint32_t child_offset) {
      if (position < items.size()) {
        items[position].child = child_offset;
      } else {
        last_child = child_offset;
      }
    }
    bool leaf() const { return last_child == 0; }
  };
  struct Split {
    Item middle;
    std::uint32_t right = 0;
  };
  // One operation on the file: in a shared index it holds the change lock and drops the pages
  // kept from before when another node changed the file (its version moved on); a change is
  // written out by finish().
  class Operation;

  int compare(const Item& item, const IndexEntry& entry) const;
  Page& page(std::uint32_t offset);
  // Notes a page as changed, to be written by write_out.
  void mark(Page& page);
  void decode(std::uint32_t offset, const std::vector<std::uint8_t>& bytes, Page& page);
  std::string encode(const Page& page) const;
  std::uint32_t allocate();
  void release(std::uint32_t offset);
  std::optional<Split> insert_below(std::uint32_t offset, const IndexEntry& entry);
  bool remove_below(std::uint32_t offset, const IndexEntry& entry);
  Item take_greatest(std::uint32_t offset);
  void mend(Page& parent, std::size_t position);
  // The first item for which `reached` holds (which, along the order, holds from some item on),
  // or with `before`, the last item for which it does not.
  std::optional<IndexEntry> search(const std::function<bool(const Item&)>& reached, bool before);
  // The same within an operation under way.
  std::optional<IndexEntry> find(const std::function<bool(const Item&)>& reached, bool before);
  bool holds_key_unlocked(std::string_view key);
  std::string encode_header() const;
  void write_header();
  void read_header();
  void write_out();
  std::vector<std::uint8_t> build(std::vector<IndexEntry>& entries);
  [[noreturn]] void damaged(const std::string& what) const;

  DosFile file_;
  std::string path_;
  IndexShape shape_;
  bool shared_ = false;
  std::uint16_t signature_ = 6;
  std::uint16_t version_ = 0;
  std::uint32_t root_ = 0;
  std::uint32_t free_list_ = 0;
  std::uint32_t file_bytes_ = 0;
  std::uint16_t max_items_ = 0;
  std::uint16_t half_page_ = 0;
  bool changed_ = false;
  // What the file's header holds, and whether its version lags behind.
  std::uint32_t written_root_ = 0;
  std::uint32_t written_free_list_ = 0;
  bool version_pending_ = false;
  std::unordered_map<std::uint32_t, Page> pages_;
  std::vector<std::uint32_t> dirty_pages_;
};

}  // namespace doslayer::database
