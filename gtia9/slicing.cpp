#include "gtia9/slicing.h"

#include <algorithm>
#include <memory>
#include <span>

#include "common/file_access.h"
#include "common/program.h"
#include "slicer/driver.h"

namespace gtia9 {

namespace {

using gtia::SlicerData;

// The slicer's start-up and line loop, as its driver runs them, with the picture and the
// palette already in memory and the files in `folder` instead of the current one.
void Slice(gtia::Program& program, const IndexedPicture& picture, const gtia::Palette& palette, OutputFolder& folder) {
  const auto working = std::make_unique<SlicerData>();
  SlicerData& data = *working;
  data.palette = palette;
  gtia::BuildDistanceTable(palette, data.distances);
  gtia::OutputFiles files;
  files.packedPixels = &gtia::OpenReplacing(program, folder.Stage(gtia::PackedPixelFileName).string());
  files.initialRegisters = &gtia::OpenReplacing(program, folder.Stage(gtia::InitialRegisterFileName).string());
  files.changeTable = &gtia::OpenReplacing(program, folder.Stage(gtia::ChangeTableFileName).string());
  gtia::IndexedPicture lines;
  lines.width = static_cast<int16_t>(picture.width);
  lines.height = static_cast<int16_t>(picture.height);
  lines.pixels = picture.indices;
  gtia::SliceLines(program, data, lines, files, nullptr);
  gtia::Close(program, *files.packedPixels);
  gtia::EndProgram();  // closes sliced.dli, and sliced.pal when there was no line
}

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

}  // namespace

bool SliceIntoFolder(const IndexedPicture& picture, const gtia::Palette& palette, OutputFolder& folder,
                     std::string& error) {
  if (picture.width < 0 || picture.width > gtia::MaxLineWidth || picture.height < 0 ||
      picture.height > gtia::MaxPictureHeight ||
      picture.indices.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    error = "a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
            " cannot be sliced (up to " + std::to_string(gtia::MaxLineWidth) + " x " +
            std::to_string(gtia::MaxPictureHeight) + ")";
    return false;
  }
  for (const uint8_t index : picture.indices) {
    if (index < gtia::PaletteSize) continue;
    error = "palette index " + std::to_string(index) + " is above " + std::to_string(gtia::PaletteSize - 1);
    return false;
  }
  std::string console;
  gtia::ProgramOptions options;
  options.moduleName = "GTIA9";
  options.consoleSink = [&console](std::string_view text) { console.append(text); };
  options.keyInput = -1;
  gtia::Program program(options);
  const int status = gtia::RunProgram(program, [&] { Slice(program, picture, palette, folder); });
  if (status == 0 && console.empty()) return true;
  // The slicer's messages are console lines ending in CR LF.
  std::erase(console, '\r');
  while (!console.empty() && (console.front() == '\n' || console.back() == '\n')) {
    if (console.front() == '\n') console.erase(0, 1);
    if (!console.empty() && console.back() == '\n') console.pop_back();
  }
  error = "the slicer stopped: " + console;
  return false;
}

std::vector<uint8_t> EncodeIndexedPicture(const IndexedPicture& picture) {
  std::vector<uint8_t> bytes(4 + picture.indices.size());
  Put16(bytes, 0, static_cast<uint32_t>(picture.width));
  Put16(bytes, 2, static_cast<uint32_t>(picture.height));
  std::copy(picture.indices.begin(), picture.indices.end(), bytes.begin() + 4);
  return bytes;
}

std::vector<uint8_t> EncodeMappedBmp(const IndexedPicture& picture, const gtia::Palette& palette) {
  const size_t width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
  const size_t stride = (3 * width + 3) / 4 * 4;
  std::vector<uint8_t> bytes(54 + stride * height, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
  Put32(bytes, 10, 54);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, static_cast<uint32_t>(width));
  Put32(bytes, 22, static_cast<uint32_t>(height));
  Put16(bytes, 26, 1);
  Put16(bytes, 28, 24);
  Put32(bytes, 34, static_cast<uint32_t>(stride * height));
  Put32(bytes, 38, 2835);  // 72 dpi
  Put32(bytes, 42, 2835);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = bytes.data() + 54 + (height - 1 - y) * stride;  // bottom-up
    for (size_t x = 0; x < width; ++x) {
      const gtia::Colour& c = palette.entries[picture.indices[y * width + x] & 0x7F];
      row[3 * x] = static_cast<uint8_t>(c.blue);
      row[3 * x + 1] = static_cast<uint8_t>(c.green);
      row[3 * x + 2] = static_cast<uint8_t>(c.red);
    }
  }
  return bytes;
}

}  // namespace gtia9
