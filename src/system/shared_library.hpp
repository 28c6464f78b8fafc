// Shared libraries that only some runs need (the window system, sound, archives, PNG), opened
// with dlopen when first asked for instead of being linked: a run that never opens a window,
// never plays sound and never reads an archive loads none of them, nor what they load in turn,
// and runs on a machine that does not have them.
#pragma once

#include <initializer_list>
#include <string>

namespace doslayer::system {

// One shared library, opened once and kept for the life of the process: it is never closed, as
// a library that has started threads or registered exit handlers (a sound server's client) must
// not be unmapped under them.
class SharedLibrary {
 public:
  // Opens the first of `file_names` (sonames such as "libSDL2-2.0.so.0", looked for as the
  // dynamic loader looks) that loads, with every symbol bound now and none made global.
  explicit SharedLibrary(std::initializer_list<const char*> file_names);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Whether the library is loaded and every function asked for so far was found.
  bool usable() const { return error_.empty(); }
  // Why it is not usable: the loader's message for the first name, or the function missing.
  const std::string& error() const { return error_; }

  // Sets `slot` to the library's function `name`, of the type the library's own header
  // declares; a function that is missing leaves it null and the library not usable.
  template <typename Function>
  void find(const char* name, Function*& slot) {
    slot = reinterpret_cast<Function*>(address_of(name));  // NOLINT: dlsym's result, by POSIX
  }

 private:
  void* address_of(const char* name);
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace doslayer::system
