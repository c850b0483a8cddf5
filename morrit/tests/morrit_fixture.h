// Runs of morrit's program in a scratch folder, on the slicer's test pictures.
#pragma once

#include <string>

#include "colour/palette.h"
#include "preview/preview_display.h"
#include "slicer/tests/slicer_fixture.h"
#include "tests/support/test_support.h"

namespace gtia::testing {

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
