#include "morrit/driver.h"

#include <array>
#include <memory>
#include <vector>

#include "common/palette_chart_file.h"
#include "common/file_access.h"
#include "formats/indexed_picture.h"
#include "morrit/output_files.h"
#include "slicer/slice_lines.h"
#include "slicer/working_data.h"

namespace gtia {
namespace {

[[noreturn]] void RefuseIndexedPicture(const Error& error) { Refuse(error.file + " " + error.reason); }

// Reads and checks bc128.bin in full, before any output file is replaced.
IndexedPicture ReadIndexedPicture(OpenFile& file) {
  std::array<uint8_t, IndexedPictureHeaderBytes> header{};
  ReadBytes(file, 0, header);  // what lies past the end of the file reads as 0
  const auto length = IndexedPictureLength(header);
  if (!length) RefuseIndexedPicture(length.error());
  std::vector<uint8_t> bytes(*length);
  ReadBytes(file, 0, bytes);
  auto picture = DecodeIndexedPicture(bytes);
  if (!picture) RefuseIndexedPicture(picture.error());
  return std::move(*picture);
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

  OpenFile& indexedPicture = OpenExisting(program, IndexedPictureName);
  const IndexedPicture picture = ReadIndexedPicture(indexedPicture);
  OutputFiles files = OpenOutputFiles(program);
  OutputFilesSink sink(program, files, &display);
  if (const SliceEnding ending = SliceLines(data, picture, sink); ending != SliceEnding::Completed) {
    Refuse(EndingMessage(ending));
  }

  Close(program, indexedPicture);
  Close(program, *files.packedPixels);
  WaitForKey(program, display);
  // The program end closes sliced.dli, and sliced.pal when there was no line.
  EndProgram();
}

}  // namespace

int RunSlicer(Program& program, PreviewDisplay& display) {
  return RunProgram(program, [&] { Slice(program, display); });
}

}  // namespace gtia
