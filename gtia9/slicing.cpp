/*
 * Runs the slicer on a picture in memory and builds the bytes of the quantizer's two files.
 * SliceIntoFolder checks the picture, then runs Slice under RunProgram with the console caught in
 * a string, because the slicer reports trouble as console text and an exit status. Slice stages
 * its three files in the output folder. The two encoders only return bytes and leave the writing
 * to their caller.
 */
#include "gtia9/slicing.h"

#include <algorithm>
#include <memory>
#include <span>

#include "formats/bmp24.h"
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
  // The table is derived from the palette, and SliceLines gets both through `data`, so the two
  // must be set together and before it runs.
  gtia::BuildDistanceTable(palette, data.distances);
  gtia::OutputFiles files;
  files.packedPixels = &gtia::OpenReplacing(program, folder.Stage(gtia::PackedPixelFileName).string());
  files.initialRegisters = &gtia::OpenReplacing(program, folder.Stage(gtia::InitialRegisterFileName).string());
  files.changeTable = &gtia::OpenReplacing(program, folder.Stage(gtia::ChangeTableFileName).string());
  gtia::IndexedPicture lines;
  // The casts lose nothing, since SliceIntoFolder lets through no width above 192 and no height
  // above 257.
  lines.width = static_cast<int16_t>(picture.width);
  lines.height = static_cast<int16_t>(picture.height);
  lines.pixels = picture.indices;
  gtia::SliceLines(program, data, lines, files, nullptr);
  gtia::Close(program, *files.packedPixels);
  gtia::EndProgram();  // closes sliced.dli, and sliced.pal when there was no line
}

// Needs at + 1 inside `bytes`. 257 is stored as 01 01, and 192 as C0 00.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}


}  // namespace

bool SliceIntoFolder(const IndexedPicture& picture, const gtia::Palette& palette, OutputFolder& folder,
                     std::string& error) {
  // The sign tests come first because the product is formed from unsigned casts, where -1 would
  // turn into a huge number. A picture of 0 x 0 with no indices passes.
  if (picture.width < 0 || picture.width > gtia::MaxLineWidth || picture.height < 0 ||
      picture.height > gtia::MaxPictureHeight ||
      picture.indices.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    error = "a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
            " cannot be sliced (up to " + std::to_string(gtia::MaxLineWidth) + " x " +
            std::to_string(gtia::MaxPictureHeight) + ")";
    return false;
  }
  // An index of 130 is refused with "palette index 130 is above 127" before any file is opened.
  for (const uint8_t index : picture.indices) {
    if (index < gtia::PaletteSize) continue;
    error = "palette index " + std::to_string(index) + " is above " + std::to_string(gtia::PaletteSize - 1);
    return false;
  }
  std::string console;
  gtia::ProgramOptions options;
  options.moduleName = "GTIA9";
  // The sink writes into `console` by reference, so the string is declared before the program and
  // outlives it.
  options.consoleSink = [&console](std::string_view text) { console.append(text); };
  options.keyInput = -1;
  gtia::Program program(options);
  const int status = gtia::RunProgram(program, [&] { Slice(program, picture, palette, folder); });
  // Silence is part of success: a message counts as failure even when the status is 0.
  if (status == 0 && console.empty()) return true;
  // The slicer's messages are console lines ending in CR LF.
  std::erase(console, '\r');
  // Each round takes at most one newline from either end. The second emptiness test matters when
  // the text is a single newline, which the first erase has just removed.
  while (!console.empty() && (console.front() == '\n' || console.back() == '\n')) {
    if (console.front() == '\n') console.erase(0, 1);
    if (!console.empty() && console.back() == '\n') console.pop_back();
  }
  error = "the slicer stopped: " + console;
  return false;
}

std::vector<uint8_t> EncodeIndexedPicture(const IndexedPicture& picture) {
  // For 80 x 192 that is 4 + 15360 = 15364 bytes, beginning 50 00 C0 00.
  std::vector<uint8_t> bytes(4 + picture.indices.size());
  Put16(bytes, 0, static_cast<uint32_t>(picture.width));
  Put16(bytes, 2, static_cast<uint32_t>(picture.height));
  std::copy(picture.indices.begin(), picture.indices.end(), bytes.begin() + 4);
  return bytes;
}

std::vector<uint8_t> EncodeMappedBmp(const IndexedPicture& picture, const gtia::Palette& palette) {
  std::vector<uint8_t> bytes = gtia::NewBmp24(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x);
      // The mask keeps the lookup within 0..127 whatever the byte, as this function does not check
      // the indices itself.
      const gtia::Colour& c = palette.entries[picture.indices[at] & 0x7F];
      uint8_t* pixel = gtia::Bmp24Pixel(bytes, picture.width, picture.height, x, y);
      // A 24-bit BMP stores blue first.
      pixel[0] = static_cast<uint8_t>(c.blue);
      pixel[1] = static_cast<uint8_t>(c.green);
      pixel[2] = static_cast<uint8_t>(c.red);
    }
  }
  return bytes;
}

}  // namespace gtia9
