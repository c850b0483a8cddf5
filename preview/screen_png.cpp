// The screenshot: the shown screen as a PNG (formats/png.h) whose pixels are marked 1.2 times as
// tall as wide, so that a viewer that honours it shows the screen's 4:3 shape.
#include "preview/screen_png.h"

#include "common/files.h"
#include "formats/png.h"
#include "preview/screen_colours.h"

namespace gtia {

std::vector<uint8_t> EncodeScreenPng(const Screen& screen) {
  return EncodePng(ScreenWidth, ScreenHeight, ShownPixels(screen), PixelAspect{6, 5});
}

Status WriteScreenPng(const Screen& screen, const std::string& path) {
  return WriteFileReplacing(path, EncodeScreenPng(screen));
}

}  // namespace gtia
