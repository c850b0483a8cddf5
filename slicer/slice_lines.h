// The slicer's line loop, free of any program: it reads the lines of an indexed picture, gives
// each at most nine colour registers of which at most two change from the line above, and hands
// what it produces to a sink as it produces it, in this order:
//   line 0:      ColourMissing for each pixel whose colour no register holds, InitialRegisters,
//                then LineSliced;
//   line y >= 1: ChangeRecord for slot 0, then slot 1, then LineSliced.
// morrit's sink writes them through its files and draws them on the preview screen
// (output_files.h); gtia9's builds the display files in memory (slice_picture.h).
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "formats/indexed_picture.h"
#include "slicer/working_data.h"

namespace gtia {

class SliceSink {
 public:
  virtual ~SliceSink() = default;
  // Line 0: a pixel of a colour that is in no register; its output pixel keeps its value.
  virtual void ColourMissing(int16_t line, int16_t paletteIndex) = 0;
  // Line 0's registers, once every pixel of line 0 has its register.
  virtual void InitialRegisters(const RegisterColours& registerColours) = 0;
  // Change record `slot` (0, 1) of line `line` (>= 1). `colourByte` is register colour x 2,
  // which is -2 for a fill record of a free register 0 (a picture 0 pixels wide).
  virtual void ChangeRecord(int16_t slot, int16_t line, int16_t registerNumber, int16_t colourByte) = 0;
  // Line y is settled: the register of each of its `width` pixels and what the registers hold.
  virtual void LineSliced(int16_t y, int16_t width, const OutputPixels& outputPixels,
                          const RegisterColours& registerColours) = 0;
};

// How a run of the line loop ended.
enum class SliceEnding {
  Completed,
  NoFreeRegister,        // a new colour of a later line found no free register
  PixelWithoutRegister,  // a pixel of a later line has a colour that no register holds
};

// The console line that the slicer prints for an ending other than Completed: "bakana", "WTF.".
const char* EndingMessage(SliceEnding ending);

// The squared distance between every two entries of the palette.
void BuildDistanceTable(const Palette& palette, DistanceTable& distances);

// Slices every line of `picture` with the palette distances in `data.distances`, and with a
// fixed border of `data.borderColour` when `data.border` asks for one. A sink that throws stops
// the loop there.
SliceEnding SliceLines(SlicerData& data, const IndexedPicture& picture, SliceSink& sink);

}  // namespace gtia
