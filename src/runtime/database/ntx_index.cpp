#include "runtime/database/ntx_index.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

#include "host/host_error.hpp"
#include "runtime/database/bytes.hpp"

namespace doslayer::database {

namespace {

// Where the header page keeps its fields.
namespace header_at {
constexpr std::size_t signature = 0;
constexpr std::size_t version = 2;
constexpr std::size_t root = 4;
constexpr std::size_t free_list = 8;
constexpr std::size_t item_size = 12;
constexpr std::size_t key_size = 14;
constexpr std::size_t key_decimals = 16;
constexpr std::size_t max_items = 18;
constexpr std::size_t half_page = 20;
constexpr std::size_t key_expression = 22;
constexpr std::size_t unique = 278;
constexpr std::size_t for_expression = 282;
constexpr std::size_t expression_bytes = 256;
}  // namespace header_at

constexpr std::uint16_t signature_written = 6;
// A page cache that grows past this many pages is written out and dropped.
constexpr std::size_t most_cached_pages = 4096;

std::string text_at(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
  const auto piece = bytes.subspan(at, count);
  const auto end = std::find(piece.begin(), piece.end(), 0);
  return std::string(piece.begin(), end);
}

int compare_entries(const IndexEntry& a, const IndexEntry& b) {
  const int order = a.key.compare(b.key);
  if (order != 0) return order < 0 ? -1 : 1;
  return a.record < b.record ? -1 : a.record > b.record ? 1 : 0;
}

}  // namespace

std::uint16_t items_per_page(std::uint16_t key_size) {
  const int item_bytes = key_size + 8;
  int items = static_cast<int>((index_page_bytes - 2) / (item_bytes + 2)) - 1;
  items -= items % 2;
  return static_cast<std::uint16_t>(std::max(items, 2));
}

class NtxIndex::Operation {
 public:
  explicit Operation(NtxIndex& index)
      : index_(index), lock_(index.file_, change_lock_offset, index.shared_) {
    if (!lock_.held())
      throw host::HostError("another node keeps the index " + index.path_ + " locked");
    if (index.shared_) index.read_header();
    exceptions_ = std::uncaught_exceptions();
  }
  ~Operation() {
    // A change that failed half way leaves pages in the cache that the file does not have.
    if (std::uncaught_exceptions() > exceptions_) {
      index_.pages_.clear();
      index_.dirty_pages_.clear();
      index_.changed_ = false;
    }
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  void finish() { index_.write_out(); }

 private:
  NtxIndex& index_;
  ShortLock lock_;
  int exceptions_ = 0;
};

void NtxIndex::damaged(const std::string& what) const {
  throw host::HostError("the index " + path_ + " is damaged: " + what);
}

int NtxIndex::compare(const Item& item, const IndexEntry& entry) const {
  const int order = item.key.compare(entry.key);
  if (order != 0) return order < 0 ? -1 : 1;
  return item.record < entry.record ? -1 : item.record > entry.record ? 1 : 0;
}

std::string NtxIndex::encode_header() const {
  std::string bytes(index_page_bytes, '\0');
  put_word(bytes, header_at::signature, signature_);
  put_word(bytes, header_at::version, version_);
  put_dword(bytes, header_at::root, root_);
  put_dword(bytes, header_at::free_list, free_list_);
  put_word(bytes, header_at::item_size, static_cast<std::uint16_t>(shape_.key_size + 8));
  put_word(bytes, header_at::key_size, shape_.key_size);
  put_word(bytes, header_at::key_decimals, shape_.key_decimals);
  put_word(bytes, header_at::max_items, max_items_);
  put_word(bytes, header_at::half_page, half_page_);
  std::copy_n(shape_.key_expression.begin(),
              std::min(shape_.key_expression.size(), header_at::expression_bytes - 1),
              bytes.begin() + header_at::key_expression);
  bytes[header_at::unique] = shape_.unique ? 1 : 0;
  std::copy_n(shape_.for_expression.begin(),
              std::min(shape_.for_expression.size(), header_at::expression_bytes - 1),
              bytes.begin() + header_at::for_expression);
  return bytes;
}

void NtxIndex::read_header() {
  std::vector<std::uint8_t> bytes(index_page_bytes);
  file_bytes_ = file_.size();
  if (file_bytes_ < index_page_bytes || file_.read(0, bytes) != index_page_bytes) {
    damaged("it is shorter than its header page");
  }
  const std::uint16_t signature = word_at(bytes, header_at::signature);
  if ((signature & 0xFF) != 3 && (signature & 0xFF) != 6) {
    damaged("its signature is " + std::to_string(signature) + ", not that of an index");
  }
  const std::uint16_t key_size = word_at(bytes, header_at::key_size);
  const std::uint16_t item_size = word_at(bytes, header_at::item_size);
  const std::uint16_t max_items = word_at(bytes, header_at::max_items);
  const std::uint16_t half_page = word_at(bytes, header_at::half_page);
  if (key_size == 0 || key_size > longest_key || item_size != key_size + 8) {
    damaged("its key size " + std::to_string(key_size) + " and item size " +
            std::to_string(item_size) + " disagree");
  }
  if (max_items < 2 || half_page == 0 || half_page > max_items ||
      2 + (max_items + 1) * (2 + item_size) > static_cast<int>(index_page_bytes)) {
    damaged("its pages cannot hold " + std::to_string(max_items) + " items of " +
            std::to_string(item_size) + " bytes");
  }
  const std::uint32_t root = dword_at(bytes, header_at::root);
  const std::uint32_t free_list = dword_at(bytes, header_at::free_list);
  const auto page_offset = [&](std::uint32_t offset) {
    return offset >= index_page_bytes && offset % index_page_bytes == 0 &&
           offset + index_page_bytes <= file_bytes_;
  };
  if (!page_offset(root)) damaged("its root page " + std::to_string(root) + " is not in the file");
  if (free_list != 0 && !page_offset(free_list)) {
    damaged("its free page " + std::to_string(free_list) + " is not in the file");
  }
  IndexShape shape;
  shape.key_size = key_size;
  shape.key_decimals = word_at(bytes, header_at::key_decimals);
  shape.key_expression = text_at(bytes, header_at::key_expression, header_at::expression_bytes);
  shape.unique = bytes[header_at::unique] != 0;
  shape.for_expression = text_at(bytes, header_at::for_expression, header_at::expression_bytes);
  if (shape.key_expression.empty()) damaged("it has no key expression");
  const std::uint16_t version = word_at(bytes, header_at::version);
  if (version != version_ || root != root_) {
    pages_.clear();
    dirty_pages_.clear();
  }
  signature_ = signature;
  version_ = version;
  root_ = written_root_ = root;
  free_list_ = written_free_list_ = free_list;
  version_pending_ = false;
  max_items_ = max_items;
  half_page_ = half_page;
  shape_ = std::move(shape);
}

void NtxIndex::decode(std::uint32_t offset, const std::vector<std::uint8_t>& bytes, Page& page) {
  const std::size_t count = word_at(bytes, 0);
  if (count > max_items_) {
    damaged("its page " + std::to_string(offset) + " counts " + std::to_string(count) + " keys");
  }
  const std::size_t item_size = shape_.key_size + 8;
  page.items.clear();
  page.items.reserve(count + 1);
  for (std::size_t position = 0; position <= count; ++position) {
    const std::size_t at = word_at(bytes, 2 + 2 * position);
    if (at < 2 || at + (position < count ? item_size : 4) > index_page_bytes) {
      damaged("an item of its page " + std::to_string(offset) + " lies outside the page");
    }
    const std::uint32_t child = dword_at(bytes, at);
    if (child != 0 && (child % index_page_bytes != 0 || child + index_page_bytes > file_bytes_ ||
                       child == offset)) {
      damaged("its page " + std::to_string(offset) + " points to " + std::to_string(child));
    }
    if (position == count) {
      page.last_child = child;
      break;
    }
    Item item;
    item.child = child;
    item.record = dword_at(bytes, at + 4);
    item.key.assign(reinterpret_cast<const char*>(bytes.data() + at + 8), shape_.key_size);
    page.items.push_back(std::move(item));
  }
  const bool leaf = page.last_child == 0;
  for (const Item& item : page.items) {
    if ((item.child == 0) != leaf) {
      damaged("its page " + std::to_string(offset) + " mixes leaf and branch items");
    }
  }
}

std::string NtxIndex::encode(const Page& page) const {
  std::string bytes(index_page_bytes, '\0');
  const std::size_t item_size = shape_.key_size + 8;
  const std::size_t first_item = 2 + 2 * (static_cast<std::size_t>(max_items_) + 1);
  put_word(bytes, 0, static_cast<std::uint16_t>(page.items.size()));
  for (std::size_t slot = 0; slot <= max_items_; ++slot) {
    put_word(bytes, 2 + 2 * slot, static_cast<std::uint16_t>(first_item + slot * item_size));
  }
  for (std::size_t position = 0; position < page.items.size(); ++position) {
    const Item& item = page.items[position];
    const std::size_t at = first_item + position * item_size;
    put_dword(bytes, at, item.child);
    put_dword(bytes, at + 4, item.record);
    std::copy(item.key.begin(), item.key.end(), bytes.begin() + static_cast<long>(at + 8));
  }
  put_dword(bytes, first_item + page.items.size() * item_size, page.last_child);
  return bytes;
}

void NtxIndex::mark(Page& page) {
  if (page.dirty) return;
  page.dirty = true;
  dirty_pages_.push_back(page.offset);
}

NtxIndex::Page& NtxIndex::page(std::uint32_t offset) {
  if (const auto found = pages_.find(offset); found != pages_.end()) return found->second;
  if (offset < index_page_bytes || offset % index_page_bytes != 0 ||
      offset + index_page_bytes > file_bytes_) {
    damaged("a page at " + std::to_string(offset) + " is not in the file");
  }
  std::vector<std::uint8_t> bytes(index_page_bytes);
  if (file_.read(offset, bytes) != index_page_bytes) {
    throw host::HostError("the index " + path_ + " cannot be read");
  }
  Page& page = pages_[offset];
  page.offset = offset;
  try {
    decode(offset, bytes, page);
  } catch (...) {
    pages_.erase(offset);
    throw;
  }
  return page;
}

std::uint32_t NtxIndex::allocate() {
  changed_ = true;
  std::uint32_t offset = 0;
  if (free_list_ != 0) {
    offset = free_list_;
    std::uint8_t next[4] = {};
    file_.read(offset, next);
    const std::uint32_t following = dword_at(next, 0);
    free_list_ = following % index_page_bytes == 0 && following + index_page_bytes <= file_bytes_
                     ? following
                     : 0;
  } else {
    offset = std::max<std::uint32_t>(file_bytes_, index_page_bytes);
    offset += (index_page_bytes - offset % index_page_bytes) % index_page_bytes;
    file_bytes_ = offset + index_page_bytes;
  }
  Page& fresh = pages_[offset];
  fresh = Page{};
  fresh.offset = offset;
  mark(fresh);
  return offset;
}

void NtxIndex::release(std::uint32_t offset) {
  changed_ = true;
  pages_.erase(offset);
  std::string bytes(index_page_bytes, '\0');
  put_dword(bytes, 0, free_list_);
  file_.write(offset, bytes);
  free_list_ = offset;
}

void NtxIndex::write_out() {
  if (!changed_) return;
  for (const std::uint32_t offset : dirty_pages_) {
    const auto found = pages_.find(offset);
    if (found == pages_.end() || !found->second.dirty) continue;  // released meanwhile
    if (!file_.write(offset, encode(found->second))) {
      throw host::HostError("the index " + path_ + " cannot be written");
    }
    found->second.dirty = false;
  }
  dirty_pages_.clear();
  ++version_;
  // The version tells other nodes that their pages are old; an index open for this program
  // alone writes it with the root or the free list, and when it is closed.
  version_pending_ = true;
  if (shared_ || root_ != written_root_ || free_list_ != written_free_list_) write_header();
  changed_ = false;
  if (pages_.size() > most_cached_pages) pages_.clear();
}

void NtxIndex::write_header() {
  if (!file_.write(0, std::string_view(encode_header()).substr(0, header_at::max_items))) {
    throw host::HostError("the index " + path_ + " cannot be written");
  }
  written_root_ = root_;
  written_free_list_ = free_list_;
  version_pending_ = false;
}

std::optional<NtxIndex::Split> NtxIndex::insert_below(std::uint32_t offset,
                                                      const IndexEntry& entry) {
  Page* node = &page(offset);
  std::size_t position = 0;
  while (position < node->items.size() && compare(node->items[position], entry) < 0) ++position;
  if (node->leaf()) {
    node->items.insert(node->items.begin() + static_cast<long>(position),
                       Item{0, entry.record, entry.key});
  } else {
    const std::uint32_t child = node->child(position);
    std::optional<Split> split = insert_below(child, entry);
    node = &page(offset);
    if (!split) return std::nullopt;
    split->middle.child = child;
    node->items.insert(node->items.begin() + static_cast<long>(position), std::move(split->middle));
    node->set_child(position + 1, split->right);
  }
  mark(*node);
  changed_ = true;
  if (node->items.size() <= max_items_) return std::nullopt;
  // Full: the middle item goes up, the items after it to a new page on the right.
  const std::size_t middle = node->items.size() / 2;
  const std::uint32_t right_offset = allocate();
  Page& left = page(offset);
  Page& right = page(right_offset);
  right.items.assign(std::make_move_iterator(left.items.begin() + static_cast<long>(middle) + 1),
                     std::make_move_iterator(left.items.end()));
  right.last_child = left.last_child;
  Split split{std::move(left.items[middle]), right_offset};
  left.last_child = split.middle.child;
  left.items.resize(middle);
  mark(left);
  mark(right);
  return split;
}

NtxIndex::Item NtxIndex::take_greatest(std::uint32_t offset) {
  Page& node = page(offset);
  if (node.leaf()) {
    Item item = std::move(node.items.back());
    node.items.pop_back();
    mark(node);
    return item;
  }
  Item item = take_greatest(node.last_child);
  mend(page(offset), page(offset).items.size());
  return item;
}

bool NtxIndex::remove_below(std::uint32_t offset, const IndexEntry& entry) {
  Page& node = page(offset);
  std::size_t position = 0;
  while (position < node.items.size() && compare(node.items[position], entry) < 0) ++position;
  const bool here = position < node.items.size() && compare(node.items[position], entry) == 0;
  if (node.leaf()) {
    if (!here) return false;
    node.items.erase(node.items.begin() + static_cast<long>(position));
    mark(node);
    return true;
  }
  const std::uint32_t child = node.child(position);
  if (here) {
    // The greatest item below the left child takes the removed item's place.
    Item greatest = take_greatest(child);
    Page& again = page(offset);
    again.items[position].record = greatest.record;
    again.items[position].key = std::move(greatest.key);
    mark(again);
  } else if (!remove_below(child, entry)) {
    return false;
  }
  mend(page(offset), position);
  return true;
}

void NtxIndex::mend(Page& parent, std::size_t position) {
  const std::uint32_t child_offset = parent.child(position);
  if (page(child_offset).items.size() >= half_page_) return;
  mark(parent);
  if (position > 0) {
    const std::uint32_t left_offset = parent.child(position - 1);
    Page& left = page(left_offset);
    Page& child = page(child_offset);
    Item& separator = parent.items[position - 1];
    if (left.items.size() > half_page_) {
      // The separator comes down in front of the child; the left page's last item goes up.
      child.items.insert(child.items.begin(),
                         Item{left.last_child, separator.record, std::move(separator.key)});
      Item& lent = left.items.back();
      separator.record = lent.record;
      separator.key = std::move(lent.key);
      left.last_child = lent.child;
      left.items.pop_back();
      mark(left);
      mark(child);
      return;
    }
    // The child, with the separator, goes into the left page.
    left.items.push_back(Item{left.last_child, separator.record, std::move(separator.key)});
    left.items.insert(left.items.end(), std::make_move_iterator(child.items.begin()),
                      std::make_move_iterator(child.items.end()));
    left.last_child = child.last_child;
    mark(left);
    parent.items.erase(parent.items.begin() + static_cast<long>(position) - 1);
    parent.set_child(position - 1, left_offset);
    release(child_offset);
    return;
  }
  const std::uint32_t right_offset = parent.child(position + 1);
  Page& right = page(right_offset);
  Page& child = page(child_offset);
  Item& separator = parent.items[position];
  if (right.items.size() > half_page_) {
    child.items.push_back(Item{child.last_child, separator.record, std::move(separator.key)});
    Item& lent = right.items.front();
    child.last_child = lent.child;
    separator.record = lent.record;
    separator.key = std::move(lent.key);
    right.items.erase(right.items.begin());
    mark(right);
    mark(child);
    return;
  }
  child.items.push_back(Item{child.last_child, separator.record, std::move(separator.key)});
  child.items.insert(child.items.end(), std::make_move_iterator(right.items.begin()),
                     std::make_move_iterator(right.items.end()));
  child.last_child = right.last_child;
  mark(child);
  parent.items.erase(parent.items.begin() + static_cast<long>(position));
  parent.set_child(position, child_offset);
  release(right_offset);
}

std::optional<IndexEntry> NtxIndex::search(const std::function<bool(const Item&)>& reached,
                                           bool before) {
  const Operation operation(*this);
  return find(reached, before);
}

std::optional<IndexEntry> NtxIndex::find(const std::function<bool(const Item&)>& reached,
                                         bool before) {
  std::optional<IndexEntry> best;
  std::uint32_t offset = root_;
  for (int depth = 0; offset != 0; ++depth) {
    if (depth > 64) damaged("its pages point round in a circle");
    const Page& node = page(offset);
    const auto found = std::find_if(node.items.begin(), node.items.end(), reached);
    const auto position = static_cast<std::size_t>(found - node.items.begin());
    if (!before && found != node.items.end()) best = IndexEntry{found->key, found->record};
    if (before && position > 0) {
      best = IndexEntry{node.items[position - 1].key, node.items[position - 1].record};
    }
    offset = node.child(position);
  }
  return best;
}

std::optional<IndexEntry> NtxIndex::first() {
  return search([](const Item&) { return true; }, false);
}

std::optional<IndexEntry> NtxIndex::last() {
  return search([](const Item&) { return false; }, true);
}

std::optional<IndexEntry> NtxIndex::next(const IndexEntry& entry) {
  return search([&](const Item& item) { return compare(item, entry) > 0; }, false);
}

std::optional<IndexEntry> NtxIndex::previous(const IndexEntry& entry) {
  return search([&](const Item& item) { return compare(item, entry) >= 0; }, true);
}

std::optional<IndexEntry> NtxIndex::seek(std::string_view prefix, bool last) {
  prefix = prefix.substr(0, shape_.key_size);
  const auto order = [&](const Item& item) {
    return item.key.compare(0, prefix.size(), prefix.data(), prefix.size());
  };
  if (last) return search([&](const Item& item) { return order(item) > 0; }, true);
  return search([&](const Item& item) { return order(item) >= 0; }, false);
}

bool NtxIndex::holds_key(std::string_view key) {
  const Operation operation(*this);
  return holds_key_unlocked(key);
}

bool NtxIndex::holds_key_unlocked(std::string_view key) {
  const std::optional<IndexEntry> found = find(
      [&](const Item& item) {
        return item.key.compare(0, key.size(), key.data(), key.size()) >= 0;
      },
      false);
  return found && found->key == key;
}

bool NtxIndex::insert(const IndexEntry& entry) {
  Operation operation(*this);
  if (shape_.unique && holds_key_unlocked(entry.key)) return false;
  if (std::optional<Split> split = insert_below(root_, entry)) {
    const std::uint32_t old_root = root_;
    root_ = allocate();
    Page& top = page(root_);
    split->middle.child = old_root;
    top.items.push_back(std::move(split->middle));
    top.last_child = split->right;
  }
  operation.finish();
  return true;
}

bool NtxIndex::remove(const IndexEntry& entry) {
  Operation operation(*this);
  if (!remove_below(root_, entry)) return false;
  changed_ = true;
  Page& top = page(root_);
  if (top.items.empty() && !top.leaf()) {
    const std::uint32_t old_root = root_;
    root_ = top.last_child;
    release(old_root);
  }
  operation.finish();
  return true;
}

std::vector<std::uint8_t> NtxIndex::build(std::vector<IndexEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return compare_entries(a, b) < 0; });
  if (shape_.unique) {
    entries.erase(
        std::unique(entries.begin(), entries.end(),
                    [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key; }),
        entries.end());
  }
  // The capacity of a subtree of each height, full: (items + 1) ^ height - 1.
  std::vector<std::uint64_t> capacity{0};
  while (capacity.back() < entries.size()) {
    capacity.push_back((capacity.back() + 1) * (max_items_ + 1) - 1);
  }
  const std::size_t height = std::max<std::size_t>(capacity.size() - 1, 1);
  std::vector<std::uint8_t> bytes(index_page_bytes);
  const auto put_page = [&](const Page& page) {
    const auto offset = static_cast<std::uint32_t>(bytes.size());
    const std::string encoded = encode(page);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    return offset;
  };
  // Builds the subtree of `count` entries from `first` with its leaves `levels` down, each of
  // its pages holding as nearly the same number of items as the others.
  const std::function<std::uint32_t(std::size_t, std::size_t, std::size_t)> subtree =
      [&](std::size_t first, std::size_t count, std::size_t levels) -> std::uint32_t {
    Page page;
    if (levels == 1) {
      for (std::size_t index = first; index < first + count; ++index) {
        page.items.push_back(Item{0, entries[index].record, entries[index].key});
      }
      return put_page(page);
    }
    const std::uint64_t below = capacity[levels - 1];
    const auto children = static_cast<std::size_t>((count + 1 + below) / (below + 1));
    const std::size_t spread = count - (children - 1);
    std::size_t at = first;
    std::vector<std::uint32_t> offsets;
    for (std::size_t child = 0; child < children; ++child) {
      const std::size_t share = spread / children + (child < spread % children ? 1 : 0);
      offsets.push_back(subtree(at, share, levels - 1));
      at += share;
      if (child + 1 < children) {
        page.items.push_back(Item{offsets.back(), entries[at].record, entries[at].key});
        ++at;
      }
    }
    page.last_child = offsets.back();
    return put_page(page);
  };
  root_ = subtree(0, entries.size(), height);
  free_list_ = 0;
  ++version_;
  const std::string header = encode_header();
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

std::uint16_t NtxIndex::create(pc::Machine& machine, std::string_view path, std::uint8_t mode,
                               const IndexShape& shape, std::vector<IndexEntry> entries,
                               bool shared) {
  close();
  if (const std::uint16_t error = file_.create(machine, path, mode)) return error;
  path_ = std::string(path);
  shared_ = shared;
  shape_ = shape;
  signature_ = signature_written;
  version_ = 0;
  max_items_ = items_per_page(shape.key_size);
  half_page_ = static_cast<std::uint16_t>(max_items_ / 2);
  if (!rebuild(std::move(entries))) {
    close();
    return dos_error::access_denied;
  }
  return 0;
}

bool NtxIndex::rebuild(std::vector<IndexEntry> entries) {
  const ShortLock lock(file_, change_lock_offset, shared_);
  if (!lock.held()) return false;
  pages_.clear();
  dirty_pages_.clear();
  changed_ = false;
  const std::vector<std::uint8_t> bytes = build(entries);
  file_bytes_ = static_cast<std::uint32_t>(bytes.size());
  written_root_ = root_;
  written_free_list_ = free_list_;
  version_pending_ = false;
  return file_.write(0, bytes) && file_.set_size(file_bytes_);
}

std::uint16_t NtxIndex::open(pc::Machine& machine, std::string_view path, std::uint8_t mode,
                             bool shared, std::string& fault) {
  close();
  if (const std::uint16_t error = file_.open(machine, path, mode)) return error;
  path_ = std::string(path);
  shared_ = shared;
  try {
    read_header();
  } catch (const host::HostError& error) {
    fault = error.what();
    close();
  }
  return 0;
}

void NtxIndex::close() {
  if (version_pending_ && file_.is_open()) {
    try {
      write_header();
    } catch (const host::HostError&) {
      // A file that cannot be written any more keeps the version it had.
    }
  }
  version_pending_ = false;
  file_.close();
  pages_.clear();
  dirty_pages_.clear();
  changed_ = false;
  root_ = 0;
  version_ = 0;
}

}  // namespace doslayer::database
