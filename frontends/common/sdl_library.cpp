#include "frontends/common/sdl_library.hpp"

#include <stdexcept>

#include "system/shared_library.hpp"

namespace doslayer::frontends {

namespace {

struct LoadedSdl {
  LoadedSdl() : library{"libSDL2-2.0.so.0", "libSDL2.so"} {
#define DOSLAYER_SDL_FIND(name) library.find("SDL_" #name, functions.name);
    DOSLAYER_SDL_FUNCTIONS(DOSLAYER_SDL_FIND)
#undef DOSLAYER_SDL_FIND
  }
  system::SharedLibrary library;
  SdlFunctions functions;
};

}  // namespace

const SdlFunctions* sdl_functions(std::string* error) {
  static const LoadedSdl loaded;
  if (loaded.library.usable()) return &loaded.functions;
  if (error != nullptr) *error = "SDL2 cannot be loaded: " + loaded.library.error();
  return nullptr;
}

const SdlFunctions& sdl() {
  std::string error;
  const SdlFunctions* functions = sdl_functions(&error);
  if (functions == nullptr) throw std::runtime_error(error);
  return *functions;
}

void quit_sdl_subsystem(Uint32 subsystem) {
  sdl().QuitSubSystem(subsystem);
  if (sdl().WasInit(SDL_INIT_EVERYTHING) == 0) sdl().Quit();
}

}  // namespace doslayer::frontends
