// The screenshot: the screen, through the colour table, as a PNG picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "preview/preview_display.h"

namespace gtia {

// The PNG file of the screen: 320 x 200 pixels of 8-bit red, green and blue, each pixel the
// shown colour of one screen pixel (screen_colours.h), marked as 1.2 times as tall as wide.
std::vector<uint8_t> EncodeScreenPng(const Screen& screen);

// Writes EncodeScreenPng to `path`, replacing any file of that name all at once: `path` holds
// either what it held before or the whole picture.
Status WriteScreenPng(const Screen& screen, const std::string& path);

}  // namespace gtia
