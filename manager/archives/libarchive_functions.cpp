#include "manager/archives/libarchive_functions.hpp"

#include "manager/archives/archive_reader.hpp"

namespace doslayer::archives {

Libarchive::Libarchive() : library{"libarchive.so.13"} {
#define DOSLAYER_LIBARCHIVE_FIND(name) library.find("archive_" #name, name);
  DOSLAYER_LIBARCHIVE_FUNCTIONS(DOSLAYER_LIBARCHIVE_FIND)
#undef DOSLAYER_LIBARCHIVE_FIND
}

const Libarchive& libarchive() {
  static const Libarchive loaded;
  if (!loaded.library.usable()) {
    throw ArchiveError("archives cannot be read here: libarchive cannot be loaded: " +
                       loaded.library.error());
  }
  return loaded;
}

}  // namespace doslayer::archives
