/*
 * Checks that pictures in several file formats decode to exact pixels, that transparency and JPEG
 * orientation are applied, and that unusable files are refused with a message. The format tests
 * share one small picture defined by a formula: each builder encodes it into bytes in memory, and
 * a single parameterised test decodes those bytes and compares them with the same formula.
 * Orientation is tested twice, through a JPEG with a handmade Exif block and directly on a
 * two-pixel picture. Only the refusal test goes through files on disk.
 */
#include "gtia9/picture_file.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

using gtia::testing::Bytes;

constexpr int Width = 5, Height = 3;  // 15 bytes per 24-bit line: padded rows

// Red depends on x alone and green on y alone, so mirrored, swapped or shifted pixels show up as
// wrong values. The largest components, at x = 4 and y = 2, are 167, 131 and 104, so the casts
// lose nothing.
std::array<uint8_t, 3> Expected(int x, int y) {
  return {static_cast<uint8_t>(40 * x + 7), static_cast<uint8_t>(60 * y + 11), static_cast<uint8_t>(x * y * 13)};
}

// Stores the value low byte first, as BMP and TGA want it. The bytes must already exist, since
// nothing is grown here. A negative height survives the cast to unsigned: -3 becomes FD FF FF FF.
void Put(Bytes& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A BMP of the test picture as picture programs write them: an info header of 40, 108 or 124
// bytes, 24 bits or 32 (with colour masks after a longer header), bottom-up or top-down.
Bytes MakeBmp(int headerSize, int bits, bool topDown) {
  // Rows are rounded up to a multiple of 4 bytes: 15 becomes 16 at 24 bits, while 20 stays 20 at
  // 32 bits.
  const size_t stride = static_cast<size_t>((bits / 8 * Width + 3) / 4 * 4);
  // The file header takes 14 bytes, so pixels start at 54, 122 or 138 for the three header sizes.
  const size_t offset = 14 + static_cast<size_t>(headerSize);
  Bytes bytes(offset + stride * Height, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
  Put(bytes, 10, static_cast<uint32_t>(offset), 4);
  Put(bytes, 14, static_cast<uint32_t>(headerSize), 4);
  Put(bytes, 18, Width, 4);
  // A negative height is how a BMP says that its first stored row is the top one.
  Put(bytes, 22, static_cast<uint32_t>(topDown ? -Height : Height), 4);
  Put(bytes, 26, 1, 2);
  Put(bytes, 28, static_cast<uint32_t>(bits), 2);
  // With a 40-byte header the pixels begin at byte 54, just where the masks would go, so masks are
  // written only inside a longer header.
  const bool masks = bits == 32 && headerSize >= 108;
  Put(bytes, 30, masks ? 3 : 0, 4);  // BI_BITFIELDS or BI_RGB
  if (masks) {
    // Red, green, blue, then alpha. Read as a little-endian number, the pixel bytes B, G, R, A put
    // red in bits 16 to 23, which matches the first mask.
    Put(bytes, 54, 0x00FF0000, 4);
    Put(bytes, 58, 0x0000FF00, 4);
    Put(bytes, 62, 0x000000FF, 4);
    Put(bytes, 66, 0xFF000000, 4);
  }
  for (int y = 0; y < Height; ++y) {
    const size_t line = static_cast<size_t>(topDown ? y : Height - 1 - y);
    for (int x = 0; x < Width; ++x) {
      uint8_t* p = bytes.data() + offset + line * stride + static_cast<size_t>(bits / 8 * x);
      const auto rgb = Expected(x, y);
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
      // The format test still expects full colours from the zero case, so a decoder that took this
      // byte for real transparency would give black and fail.
      if (bits == 32) p[3] = masks ? 255 : 0;  // a 40-byte 32-bit BMP often leaves it 0
    }
  }
  return bytes;
}

// The header carries a comment line, which the reader has to skip. Rows follow top-down in RGB
// order without padding.
Bytes MakePnm() {
  const std::string header = "P6\n# test\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      for (uint8_t c : Expected(x, y)) bytes.push_back(c);
    }
  }
  return bytes;
}

// Unlike BMP, TGA rows have no padding, so the pixels are simply appended after the 18-byte
// header, blue first and bottom row first.
Bytes MakeTga() {
  Bytes bytes(18, 0);
  bytes[2] = 2;  // uncompressed true colour
  Put(bytes, 12, Width, 2);
  Put(bytes, 14, Height, 2);
  bytes[16] = 24;  // bottom-up: descriptor 0
  for (int y = Height - 1; y >= 0; --y) {
    for (int x = 0; x < Width; ++x) {
      const auto rgb = Expected(x, y);
      bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
    }
  }
  return bytes;
}

// Callback for the stb writers, which may hand over a file in several pieces; it therefore
// appends, and the context must point to a live Bytes.
void AppendTo(void* context, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

Bytes MakePng() {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      for (uint8_t c : Expected(x, y)) rgb.push_back(c);
    }
  }
  Bytes png;
  stbi_write_png_to_func(AppendTo, &png, Width, Height, 3, rgb.data(), 3 * Width);
  return png;
}

// The name becomes part of the GoogleTest test name, so it must be unique and hold only letters
// and digits. The bytes are built when the test calls make.
struct FormatCase {
  const char* name;
  std::function<Bytes()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ReadsFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ReadsFormat, EveryPixelExactly) {
  std::string error;
  const auto picture = DecodePicture(GetParam().make(), error);
  ASSERT_TRUE(picture) << error;
  ASSERT_EQ(picture->width, Width);
  ASSERT_EQ(picture->height, Height);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const auto rgb = Expected(x, y);
      EXPECT_EQ(0, std::memcmp(picture->Pixel(x, y), rgb.data(), 3)) << "pixel " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReadsFormat,
    ::testing::Values(FormatCase{"Bmp40Bits24", [] { return MakeBmp(40, 24, false); }},
                      FormatCase{"Bmp40Bits24TopDown", [] { return MakeBmp(40, 24, true); }},
                      FormatCase{"Bmp40Bits32ZeroAlpha", [] { return MakeBmp(40, 32, false); }},
                      FormatCase{"Bmp108Bits24", [] { return MakeBmp(108, 24, false); }},
                      FormatCase{"Bmp108Bits32Masks", [] { return MakeBmp(108, 32, false); }},
                      FormatCase{"Bmp124Bits24TopDown", [] { return MakeBmp(124, 24, true); }},
                      FormatCase{"Bmp124Bits32MasksTopDown", [] { return MakeBmp(124, 32, true); }},
                      FormatCase{"Pnm", MakePnm}, FormatCase{"Tga", MakeTga}, FormatCase{"Png", MakePng}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

// One row of opaque, half and fully transparent pixels. At alpha 128 the colour 200, 100, 50
// scales by 128/255 to 100, 50, 25.
TEST(ReadPicture, TransparencyIsLaidOverBlack) {
  const std::vector<uint8_t> rgba = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0};
  Bytes png;
  stbi_write_png_to_func(AppendTo, &png, 3, 1, 4, rgba.data(), 12);
  std::string error;
  const auto picture = DecodePicture(png, error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->rgb, (std::vector<uint8_t>{200, 100, 50, 100, 50, 25, 0, 0, 0}));
}

// A JPEG with an Exif block that says "turned a quarter clockwise" (orientation 6).
Bytes JpegWithOrientation(int orientation, bool bigEndian) {
  // 32 x 16: the left half red, the right half blue.
  std::vector<uint8_t> rgb;
  // The colour edge at x = 16 falls on a boundary of the 8 x 8 JPEG blocks, so compression does
  // not blend the halves.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) rgb.insert(rgb.end(), {static_cast<uint8_t>(x < 16 ? 255 : 0), 0,
                                                        static_cast<uint8_t>(x < 16 ? 0 : 255)});
  }
  Bytes jpeg;
  stbi_write_jpg_to_func(AppendTo, &jpeg, 32, 16, 3, rgb.data(), 95);
  // TIFF header, one directory of one entry: tag 0x0112, type 3 (short), count 1, the value.
  Bytes tiff = bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0,
                                 static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0}
                         : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                 static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
  Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // A segment's length counts its own two bytes but not the marker, and is high byte first
  // whatever the TIFF order: 10 + 26 bytes give 36 - 2 = 34.
  segment[2] = static_cast<uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<uint8_t>(segment.size() - 2);
  // The segment goes right after the two-byte start-of-image marker, which must stay first.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(ReadPicture, JpegIsTurnedUpright) {
  for (const bool bigEndian : {false, true}) {
    const Bytes jpeg = JpegWithOrientation(6, bigEndian);
    EXPECT_EQ(JpegOrientation(jpeg), 6);
    std::string error;
    const auto picture = DecodePicture(jpeg, error);
    ASSERT_TRUE(picture) << error;
    // Turned a quarter clockwise: the left half (red) is now on top.
    ASSERT_EQ(picture->width, 16);
    ASSERT_EQ(picture->height, 32);
    // JPEG is lossy, so the centres of the two halves are compared with a threshold rather than
    // exact values.
    EXPECT_GT(picture->Pixel(8, 4)[0], 200);
    EXPECT_GT(picture->Pixel(8, 28)[2], 200);
  }
}

TEST(Orient, EveryOrientationMovesTheCornersRight) {
  // 2 x 1: pixel a at the left, b at the right. Where each orientation puts them, upright.
  RgbPicture picture{2, 1, {1, 1, 1, 2, 2, 2}};
  // Orientations 5 to 8 swap the axes, so the picture becomes 1 wide and the list reads top to
  // bottom. Orientation 8 turns it anticlockwise, which brings b to the top: 2, 1.
  const struct {
    int orientation, width;
    std::vector<uint8_t> firstComponents;  // of each pixel, row by row
  } cases[] = {{2, 2, {2, 1}}, {3, 2, {2, 1}}, {4, 2, {1, 2}}, {5, 1, {1, 2}},
               {6, 1, {1, 2}}, {7, 1, {2, 1}}, {8, 1, {2, 1}}};
  for (const auto& c : cases) {
    const RgbPicture turned = Orient(picture, c.orientation);
    EXPECT_EQ(turned.width, c.width) << c.orientation;
    std::vector<uint8_t> first;
    // The three components of a pixel are equal here, so the first one identifies it.
    for (size_t i = 0; i < turned.rgb.size(); i += 3) first.push_back(turned.rgb[i]);
    EXPECT_EQ(first, c.firstComponents) << c.orientation;
  }
}

TEST(ReadPicture, RefusalsNameTheFile) {
  gtia::testing::ScratchFolder folder;
  gtia::testing::WriteFile("empty.png", {});
  gtia::testing::WriteFile("text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  Bytes cut = MakePng();
  // The half that remains still starts with the PNG signature, so the file is recognised and fails
  // later, with a different message from text.png.
  cut.resize(cut.size() / 2);
  gtia::testing::WriteFile("cut.png", cut);
  std::filesystem::create_directory("folder.png");
  // With no pixel data behind the header, the expected message can only come from checking the
  // stated size before decoding.
  const std::string vast = "P6\n30000 30000\n255\n";  // a header alone, of 900 megapixels
  gtia::testing::WriteFile("vast.ppm", Bytes(vast.begin(), vast.end()));
  const struct {
    const char* file;
    const char* says;
  } cases[] = {{"empty.png", "empty file"},
               {"text.png", "not a picture that can be read"},
               {"cut.png", "cannot be decoded"},
               {"missing.png", "No such file or directory"},
               {"folder.png", "a folder, not a picture"},
               {"vast.ppm", "30000 x 30000 pixels is larger than 400 megapixels"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadPicture(c.file, error)) << c.file;
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the file name as given.
    EXPECT_EQ(error.rfind(std::string(c.file) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace gtia9
