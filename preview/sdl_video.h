// What morrit's preview window and gtia9's picture window share on the graphical display
// (SDL2): connecting to it, and reading the window events that end a wait or spoil the picture.
// Built only with SDL2.
#pragma once

#include <SDL.h>

#include "common/result.h"
#include "preview/sdl_library.h"

namespace gtia {

// Connects SDL's video to the display named by DISPLAY or WAYLAND_DISPLAY, with nearest-pixel
// scaling and without signal handlers of its own (Ctrl-C in the terminal still stops the
// program), and gives SDL's functions. SDL is loaded only when a variable names a display.
// Fails with LoadSdl's error when SDL2 cannot be loaded, and with "no window can be opened here
// (no graphical display)", SDL left shut down, when neither variable names a display, when the
// display cannot be reached, or when the only video driver is one that shows nothing to a person.
Result<const SdlFunctions*> StartVideo();

// A key that types nothing (Shift, Alt, ...): pressing Alt to switch windows ends no wait.
bool IsModifier(SDL_Keycode key);
// The user closes the window (its close button, the program asked to quit) or presses a key.
bool EndsKeyWait(const SDL_Event& event);
// The window's content has to be presented again: it was uncovered, shown, resized or restored,
// or the renderer lost its textures.
bool NeedsRedraw(const SDL_Event& event);

}  // namespace gtia
