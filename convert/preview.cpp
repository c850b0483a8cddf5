/*
 * Turns palette indices into colours and stretches a display picture into the wide preview, either
 * as a picture in memory or as a PNG. LineScale, WideWidth and WideColumns fix the geometry for
 * both WidePixelPicture and PreviewPng, so the two agree on which display pixel each preview pixel
 * shows. PreviewPng first tries to number the colours and encode row by row; only when there are
 * more than 256 does it build the whole wide picture.
 */
#include "convert/preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "formats/png.h"

namespace gtia {

RgbPicture ColoursOfIndices(int width, int height, std::span<const uint8_t> indices, const Palette& palette) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(3 * indices.size());
  for (size_t i = 0; i < indices.size(); ++i) {
    // The mask keeps the lookup within 128 entries, so an index with its top bit set reads the
    // same entry as one without it.
    const Colour& c = palette.entries[indices[i] & 0x7F];
    picture.rgb[3 * i] = static_cast<uint8_t>(c.red);
    picture.rgb[3 * i + 1] = static_cast<uint8_t>(c.green);
    picture.rgb[3 * i + 2] = static_cast<uint8_t>(c.blue);
  }
  return picture;
}

RgbPicture ColoursOfDecoded(const DecodedPicture& decoded, const Palette& palette) {
  std::vector<uint8_t> indices(decoded.colourBytes.size());
  std::transform(decoded.colourBytes.begin(), decoded.colourBytes.end(), indices.begin(),
                 [](uint8_t colourByte) { return static_cast<uint8_t>(colourByte / 2); });
  return ColoursOfIndices(decoded.width, decoded.height, indices, palette);
}

// For 80 x 192 with pixels twice as wide as high, 400 lines need a scale of 3 (rounded up) and
// 2000 columns allow 12, so the result is 3 and the preview has 576 lines. Where the two limits
// conflict, the column limit wins, down to a scale of 1.
int LineScale(int width, int height, double pixelAspect) {
  if (width <= 0 || height <= 0) return 1;
  const int tallEnough = (400 + height - 1) / height;
  const int narrowEnough = static_cast<int>(2000 / (width * pixelAspect));
  return std::max(1, std::min(tallEnough, narrowEnough));
}

namespace {

// The display column that each column of the wide picture shows.
std::vector<int> WideColumns(int displayWidth, int wideWidth) {
  std::vector<int> column(static_cast<size_t>(wideWidth));
  for (int x = 0; x < wideWidth; ++x) {
    // Rounds down: with 80 columns drawn 480 wide, columns 0 to 5 show display column 0 and column
    // 6 starts display column 1. The product is taken in 64 bits so that it cannot overflow an
    // int.
    column[static_cast<size_t>(x)] = std::min(displayWidth - 1, static_cast<int>(int64_t{x} * displayWidth / wideWidth));
  }
  return column;
}

int WideWidth(int width, double pixelAspect, int scale) {
  return std::max(1, static_cast<int>(std::lround(width * pixelAspect * scale)));
}

// The display's pixels as indices into their colours, in the order first met; nothing when there
// are more than 256.
struct IndexedDisplay {
  std::vector<uint8_t> indices, palette;
};
// An open-addressed hash table maps each colour to its number, with -1 for a free slot. At most
// 256 of the 4096 slots are ever filled, so a probe always reaches either the colour or a free
// slot.
std::optional<IndexedDisplay> IndexedColours(const RgbPicture& display) {
  constexpr int Bits = 12;  // room for 256 colours, few of them in the same slot
  std::vector<int16_t> slots(size_t{1} << Bits, -1);
  IndexedDisplay indexed;
  const size_t pixels = static_cast<size_t>(display.width) * static_cast<size_t>(display.height);
  indexed.indices.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* pixel = &display.rgb[3 * i];
    const uint32_t key = uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
    // The 32-bit product wraps, and its top 12 bits give a slot from 0 to 4095.
    size_t slot = (key * 0x9E3779B1u) >> (32 - Bits);
    while (slots[slot] >= 0 && !std::equal(pixel, pixel + 3, &indexed.palette[3 * static_cast<size_t>(slots[slot])])) {
      slot = (slot + 1) & ((size_t{1} << Bits) - 1);
    }
    if (slots[slot] < 0) {
      // 768 bytes are 256 colours; a further one would need number 256, which does not fit in the
      // one-byte index.
      if (indexed.palette.size() == 3 * 256) return std::nullopt;
      slots[slot] = static_cast<int16_t>(indexed.palette.size() / 3);
      indexed.palette.insert(indexed.palette.end(), pixel, pixel + 3);
    }
    indexed.indices[i] = static_cast<uint8_t>(slots[slot]);
  }
  return indexed;
}

}  // namespace

RgbPicture WidePixelPicture(const RgbPicture& display, double pixelAspect) {
  const int scale = LineScale(display.width, display.height, pixelAspect);
  RgbPicture wide;
  wide.width = WideWidth(display.width, pixelAspect, scale);
  wide.height = display.height * scale;
  if (display.width <= 0 || display.height <= 0) return RgbPicture{};
  wide.rgb.resize(3 * static_cast<size_t>(wide.width) * static_cast<size_t>(wide.height));
  const std::vector<int> column = WideColumns(display.width, wide.width);
  for (int y = 0; y < wide.height; ++y) {
    uint8_t* row = wide.rgb.data() + 3 * static_cast<size_t>(y) * static_cast<size_t>(wide.width);
    for (int x = 0; x < wide.width; ++x) {
      const uint8_t* p = display.Pixel(column[static_cast<size_t>(x)], y / scale);
      std::copy(p, p + 3, row + 3 * x);
    }
  }
  return wide;
}

std::vector<uint8_t> PreviewPng(const RgbPicture& display, double pixelAspect) {
  if (display.width <= 0 || display.height <= 0 ||
      display.rgb.size() != 3 * static_cast<size_t>(display.width) * static_cast<size_t>(display.height)) {
    return {};
  }
  // A display shows at most 256 colours: one byte a pixel, a third of the bytes to compress.
  const std::optional<IndexedDisplay> indexed = IndexedColours(display);
  if (!indexed) {
    const RgbPicture wide = WidePixelPicture(display, pixelAspect);
    return EncodePng(wide.width, wide.height, wide.rgb);
  }
  const int scale = LineScale(display.width, display.height, pixelAspect);
  const int wideWidth = WideWidth(display.width, pixelAspect, scale), wideHeight = display.height * scale;
  const std::vector<int> column = WideColumns(display.width, wideWidth);
  // Where each display column's run of wide columns starts, and the end.
  std::vector<size_t> runStart;
  // Display columns 0, 0, 1, 1, 1 give the starts 0 and 2, and the end added below makes it 0, 2,
  // 5. Each run is then the span between two neighbouring entries.
  for (size_t x = 0; x < column.size(); ++x)
    if (x == 0 || column[x] != column[x - 1]) runStart.push_back(x);
  runStart.push_back(column.size());
  // One row at a time: each display line's row, drawn `scale` times.
  std::vector<uint8_t> row(static_cast<size_t>(wideWidth));
  // No line has the number -1, so the first call always fills the row.
  int rowOfLine = -1;
  // Every call returns the same buffer, refilled only when the display line changes. A row's
  // pointer therefore holds its pixels only until a row of another line is asked for.
  const auto rowAt = [&](int y) {
    if (const int line = y / scale; line != rowOfLine) {
      const uint8_t* indices = &indexed->indices[static_cast<size_t>(line) * static_cast<size_t>(display.width)];
      for (size_t run = 0; run + 1 < runStart.size(); ++run) {
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(runStart[run]), row.begin() + static_cast<std::ptrdiff_t>(runStart[run + 1]),
                  indices[column[runStart[run]]]);
      }
      rowOfLine = line;
    }
    return static_cast<const uint8_t*>(row.data());
  };
  return EncodeIndexedPngRows(wideWidth, wideHeight, rowAt, indexed->palette);
}

}  // namespace gtia
