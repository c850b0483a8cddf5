/*
 * Takes a picture through slicing line by line, with one SlicerData carrying the palette,
 * distances, line pixels and registers between the steps. The palette chart is read first, because
 * the distance table is computed from it and merging compares colours by those distances. The loop
 * then counts and ranks each line's colours, allocates registers, draws and writes packed pixels.
 * At most two registers change from the line above, so the lines must be taken from top to bottom.
 */
#include "slicer/driver.h"

#include <memory>
#include <span>

#include "common/file_access.h"
#include "colour/chart.h"
#include "slicer/census_merge.h"
#include "formats/indexed_picture.h"
#include "slicer/output_files.h"
#include "slicer/registers.h"
#include "slicer/working_data.h"

namespace gtia {
namespace {

// Reads line y into the line pixels and counts its colours.
void ReadLine(const IndexedPicture& picture, int16_t y, SlicerData& data) {
  // The counts below only add up, so without this reset a line would inherit the colours of the
  // line above.
  data.lineCensus.fill(0);
  data.candidates.counts.fill(0);
  const size_t start = static_cast<size_t>(y) * static_cast<size_t>(data.width);
  for (int x = 0; x < data.width; ++x) {
    const uint8_t pixel = picture.pixels[start + static_cast<size_t>(x)];
    data.linePixels[static_cast<size_t>(x)] = pixel;
    ++data.lineCensus[pixel];
  }
}

void Slice(Program& program, PreviewDisplay& display) {
  // A failed allocation ends in the fatal error report "Out of memory".
  const auto working = std::make_unique<SlicerData>();
  SlicerData& data = *working;

  EnterPreviewMode(program, display);
  data.palette = ReadPaletteChart(program, [&](int index, const Colour& colour) {
    LoadPreviewColour(display, static_cast<int16_t>(index), colour.blue, colour.green, colour.red);
  });
  BuildDistanceTable(data.palette, data.distances);

  // The picture is checked in full before any output file is replaced.
  OpenFile& indexedPicture = OpenExisting(program, IndexedPictureName);
  const IndexedPicture picture = ReadIndexedPicture(indexedPicture);
  OutputFiles files = OpenOutputFiles(program);
  SliceLines(program, data, picture, files, &display);

  Close(program, indexedPicture);
  Close(program, *files.packedPixels);
  WaitForKey(program, display);
  // The program end closes sliced.dli, and sliced.pal when there was no line.
  EndProgram();
}

}  // namespace

void BuildDistanceTable(const Palette& palette, DistanceTable& distances) {
  for (int i = 0; i < PaletteSize; ++i) {
    // Both orders of a pair are stored, so the merge can read one colour's distances to the whole
    // palette as a single row.
    for (int j = 0; j < PaletteSize; ++j) {
      distances.Set(i, j, SquaredDistance(palette.entries[static_cast<size_t>(i)],
                                          palette.entries[static_cast<size_t>(j)]));
    }
  }
}

void SliceLines(Program& program, SlicerData& data, const IndexedPicture& picture, OutputFiles& files,
                PreviewDisplay* display) {
  data.width = picture.width;
  data.height = picture.height;
  const std::span<int16_t> linePixels = std::span<int16_t>(data.linePixels).first(static_cast<size_t>(data.width));
  for (int16_t y = 0; y < data.height; ++y) {
    ReadLine(picture, y, data);
    RankLineColours(data.lineCensus, data.rankedColours);
    if (y == 0) {
      // No border is passed, so no entry is protected: even the first can be overtaken by a colour
      // whose count grows past it.
      MergeFirstLine(data.rankedColours, linePixels, data.distances);
      AllocateFirstLineRegisters(program, data, files);
    } else {
      AllocateLaterLineRegisters(data, y, files);
    }
    // A null display skips only the drawing; the packed bytes are written either way.
    if (display != nullptr) DrawPreviewLine(*display, y, data.width, data.outputPixels, data.registerColours);
    WritePackedLine(files, data.outputPixels, data.width);
  }
}

int RunSlicer(Program& program, PreviewDisplay& display) {
  return RunProgram(program, [&] { Slice(program, display); });
}

}  // namespace gtia
