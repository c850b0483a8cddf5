/*
 * Turns a picture into register numbers line by line: each line's colours are counted, ranked,
 * merged and given registers before the sink hears of the line. SlicerData holds all the working
 * state, and its register colours carry over from one line to the next, so lines must run in order
 * from 0. The caller has to fill the distances and the border choice before SliceLines starts.
 */
#include "slicer/slice_lines.h"

#include <span>

#include "slicer/census_merge.h"
#include "slicer/registers.h"

namespace gtia {

namespace {

// Reads line y into the line pixels and counts its colours.
void ReadLine(const IndexedPicture& picture, int16_t y, SlicerData& data) {
  data.lineCensus.fill(0);
  data.candidates.counts.fill(0);
  const size_t start = static_cast<size_t>(y) * static_cast<size_t>(data.width);
  for (int x = 0; x < data.width; ++x) {
    const uint8_t pixel = picture.pixels[start + static_cast<size_t>(x)];
    data.linePixels[static_cast<size_t>(x)] = pixel;
    ++data.lineCensus[pixel];
  }
}

}  // namespace

const char* EndingMessage(SliceEnding ending) {
  switch (ending) {
    case SliceEnding::NoFreeRegister: return "bakana";
    case SliceEnding::PixelWithoutRegister: return "WTF.";
    case SliceEnding::Completed: break;
  }
  return "";
}

void BuildDistanceTable(const Palette& palette, DistanceTable& distances) {
  for (int i = 0; i < PaletteSize; ++i) {
    for (int j = 0; j < PaletteSize; ++j) {
      distances.Set(i, j, SquaredDistance(palette.entries[static_cast<size_t>(i)],
                                          palette.entries[static_cast<size_t>(j)]));
    }
  }
}

SliceEnding SliceLines(SlicerData& data, const IndexedPicture& picture, SliceSink& sink) {
  data.width = picture.width;
  data.height = picture.height;
  // A view, not a copy: the first-line merge recolours these pixels in place, and the register
  // allocation then reads them from data.linePixels.
  const std::span<int16_t> linePixels = std::span<int16_t>(data.linePixels).first(static_cast<size_t>(data.width));
  for (int16_t y = 0; y < data.height; ++y) {
    ReadLine(picture, y, data);
    RankLineColours(data.lineCensus, data.rankedColours);
    if (y == 0) {
      if (data.border == Border::Fixed) PutColourFirst(data.rankedColours, data.borderColour);
      MergeFirstLine(data.rankedColours, linePixels, data.distances, data.border);
      AllocateFirstLineRegisters(data, sink);
    } else if (const SliceEnding ending = AllocateLaterLineRegisters(data, y, sink); ending != SliceEnding::Completed) {
      // The line that stops the loop sends the sink no change records and no LineSliced; earlier
      // lines have already reached it.
      return ending;
    }
    sink.LineSliced(y, data.width, data.outputPixels, data.registerColours);
  }
  return SliceEnding::Completed;
}

}  // namespace gtia
