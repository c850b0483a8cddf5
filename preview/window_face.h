// The preview in a window of the graphical display (SDL2).
#pragma once

#include <memory>

#include "preview/preview_display.h"

namespace gtia {

// Connects to the graphical display named by DISPLAY or WAYLAND_DISPLAY and prepares a hidden
// window, shown by Opened. nullptr when neither names a display, when the display cannot be
// reached, when SDL2 cannot be loaded, or when the program was built without SDL2.
std::unique_ptr<PreviewFace> MakeWindowFace();

}  // namespace gtia
