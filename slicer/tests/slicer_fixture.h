// Pictures for the slicer and runs of it in a scratch folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "preview/preview_display.h"
#include "tests/support/test_support.h"

namespace gtia::testing {

// bc128.bin: the 4-byte header, then `pixels` as they are (fewer or more than width x height).
Bytes MakeIndexedPicture(int16_t width, int16_t height, const Bytes& pixels);
// A full picture whose pixel (x, y) is `index(x, y)`.
Bytes MakeIndexedPicture(int16_t width, int16_t height, const std::function<uint8_t(int x, int y)>& index);

// A palette of 128 distinct colours on a grid of step 40, no two closer than 40 x 40, so that
// nothing merges below a threshold of 1600.
Palette FarApartPalette();

struct SlicerRun {
  int status = -1;
  std::string console;
  Bytes packedPixels, initialRegisters, changeTable;  // empty also when missing
  Screen screen;
  bool previewWasClosed = false;
};

// Runs the slicer in the current folder (which already holds its inputs) with the keys read
// from `keys` through a pipe.
SlicerRun RunSlicerHere(const std::string& keys = "");

// Writes colors3.bmp of `palette` and bc128.bin, then runs the slicer.
SlicerRun RunSlicerOn(const Palette& palette, const Bytes& indexedPicture);

}  // namespace gtia::testing
