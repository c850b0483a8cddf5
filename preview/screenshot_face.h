// MORRIT_SCREENSHOT: keeps what the preview showed as a PNG picture.
#pragma once

#include <memory>
#include <string>

#include "preview/preview_display.h"

namespace gtia {

inline constexpr const char* ScreenshotVariable = "MORRIT_SCREENSHOT";

// A face that passes every call on to `shown` (nullptr: no face, the run without a display)
// and writes the screen to `path` as a PNG: at the key wait, before waiting, so the picture is
// complete; or, when the program ends before its key wait (a refusal, a fatal error), as the
// display closes, with the lines drawn so far. It only reads the screen. A picture that cannot
// be written is reported on standard error, which leaves the console and every output file as
// they would be without it.
std::unique_ptr<PreviewFace> MakeScreenshotFace(std::unique_ptr<PreviewFace> shown, std::string path);

}  // namespace gtia
