// libarchive's functions, opened when the first archive is read or written
// (system/shared_library.hpp): a run that touches no archive never loads it, nor the
// compression libraries it brings. Each is named as libarchive names it without its archive_
// prefix.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "system/shared_library.hpp"

namespace doslayer::archives {

// clang-format off
#define DOSLAYER_LIBARCHIVE_FUNCTIONS(X) \
  X(entry_filetype) X(entry_free) X(entry_mtime) X(entry_new) X(entry_pathname)            \
  X(entry_set_filetype) X(entry_set_mtime) X(entry_set_pathname) X(entry_set_perm)         \
  X(entry_set_size) X(entry_size) X(entry_size_is_set) X(error_string) X(format)           \
  X(format_name) X(read_data) X(read_free) X(read_new) X(read_next_header)                 \
  X(read_open1) X(read_set_callback_data) X(read_set_read_callback) X(read_set_seek_callback) \
  X(read_set_skip_callback) X(read_support_filter_all) X(read_support_format_all) X(set_error) \
  X(write_close) X(write_data) X(write_free) X(write_header) X(write_new) X(write_open)     \
  X(write_set_bytes_in_last_block) X(write_set_format_zip)
// clang-format on

struct Libarchive {
  Libarchive();
  system::SharedLibrary library;
// A member declarator: the name cannot be parenthesised.
#define DOSLAYER_LIBARCHIVE_FUNCTION(name) \
  decltype(&::archive_##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  DOSLAYER_LIBARCHIVE_FUNCTIONS(DOSLAYER_LIBARCHIVE_FUNCTION)
#undef DOSLAYER_LIBARCHIVE_FUNCTION
};

// The loaded library; ArchiveError when it cannot be loaded, as for an archive that cannot be
// read.
const Libarchive& libarchive();

}  // namespace doslayer::archives
