// morrit's slicer as a library: an indexed picture and its palette in, the display files out,
// in memory, byte for byte what morrit writes for the same bc128.bin and palette chart.
#pragma once

#include "colour/palette.h"
#include "common/result.h"
#include "formats/display_files.h"
#include "formats/indexed_picture.h"

namespace gtia {

// Refuses a picture wider than 192 pixels, taller than 257 lines or with a pixel above 127
// (as morrit refuses bc128.bin), and one that morrit's own run would end without its files:
// "bakana", "WTF." or a line 0 with no pixel, whose free register 0 has no colour byte.
// With Border::Fixed, register 8 holds one colour on every line and no change record names it
// (registers.h): of the picture's two most used colours, the one that leaves the least squared
// distance between the pixels' colours and the colours they are shown in. morrit's own run is
// Border::Changing.
Result<DisplayFiles> SlicePicture(const IndexedPicture& picture, const Palette& palette,
                                  Border border = Border::Changing);

}  // namespace gtia
