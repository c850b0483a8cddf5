#include "preview/sdl_video.h"

#include <cstdlib>
#include <string_view>

namespace gtia {
namespace {

bool NamesDisplay(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

Error NoDisplay() { return Fail("no window can be opened here (no graphical display)"); }

}  // namespace

Result<const SdlFunctions*> StartVideo() {
  if (!NamesDisplay("DISPLAY") && !NamesDisplay("WAYLAND_DISPLAY")) return NoDisplay();
  const auto loaded = LoadSdl();
  if (!loaded) return loaded.error();
  const SdlFunctions& sdl = **loaded;
  // With X alone, trying Wayland as well would only print its complaint when X is not there.
  // SDL_VIDEODRIVER, when the user sets it, still decides.
  if (!NamesDisplay("WAYLAND_DISPLAY")) sdl.SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // Ctrl-C in the terminal while the lines are drawn must still stop the program, not become
  // a window event that nobody reads until the key wait.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (sdl.Init(SDL_INIT_VIDEO) != 0) return NoDisplay();
  // Events wait in the queue from the first line to the key wait; the mouse's would only fill it.
  sdl.EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  // Drivers that show nothing to a person.
  const char* current = sdl.GetCurrentVideoDriver();
  const std::string_view driver = current != nullptr ? current : "";
  if (driver == "dummy" || driver == "offscreen" || driver == "evdev") {
    sdl.Quit();
    return NoDisplay();
  }
  return &sdl;
}

bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

bool EndsKeyWait(const SDL_Event& event) {
  if (event.type == SDL_QUIT) return true;
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
  return event.type == SDL_KEYDOWN && !IsModifier(event.key.keysym.sym);
}

bool NeedsRedraw(const SDL_Event& event) {
  if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) return true;
  if (event.type != SDL_WINDOWEVENT) return false;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      return true;
    default:
      return false;
  }
}

}  // namespace gtia
