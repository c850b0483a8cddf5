// Chooses how the slicer's preview reaches a person: a window when a graphical display is
// available, a terminal view when standard output is a terminal, otherwise nothing; and, when
// MORRIT_SCREENSHOT names a file, a PNG picture of the screen besides.
#pragma once

#include <memory>

#include "preview/preview_display.h"

namespace gtia {

// nullptr means headless with no screenshot asked for: nothing is shown and the key wait
// reads the key input.
std::unique_ptr<PreviewFace> MakePreviewFace();

}  // namespace gtia
