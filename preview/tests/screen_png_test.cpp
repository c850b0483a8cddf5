// The screenshot is read back with zlib, an independent decoder, and compared pixel by pixel
// with the in-memory screen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "preview/screen_colours.h"
#include "preview/screen_png.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using Bytes = std::vector<uint8_t>;

// PNG stores its numbers with the highest byte first: 0, 0, 1, 64 is 320.
uint32_t BigEndian32(const Bytes& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
         uint32_t{bytes[at + 3]};
}

struct DecodedPng {
  // One name for each chunk in file order, repeats included, which the map below cannot show.
  std::vector<std::string> chunkOrder;
  std::map<std::string, Bytes> chunks;  // IDAT chunks joined
  // Each row is its filter byte followed by 960 colour bytes.
  Bytes rows;                           // inflated image data
};

// Undoes each row's filter (PNG filter types 0..4) in place, leaving the filter bytes.
void Unfilter(Bytes& rows) {
  constexpr size_t RowBytes = ScreenWidth * 3;
  // Only whole rows are visited, so image data that came out short is not read past its end.
  for (size_t y = 0; (y + 1) * (RowBytes + 1) <= rows.size(); ++y) {
    uint8_t* row = rows.data() + y * (RowBytes + 1) + 1;
    // Rows are undone from the top down, so the row above already holds its final bytes, as the
    // filters require.
    const uint8_t* above = y > 0 ? row - (RowBytes + 1) : nullptr;
    const uint8_t filter = row[-1];
    EXPECT_LE(filter, 4) << "filter of row " << y;
    for (size_t i = 0; i < RowBytes; ++i) {
      // The neighbours are the same component of the pixel to the left (a), above (b) and above
      // left (c), three bytes making one pixel. Outside the image they count as 0.
      const int a = i >= 3 ? row[i - 3] : 0, b = above != nullptr ? above[i] : 0,
                c = i >= 3 && above != nullptr ? above[i - 3] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        // The Paeth predictor takes the neighbour nearest to a + b - c, with ties going to a, then
        // b. For a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is
        // chosen.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The sum wraps at 256, as the filters are defined: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(row[i] + predicted);
    }
  }
}

// Checks the signature and every chunk's CRC on the way.
DecodedPng Decode(const Bytes& png) {
  DecodedPng decoded;
  const Bytes signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(png.size() > 8 && std::equal(signature.begin(), signature.end(), png.begin()));
  size_t at = 8;
  // A chunk takes 12 bytes besides its data: length, type and CRC, four bytes each.
  while (at + 12 <= png.size()) {
    const uint32_t length = BigEndian32(png, at);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    EXPECT_LE(at + 12 + length, png.size()) << type;
    // The CRC covers the type and the data but not the length field, hence 4 + length bytes from
    // at + 4.
    const uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(4 + length));
    EXPECT_EQ(BigEndian32(png, at + 8 + length), crc) << "CRC of " << type;
    decoded.chunkOrder.push_back(type);
    Bytes& data = decoded.chunks[type];
    // Appending, not assigning, joins image data that is split over several IDAT chunks into the
    // single zlib stream it forms.
    data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
  const Bytes& stream = decoded.chunks["IDAT"];
  decoded.rows.resize(ScreenHeight * (1 + ScreenWidth * 3) + 1);  // one spare byte: too long shows
  uLongf size = decoded.rows.size();
  EXPECT_EQ(uncompress(decoded.rows.data(), &size, stream.data(), stream.size()), Z_OK);
  // uncompress has set size to the number of bytes it produced, so a wrong length stays visible to
  // the tests.
  decoded.rows.resize(size);
  Unfilter(decoded.rows);
  return decoded;
}

// A screen with every kind of pixel: entries with 0, 63 and middle components, an entry above
// 127 keeping its default colour, and a few pixels scattered over the corners.
Screen FixtureScreen() {
  Screen screen;
  screen.colourTable = DefaultColourTable();
  screen.colourTable[0] = {0, 0, 0};
  screen.colourTable[1] = {63, 32, 0};
  screen.colourTable[2] = {1, 62, 31};
  screen.colourTable[127] = {63, 63, 63};
  for (int x = 0; x < ScreenWidth; ++x) screen.pixels[static_cast<size_t>(x)] = 1;  // top row
  // Written after the top row, so the corner (319, 0) holds 2 and not 1.
  for (int y = 0; y < ScreenHeight; ++y) screen.pixels[static_cast<size_t>(y * ScreenWidth + 319)] = 2;
  screen.pixels[static_cast<size_t>(199 * ScreenWidth)] = 127;
  screen.pixels[static_cast<size_t>(100 * ScreenWidth + 160)] = 200;
  return screen;
}

TEST(ScreenColours, WidensSixBitComponentsEvenly) {
  // The six-bit range is stretched to 0..255 and rounded: 32 * 255 / 63 is about 129.5 and becomes
  // 130. The last two cases show that only the low six bits count: 127 widens like 63, and 64 like
  // 0.
  const struct {
    uint8_t component, widened;
  } cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}, {64 + 63, 255}, {64, 0}};
  for (const auto& c : cases) EXPECT_EQ(WidenComponent(c.component), c.widened) << int{c.component};
  EXPECT_EQ(WidenColour(DisplayColour{63, 32, 0}), (Rgb{255, 130, 0}));
}

TEST(ScreenPng, HeaderAspectAndChunkOrder) {
  const DecodedPng png = Decode(EncodeScreenPng(Screen{}));
  EXPECT_EQ(png.chunkOrder, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
  const Bytes header = png.chunks.at("IHDR");
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(BigEndian32(header, 0), 320u);
  EXPECT_EQ(BigEndian32(header, 4), 200u);
  // After the size come 8 bits for each component, colour type 2 (RGB without a palette), then the
  // standard compression and filter methods and no interlacing.
  EXPECT_EQ(Bytes(header.begin() + 8, header.end()), (Bytes{8, 2, 0, 0, 0}));
  const Bytes aspect = png.chunks.at("pHYs");
  ASSERT_EQ(aspect.size(), 9u);
  // The densities along x and y must stand as 6 to 5; more pixels to the unit across than down
  // means that each is taller than wide. Multiplying crosswise keeps the check in whole numbers.
  EXPECT_EQ(BigEndian32(aspect, 0) * 5, BigEndian32(aspect, 4) * 6) << "pixels 1.2 times as tall as wide";
  // Unit 0 says that the two densities give a ratio only, not a physical size.
  EXPECT_EQ(aspect[8], 0);
  EXPECT_TRUE(png.chunks.at("IEND").empty());
}

TEST(ScreenPng, EveryPixelIsTheShownColourOfTheScreen) {
  const Screen screen = FixtureScreen();
  const DecodedPng png = Decode(EncodeScreenPng(screen));
  constexpr size_t RowBytes = 1 + ScreenWidth * 3;
  ASSERT_EQ(png.rows.size(), RowBytes * ScreenHeight);
  int wrong = 0;
  for (int y = 0; y < ScreenHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * RowBytes;
    for (int x = 0; x < ScreenWidth; ++x) {
      const size_t at = row + 1 + static_cast<size_t>(x) * 3;
      const Rgb shown{png.rows[at], png.rows[at + 1], png.rows[at + 2]};
      // The counter rises only for a pixel that differs, and only the first five are reported; a
      // broken encoder would otherwise print up to 64000 failures.
      if (shown != ShownColour(screen, x, y) && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << ", " << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Spot checks against hand-widened colours, so a fault shared with ShownColour still shows.
  const auto pixel = [&](int x, int y) {
    const size_t at = static_cast<size_t>(y) * RowBytes + 1 + static_cast<size_t>(x) * 3;
    return Rgb{png.rows[at], png.rows[at + 1], png.rows[at + 2]};
  };
  EXPECT_EQ(pixel(0, 0), (Rgb{255, 130, 0}));
  // Entry 2 is {1, 62, 31}, which widens to 4, 251 and 125.
  EXPECT_EQ(pixel(319, 50), (Rgb{4, 251, 125}));
  EXPECT_EQ(pixel(0, 199), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(5, 5), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel(160, 100), WidenColour(DefaultColourTable()[200]));
}

TEST(ScreenPng, WritesTheFileAndNamesWhyItCannot) {
  testing::ScratchFolder folder;
  const Screen screen = FixtureScreen();
  const Status shot = WriteScreenPng(screen, "shot.png");
  ASSERT_TRUE(shot) << shot.error().Message();
  EXPECT_EQ(testing::ReadFile("shot.png"), EncodeScreenPng(screen));
  // 300000 bytes are more than the 192200 of the unpacked image rows, so the old file is longer
  // than the new PNG and any tail left of it would spoil the comparison.
  testing::WriteFile("longer.png", Bytes(300000, 7));
  const Status longer = WriteScreenPng(screen, "longer.png");
  ASSERT_TRUE(longer) << longer.error().Message();
  EXPECT_EQ(testing::ReadFile("longer.png"), EncodeScreenPng(screen)) << "an old file is replaced whole";

  const Status missing = WriteScreenPng(screen, "no-such-folder/shot.png");
  ASSERT_FALSE(missing);
  // The reason must be the system's own text for a missing folder.
  EXPECT_EQ(missing.error().reason, std::strerror(ENOENT));
}

}  // namespace
}  // namespace gtia
