// Slicing a mapped picture into the three display files, by the slicer's own steps, and
// writing the quantizer's two files when they are wanted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "gtia9/output_folder.h"

namespace gtia9 {

struct IndexedPicture {
  int width = 0, height = 0;       // width 0..192, height 0..257: what the slicer holds
  std::vector<uint8_t> indices;    // width x height palette indices 0..127, row by row
};

// Runs the slicer's line loop over `picture` and writes sliced.bin, sliced.pal and sliced.dli
// (staged in `folder`), byte for byte what morrit writes for the same bc128.bin and palette.
// On failure returns false with `error` holding the slicer's message.
bool SliceIntoFolder(const IndexedPicture& picture, const gtia::Palette& palette, OutputFolder& folder,
                     std::string& error);

// bc128.bin as the quantizer writes it: width and height (16-bit, low byte first), then the indices.
std::vector<uint8_t> EncodeIndexedPicture(const IndexedPicture& picture);

// bc128.bmp: the mapped picture in its palette colours, a 24-bit BMP with the 54-byte header.
std::vector<uint8_t> EncodeMappedBmp(const IndexedPicture& picture, const gtia::Palette& palette);

}  // namespace gtia9
