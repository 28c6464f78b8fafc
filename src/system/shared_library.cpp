#include "system/shared_library.hpp"

#include <dlfcn.h>

namespace doslayer::system {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> file_names) {
  // The first name's failure is the one told: the others are fallbacks.
  std::string first_failure;
  for (const char* file_name : file_names) {
    handle_ = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return;
    const char* message = ::dlerror();
    if (first_failure.empty()) {
      first_failure = message != nullptr ? message : std::string(file_name) + " cannot be loaded";
    }
  }
  error_ = first_failure.empty() ? "no library to load" : first_failure;
}

void* SharedLibrary::address_of(const char* name) {
  if (handle_ == nullptr) return nullptr;
  void* address = ::dlsym(handle_, name);
  if (address == nullptr && error_.empty()) {
    error_ = std::string("the library has no function ") + name;
  }
  return address;
}

}  // namespace doslayer::system
