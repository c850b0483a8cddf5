// The quantizer: a 24-bit BMP onto the 128 palette colours.
//
// Reads colors3.bmp, then the source picture, and writes into the current folder:
//
// bc128.bin, the indexed picture (little-endian):
//   offset 0   int16  width W, as in the source picture
//   offset 2   int16  height H
//   offset 4   H * W  palette indices 0..127, top row first, each row left to right
//
// bc128.bmp, the preview: a copy of the source picture with every pixel replaced by the
// colour of its palette entry; header, row padding and anything after the pixels are the
// source's own bytes.
#pragma once

#include <string>

#include "formats/indexed_picture.h"
#include "common/program.h"

namespace gtia {

inline constexpr const char* PreviewPictureName = "bc128.bmp";

// The widest picture whose padded row (3 * W + 3 bytes) still fits 16 bits.
inline constexpr int32_t MaxSourceWidth = 10921;
inline constexpr int32_t MaxSourceHeight = 32767;

// Converts the picture at `sourcePath` (opened as typed). Returns the exit status.
int RunQuantizer(Program& program, const std::string& sourcePath);

}  // namespace gtia
