#include "quantizer/quantizer.h"

#include <algorithm>
#include <vector>

#include "common/file_access.h"
#include "common/palette.h"

namespace gtia {

namespace {

// Source picture header fields (BMP, little-endian). Only the signature, width and height drive
// the conversion; the others are checked so that nothing is converted from a layout read wrongly.
constexpr int32_t SignatureOffset = 0;
constexpr int32_t PixelDataOffsetField = 10;
constexpr int32_t WidthOffset = 18;
constexpr int32_t HeightOffset = 22;
constexpr int32_t BitsPerPixelOffset = 28;
constexpr int32_t CompressionOffset = 30;
constexpr int32_t PixelDataStart = 54;
constexpr int32_t CopiedHeaderBytes = 55;  // the header and the first pixel byte
constexpr int16_t BmpSignature = 19778;    // "BM"

void PrintSizeLine(Program& program, const char* label, int16_t value) {
  PrintText(program, label);
  PrintNumber(program, value);
  EndLine(program);
}

// Refuses what would be converted wrongly: the line names the file and the value.
void CheckSourceHeader(OpenFile& source, const std::string& name) {
  const int32_t width = ReadInt32(source, WidthOffset);
  const int32_t height = ReadInt32(source, HeightOffset);
  const int16_t bitsPerPixel = ReadInt16(source, BitsPerPixelOffset);
  const int32_t compression = ReadInt32(source, CompressionOffset);
  const int32_t dataOffset = ReadInt32(source, PixelDataOffsetField);
  const std::string prefix = name + ": ";
  if (height < 0) {
    Refuse(prefix + "height " + std::to_string(height) + " is a top-down picture; only bottom-up pictures are converted");
  }
  if (width < 0 || width > MaxSourceWidth) {
    Refuse(prefix + "width " + std::to_string(width) + " is not supported (0 to " + std::to_string(MaxSourceWidth) + ")");
  }
  if (height > MaxSourceHeight) {
    Refuse(prefix + "height " + std::to_string(height) + " is not supported (0 to " + std::to_string(MaxSourceHeight) + ")");
  }
  if (bitsPerPixel != 0 && bitsPerPixel != 24) {
    Refuse(prefix + std::to_string(bitsPerPixel) + " bits per pixel is not supported (24 only)");
  }
  if (compression != 0) {
    Refuse(prefix + "compression " + std::to_string(compression) + " is not supported (uncompressed only)");
  }
  if (dataOffset != 0 && dataOffset != PixelDataStart) {
    Refuse(prefix + "pixel data at offset " + std::to_string(dataOffset) +
           " is not supported (54 only: a 40-byte header without colour masks)");
  }
}

void ConvertPicture(Program& program, const std::string& sourcePath) {
  const Palette palette = ReadPaletteChart(program);
  OpenFile& source = OpenExisting(program, sourcePath);
  OpenFile& preview = OpenReplacing(program, PreviewPictureName);
  OpenFile& indexed = OpenReplacing(program, IndexedPictureName);

  std::vector<uint8_t> header(CopiedHeaderBytes);
  ReadBytes(source, 0, header);
  WriteBytes(preview, 0, header);

  if (ReadInt16(source, SignatureOffset) != BmpSignature) Refuse("infile is not a 'BM'");
  const int16_t width = ReadInt16(source, WidthOffset);
  PrintSizeLine(program, "width:  ", width);
  const int16_t height = ReadInt16(source, HeightOffset);
  PrintSizeLine(program, "height: ", height);
  CheckSourceHeader(source, sourcePath);

  WriteInt16(indexed, width);
  WriteInt16(indexed, height);

  // Checked above: 0 <= width <= 10921 and 0 <= height <= 32767, so the stride and every offset
  // fit their types without the wrap-around of wider pictures.
  const int32_t stride = 4 * ((3 * width + 3) / 4);
  const int32_t pixelBytes = 3 * width;
  const int64_t sourceLength = Length(source);
  NearestColourCache nearest(palette);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  std::vector<uint8_t> indices(static_cast<size_t>(width));

  for (int32_t y = 0; y < height; ++y) {
    // Image rows run from the top; the file stores the bottom row first.
    const int64_t rowOffset = PixelDataStart + int64_t{height - 1 - y} * stride;
    const size_t found = ReadBytes(source, rowOffset, row);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = row.data() + 3 * x;
      const int index = nearest.Nearest(pixel[0], pixel[1], pixel[2]);
      const Colour& colour = palette.entries[static_cast<size_t>(index)];
      indices[static_cast<size_t>(x)] = static_cast<uint8_t>(index);
      pixel[0] = static_cast<uint8_t>(colour.blue);
      pixel[1] = static_cast<uint8_t>(colour.green);
      pixel[2] = static_cast<uint8_t>(colour.red);
    }
    WriteBytes(indexed, indices);
    // The converted pixels, and the row padding as far as the source has it.
    const size_t written = std::max(static_cast<size_t>(pixelBytes), found);
    WriteBytes(preview, rowOffset, std::span<const uint8_t>(row.data(), written));
  }

  // Whatever follows the pixel rows in the source stays in the preview too.
  std::vector<uint8_t> chunk(64 * 1024);
  for (int64_t at = std::max<int64_t>(CopiedHeaderBytes, PixelDataStart + int64_t{height} * stride);
       at < sourceLength;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(sourceLength - at, static_cast<int64_t>(chunk.size())));
    ReadBytes(source, at, std::span<uint8_t>(chunk.data(), n));
    WriteBytes(preview, at, std::span<const uint8_t>(chunk.data(), n));
    at += static_cast<int64_t>(n);
  }
  Close(program, source);
}

}  // namespace

int RunQuantizer(Program& program, const std::string& sourcePath) {
  return RunProgram(program, [&] { ConvertPicture(program, sourcePath); });
}

}  // namespace gtia
