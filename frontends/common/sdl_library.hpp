// SDL2, which the window and live sound need, opened with dlopen when a window or live sound is
// first asked for (system/shared_library.hpp): the program and libdoslayer do not link it, so a
// run without either never loads it (nor X11, Wayland or the sound servers' clients it brings)
// and runs where SDL2 is not installed. SDL's own header gives the types and constants.
#pragma once

#include <SDL.h>

#include <string>

namespace doslayer::frontends {

// The SDL functions the front-ends call, each named as SDL names it without its SDL_ prefix.
// clang-format off
#define DOSLAYER_SDL_FUNCTIONS(X) \
  X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow)                   \
  X(Delay) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow)                           \
  X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetError) X(GetModState)            \
  X(GetQueuedAudioSize)                                                                    \
  X(GetRendererOutputSize) X(GetTicks64) X(GetWindowFlags) X(InitSubSystem)                \
  X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(QueueAudio)                        \
  X(Quit) X(QuitSubSystem) X(RenderClear) X(RenderCopy)                                    \
  X(RenderPresent) X(SetHint) X(SetRenderDrawColor) X(SetWindowFullscreen)                 \
  X(ShowCursor) X(StopTextInput) X(UpdateTexture) X(WaitEventTimeout)                      \
  X(WasInit)
// clang-format on

struct SdlFunctions {
// A member declarator: the name cannot be parenthesised.
#define DOSLAYER_SDL_FUNCTION(name) \
  decltype(&::SDL_##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  DOSLAYER_SDL_FUNCTIONS(DOSLAYER_SDL_FUNCTION)
#undef DOSLAYER_SDL_FUNCTION
};

// SDL2's functions, the library loaded on the first call (from any thread); null when it
// cannot be loaded or lacks one of them, with the reason in *error ("SDL2 cannot be loaded:
// ..."). Later calls give the same answer.
const SdlFunctions* sdl_functions(std::string* error);

// The functions, once sdl_functions has given them (a window or live sound that opened);
// std::runtime_error when SDL2 is not loaded.
const SdlFunctions& sdl();

// Ends an SDL subsystem, and SDL itself with the last one (so that it frees what it holds).
void quit_sdl_subsystem(Uint32 subsystem);

}  // namespace doslayer::frontends
