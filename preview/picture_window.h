// A picture in a window of its own on the graphical display (SDL2), for gtia9 show --window.
// Unlike morrit's preview window it shows no screen of the display: it shows the picture it is
// given, whole, scaled with the window. Built only with SDL2 (GTIA_WINDOW_FACE).
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "common/rgb_picture.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace gtia {

struct SdlFunctions;

class PictureWindow {
 public:
  // A window titled `title` (UTF-8) showing `picture`, whose pixels are square (a picture drawn
  // at the machine's pixel shape). It opens at the picture's own size, or shrunk to fit 90% of
  // the display. The user may resize it: the picture then fills as much of it as its shape
  // allows, scaled by the nearest pixel, with black bars on the two other sides.
  // Fails with "no window can be opened here (no graphical display)" when neither DISPLAY nor
  // WAYLAND_DISPLAY names a display that can be reached, with "SDL2 could not be loaded (...)"
  // when SDL2 is not installed (LoadSdl), and with SDL's reason when the window cannot be made
  // (a picture too large for the renderer, say).
  static Result<std::unique_ptr<PictureWindow>> Open(const std::string& title, const RgbPicture& picture);

  ~PictureWindow();
  PictureWindow(const PictureWindow&) = delete;
  PictureWindow& operator=(const PictureWindow&) = delete;

  // Keeps the picture shown until a key (Escape among them, but not a modifier alone) is pressed
  // in the window or the window is closed.
  void WaitForClose();

 private:
  PictureWindow(const SdlFunctions& sdl, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : sdl_(sdl), window_(window), renderer_(renderer), texture_(texture) {}
  void Present();

  const SdlFunctions& sdl_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
};

}  // namespace gtia
