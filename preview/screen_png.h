// The screenshot: the screen, through the colour table, as a PNG picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preview/preview_display.h"

namespace gtia {

// The PNG file of the screen: 320 x 200 pixels of 8-bit red, green and blue, each pixel the
// shown colour of one screen pixel (screen_colours.h), marked as 1.2 times as tall as wide.
std::vector<uint8_t> EncodeScreenPng(const Screen& screen);

// Writes EncodeScreenPng to `path`, replacing any file of that name. Returns true when the
// whole file was written; otherwise false with `reason` set to why ("No such file or
// directory"), and a file cut short may remain.
bool WriteScreenPng(const Screen& screen, const std::string& path, std::string& reason);

}  // namespace gtia
