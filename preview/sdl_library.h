// SDL2, loaded when a window is first wanted rather than when the program starts. Linked in, SDL2
// brings some fifty libraries of sound, X11, Wayland and D-Bus with it, which the dynamic loader
// would load and relocate at every start of gtia9 and morrit, even for `gtia9 --version` or a
// conversion that opens no window. Instead the windows call SDL through the table of functions
// below, looked up by name in the library loaded at the first call. SDL's headers still give the
// types and constants at build time. Built only with SDL2's headers (GTIA_WINDOW_FACE).
#pragma once

#include <SDL.h>

#include "common/result.h"

namespace gtia {

// The library loaded: SDL2's run-time package's, found on the loader's usual path.
inline constexpr const char* SdlLibraryName = "libSDL2-2.0.so.0";
// When set and not empty, the library to load instead (a file name or a path): another build of
// SDL2, or one that cannot be loaded to see how the programs do without it.
inline constexpr const char* SdlLibraryVariable = "GTIA9_SDL_LIBRARY";

// Every SDL function the windows call: one list, from which the table's members and their
// look-up are both written.
#define GTIA_SDL_FUNCTIONS(X)                                                                          \
  X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) X(DestroyTexture)              \
  X(DestroyWindow) X(EventState) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetError)        \
  X(GetTicks64) X(Init) X(PollEvent) X(PumpEvents) X(Quit) X(RenderClear) X(RenderCopy)                \
  X(RenderPresent) X(RenderSetLogicalSize) X(SetHint) X(SetRenderDrawColor) X(SetTextureScaleMode)     \
  X(ShowWindow) X(UpdateTexture) X(WaitEvent) X(WaitEventTimeout)

// SDL's functions by their names without "SDL_": sdl.CreateWindow(...) calls SDL_CreateWindow.
struct SdlFunctions {
#define GTIA_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  GTIA_SDL_FUNCTIONS(GTIA_SDL_MEMBER)
#undef GTIA_SDL_MEMBER
};

// SDL2's functions. The first call loads the library (SdlLibraryVariable's, else SdlLibraryName)
// and looks every function up; the library then stays loaded until the process ends, and later
// calls give the same table, or the same failure. Fails with "SDL2 could not be loaded (REASON)",
// REASON the loader's own (the library is not there, or has no such function).
Result<const SdlFunctions*> LoadSdl();

}  // namespace gtia
