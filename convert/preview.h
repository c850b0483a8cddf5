// What a person looks at: the decoded display files in their palette colours, drawn at the
// display's wide-pixel shape and scaled up, as preview.png holds them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "colour/palette.h"
#include "common/rgb_picture.h"
#include "formats/display_files.h"

namespace gtia {

// Each pixel's colour byte / 2 is its palette index.
RgbPicture ColoursOfDecoded(const DecodedPicture& decoded, const Palette& palette);
RgbPicture ColoursOfIndices(int width, int height, std::span<const uint8_t> indices, const Palette& palette);

// Every line drawn LineScale times, every pixel `pixelAspect` times as wide (the nearest whole
// column), so the preview has the display's proportions.
// LineScale: enough for at least 400 lines in all, but no more than keeps the preview within
// 2000 columns; never below 1.
int LineScale(int width, int height, double pixelAspect);
RgbPicture WidePixelPicture(const RgbPicture& display, double pixelAspect);

// preview.png: the display picture at the wide-pixel shape, as a PNG of its colours by index
// (of red, green and blue in the rare picture of more than 256 colours). Empty when the picture
// is empty or holds fewer bytes than its size says.
std::vector<uint8_t> PreviewPng(const RgbPicture& display, double pixelAspect);


}  // namespace gtia
