#include "pictures/pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pictures/limits.h"
#include "pictures/tests/fixtures.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::Bytes;
using testing::Expected;
using testing::Height;
using testing::Width;

struct FormatCase {
  const char* name;
  std::function<Bytes()> make;
  bool grey = false;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ReadsFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ReadsFormat, EveryPixelExactly) {
  const auto decoded = DecodePicture(GetParam().make());
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(decoded->warning, "");
  const RgbPicture& picture = decoded->picture;
  ASSERT_EQ(picture.width, Width);
  ASSERT_EQ(picture.height, Height);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      auto rgb = Expected(x, y);
      if (GetParam().grey) rgb = {rgb[0], rgb[0], rgb[0]};
      EXPECT_EQ(0, std::memcmp(picture.Pixel(x, y), rgb.data(), 3)) << "pixel " << x << ", " << y;
    }
  }
}

using testing::PngShape;
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadsFormat,
    ::testing::Values(FormatCase{"Bmp40Bits24", [] { return testing::MakeBmp(40, 24, false); }},
                      FormatCase{"Bmp40Bits24TopDown", [] { return testing::MakeBmp(40, 24, true); }},
                      FormatCase{"Bmp40Bits32ZeroAlpha", [] { return testing::MakeBmp(40, 32, false); }},
                      FormatCase{"Bmp108Bits24", [] { return testing::MakeBmp(108, 24, false); }},
                      FormatCase{"Bmp108Bits32Masks", [] { return testing::MakeBmp(108, 32, false); }},
                      FormatCase{"Bmp124Bits24TopDown", [] { return testing::MakeBmp(124, 24, true); }},
                      FormatCase{"Bmp124Bits32MasksTopDown", [] { return testing::MakeBmp(124, 32, true); }},
                      FormatCase{"PnmColour", [] { return testing::MakePnm(false, false); }},
                      FormatCase{"PnmColour16Bits", [] { return testing::MakePnm(false, true); }},
                      FormatCase{"PnmGrey", [] { return testing::MakePnm(true, false); }, true},
                      FormatCase{"PnmGreyLongComments",
                                 [] {
                                   Bytes pgm = testing::MakePnm(true, false);
                                   const std::string comment = "# " + std::string(80 * 1024, 'c') + "\n";
                                   pgm.insert(pgm.begin() + 3, comment.begin(), comment.end());
                                   return pgm;
                                 },
                                 true},
                      FormatCase{"TgaBottomUp", [] { return testing::MakeTga(false, false); }},
                      FormatCase{"TgaTopDown", [] { return testing::MakeTga(true, false); }},
                      FormatCase{"TgaRunLength", [] { return testing::MakeTga(false, true); }},
                      FormatCase{"TgaCarryingAMapItDoesNotUse",
                                 [] {
                                   Bytes tga = testing::MakeTga(false, false);
                                   tga[1] = 1;  // a map of 2 entries of 24 bits
                                   tga[5] = 2;
                                   tga[7] = 24;
                                   tga.insert(tga.begin() + 18, 6, 0x77);
                                   return tga;
                                 }},
                      FormatCase{"Gif", testing::MakeGif},
                      FormatCase{"PngColour", [] { return testing::MakePng(PngShape{2, 8, false}); }},
                      FormatCase{"PngColour16BitsInterlaced", [] { return testing::MakePng(PngShape{2, 16, true}); }},
                      FormatCase{"PngColourAlpha", [] { return testing::MakePng(PngShape{6, 8, false}); }},
                      FormatCase{"PngPalette", [] { return testing::MakePng(PngShape{3, 8, false}); }},
                      FormatCase{"PngGrey16Bits", [] { return testing::MakePng(PngShape{0, 16, false}); }, true},
                      FormatCase{"PngGreyAlphaInterlaced", [] { return testing::MakePng(PngShape{4, 8, true}); }, true}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

// Colour tables that stb reads wrongly or would leave partly unset: every pixel shows its entry,
// an index past the table black, whatever was decoded on the thread before.
TEST(DecodePicture, ColourTablesGiveEveryIndexItsEntryAndBlackPastThem) {
  testing::Table colours;  // the test picture's 15 colours
  std::vector<uint8_t> each;
  for (int i = 0; i < Width * Height; ++i) {
    colours.push_back(Expected(i % Width, i / Width));
    each.push_back(static_cast<uint8_t>(i));
  }
  const auto first = [&](size_t count) { return testing::Table(colours.begin(), colours.begin() + static_cast<long>(count)); };
  const auto plus = [](std::vector<uint8_t> indices, int add) {
    for (uint8_t& index : indices) index = static_cast<uint8_t>((index + add) % 256);
    return indices;
  };
  std::vector<uint8_t> odd;
  for (const uint8_t index : each) odd.push_back(index & 1);
  const struct {
    const char* name;
    Bytes file;
    testing::Table table;
    std::vector<uint8_t> indices;
    int firstEntry = 0;
  } cases[] = {
      {"Bmp8Bits", testing::MakeIndexedBmp(40, 8, colours, each), colours, each},
      {"Bmp8BitsOneEntry", testing::MakeIndexedBmp(40, 8, first(1), each), first(1), each},
      {"Bmp4BitsTwoEntries", testing::MakeIndexedBmp(40, 4, first(2), each), first(2), each},
      {"Os2Bmp8Bits", testing::MakeIndexedBmp(12, 8, colours, each), colours, each},
      {"Os2Bmp1Bit", testing::MakeIndexedBmp(12, 1, first(2), odd), first(2), odd},
      {"TgaMapFromEntry4", testing::MakeMappedTga(4, colours, plus(each, 4)), colours, plus(each, 4), 4},
      {"TgaIndicesPastTheMap", testing::MakeMappedTga(0, first(3), each), first(3), each},
  };
  // A table of 256 bright entries, decoded first, leaves its colours where stb keeps its own.
  const Bytes bright = testing::MakeIndexedBmp(40, 8, testing::Table(256, {250, 250, 250}), plus(each, 240));
  for (const auto& c : cases) {
    ASSERT_TRUE(DecodePicture(bright));
    const auto decoded = DecodePicture(c.file);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().Message();
    ASSERT_EQ(decoded->picture.width, Width);
    ASSERT_EQ(decoded->picture.height, Height);
    for (int i = 0; i < Width * Height; ++i) {
      const int entry = c.indices[static_cast<size_t>(i)] - c.firstEntry;
      const std::array<uint8_t, 3> rgb =
          entry >= 0 && entry < static_cast<int>(c.table.size()) ? c.table[static_cast<size_t>(entry)] : std::array<uint8_t, 3>{};
      EXPECT_EQ(0, std::memcmp(decoded->picture.Pixel(i % Width, i / Width), rgb.data(), 3)) << c.name << ", pixel " << i;
    }
  }
}

TEST(DecodePicture, TransparencyIsLaidOverBlack) {
  const auto decoded = DecodePicture(testing::MakeRgbaPng(3, 1, {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0}));
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(decoded->picture.rgb, (std::vector<uint8_t>{200, 100, 50, 100, 50, 25, 0, 0, 0}));
}

// 32 x 16: the left half red, the right half blue.
RgbPicture RedBeside() {
  RgbPicture picture{32, 16, {}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      picture.rgb.insert(picture.rgb.end(), {static_cast<uint8_t>(x < 16 ? 255 : 0), 0, static_cast<uint8_t>(x < 16 ? 0 : 255)});
    }
  }
  return picture;
}

TEST(DecodePicture, JpegIsTurnedUpright) {
  for (const bool bigEndian : {false, true}) {
    const Bytes jpeg = testing::MakeJpeg(RedBeside(), {95, false, false, 6, bigEndian});
    const auto header = DecodePictureHeader(jpeg);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->orientation, 6);
    const auto decoded = DecodePicture(jpeg);
    ASSERT_TRUE(decoded) << decoded.error().Message();
    // Turned a quarter clockwise: the left half (red) is now on top.
    const RgbPicture& picture = decoded->picture;
    ASSERT_EQ(picture.width, 16);
    ASSERT_EQ(picture.height, 32);
    EXPECT_GT(picture.Pixel(8, 4)[0], 200);
    EXPECT_GT(picture.Pixel(8, 28)[2], 200);
  }
}

TEST(DecodePicture, JpegInEveryShapeIsClose) {
  const RgbPicture source = testing::Detailed(48, 40);
  for (const testing::JpegShape shape : {testing::JpegShape{100, false, false}, testing::JpegShape{100, true, false},
                                        testing::JpegShape{100, false, true}}) {
    const auto decoded = DecodePicture(testing::MakeJpeg(source, shape));
    ASSERT_TRUE(decoded) << decoded.error().Message();
    ASSERT_EQ(decoded->picture.width, 48);
    ASSERT_EQ(decoded->picture.height, 40);
    double squares = 0;
    for (size_t i = 0; i < source.rgb.size(); ++i) {
      // A grey JPEG keeps the luma: compare with the red channel only where it is grey.
      const double expected = shape.grey ? decoded->picture.rgb[i - i % 3] : source.rgb[i];
      squares += (decoded->picture.rgb[i] - expected) * (decoded->picture.rgb[i] - expected);
    }
    EXPECT_LT(squares / static_cast<double>(source.rgb.size()), 4.0) << shape.progressive << shape.grey;
  }
}

// The fit's use of a picture: a region and the target it becomes.
FitUseOf UseOf(double regionWidth, double regionHeight, int targetWidth, int targetHeight) {
  return [=](int, int) { return FitUse{regionWidth, regionHeight, targetWidth, targetHeight}; };
}

TEST(DecodePicture, JpegShrinksAsFarAsTheFitAllows) {
  const Bytes jpeg = testing::MakeJpeg(testing::Detailed(400, 300), {90});
  // The smallest number of eighths that leaves the region 1.75 times the target both ways.
  const struct {
    FitUse use;
    int width, height;
  } cases[] = {
      {{400, 300, 25, 18}, 50, 38},     // 1/8 leaves 50 x 37.5 of 400 x 300, rounded up
      {{400, 300, 40, 30}, 100, 75},    // 2/8 leaves 100 x 75, 1.75 times 40 x 30 and more; 1/8 would not
      {{400, 300, 60, 40}, 150, 113},   // 3/8: the width decides
      {{100, 300, 40, 30}, 300, 225},   // 6/8: the region only 100 wide
      {{400, 300, 200, 150}, 350, 263},  // 7/8 leaves exactly 1.75 times the target
      {{400, 300, 229, 10}, 400, 300},  // 7/8 would leave 350 < 1.75 x 229
  };
  for (const auto& c : cases) {
    const auto decoded = DecodePicture(jpeg, UseOf(c.use.regionWidth, c.use.regionHeight, c.use.targetWidth,
                                                   c.use.targetHeight));
    ASSERT_TRUE(decoded) << decoded.error().Message();
    EXPECT_EQ(decoded->picture.width, c.width) << c.use.targetWidth;
    EXPECT_EQ(decoded->picture.height, c.height) << c.use.targetWidth;
  }
}

Bytes Cut(Bytes bytes, size_t keep) {
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Flipped(Bytes bytes, size_t at) {
  if (at < bytes.size()) bytes[at] ^= 0x5A;
  return bytes;
}

// The bytes with an end-of-image marker at `at`, inside the scan.
Bytes EndMarkerAt(Bytes bytes, size_t at) {
  bytes[at] = 0xFF;
  bytes[at + 1] = 0xD9;
  return bytes;
}

// The bytes of `file` through a pipe: what its reading gives, the length not known beforehand.
Result<LoadedPicture> ReadThroughAPipe(const char* name, const Bytes& file) {
  if (mkfifo(name, 0600) != 0) return Fail(name, "cannot be made");
  std::thread writer([&] {
    std::ofstream pipe(name, std::ios::binary);
    pipe.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  });
  auto read = ReadPicture(name);
  writer.join();
  return read;
}

// Damaged and hostile files: every one refused with a reason, none read as a picture, none
// allocating for the pixels its header declares.
TEST(DecodePicture, DamagedFilesAreRefused) {
  const Bytes png = testing::MakePng(PngShape{2, 8, false}, nullptr);
  const Bytes jpeg = testing::MakeJpeg(testing::Detailed(64, 64), {90});
  const Bytes gif = testing::MakeGif(), bmp = testing::MakeBmp(40, 24, false);
  const Bytes ppm = testing::MakePnm(false, false), tga = testing::MakeTga(false, false);
  const Bytes rle = testing::MakeTga(false, true);
  Bytes tgaHeader(18, 0);  // 65535 x 65535 pixels of 32 bits, and nothing else
  tgaHeader[2] = 2;
  tgaHeader[12] = tgaHeader[13] = tgaHeader[14] = tgaHeader[15] = 0xFF;
  tgaHeader[16] = 32;
  Bytes smallTga = tgaHeader;  // 2000 x 2000: within the limits, but no pixels follow
  smallTga[12] = smallTga[14] = 0xD0;
  smallTga[13] = smallTga[15] = 0x07;
  // A PNG's signature and header alone (its checksum not checked before the size is).
  const auto pngHeader = [](uint32_t width, uint32_t height) {
    Bytes header = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const uint32_t v : {width, height}) {
      for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
    }
    header.insert(header.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return header;
  };
  const struct {
    const char* name;
    Bytes file;
    const char* says;
  } cases[] = {
      {"Empty", {}, "empty file"},
      {"PngTooWide", pngHeader((1u << 24) + 1, 1), "16777217 x 1 pixels has a side longer than 16777216 pixels"},
      {"Text", Text("hello, world"), "not a picture that can be read"},
      {"RadianceHeader", Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 16\n\x02\x02\x00\x10\x01\x02\x03"),
       "not a picture that can be read"},
      {"PsdSignature", Text("8BPS\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x10\x00\x00\x00\x10"),
       "not a picture that can be read"},
      {"PngSignatureAlone", Cut(png, 8), "damaged"},
      {"PngHalf", Cut(png, png.size() / 2), "damaged"},
      {"PngWithoutEnd", Cut(png, png.size() - 12), ""},  // every row is there: it is read
      {"PngBadChecksum", Flipped(png, 29), "damaged"},
      {"JpegHalf", Cut(jpeg, jpeg.size() / 2), "damaged: the file ends early"},
      {"JpegHeaderAlone", Cut(jpeg, 200), "damaged"},
      {"JpegEndsInsideItsScan", EndMarkerAt(jpeg, jpeg.size() / 2), "damaged ("},
      {"GifHalf", Cut(gif, gif.size() / 2), "damaged"},
      {"GifHeaderAlone", Cut(gif, 13), "damaged"},
      {"GifWithoutAPicture", [&] {
         Bytes trailer = Cut(gif, 13 + 3 * 16);
         trailer.push_back(0x3B);
         return trailer;
       }(), "damaged: the GIF holds no picture"},
      {"BmpHalf", Cut(bmp, bmp.size() / 2), "damaged"},
      {"PpmHalf", Cut(ppm, ppm.size() / 2), "damaged: the file ends early"},
      {"PpmVast", Text("P6\n30000 30000\n255\n"), "30000 x 30000 pixels is larger than 400 megapixels"},
      {"PpmNoPixels", Text("P6\n0 0\n255\n"), "no pixels"},
      {"PpmEndsInItsHeader", Text("P6\n# a comment\n5 "), "damaged: the file ends inside its PNM header"},
      {"PpmCommentsPastTheLimit", Text("P6\n#" + std::string(1 << 20, 'c') + "\n5 3\n255\n"),
       "its PNM header, comments included, is longer than 1 MiB"},
      {"TgaHalf", Cut(tga, tga.size() / 2), "damaged: the file ends early"},
      {"TgaRunLengthHalf", Cut(rle, rle.size() - 10), "damaged"},
      {"TgaVastHeaderAlone", tgaHeader, "larger than 400 megapixels"},
      {"TgaHeaderAlone", smallTga, "damaged: the file ends early"},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodePicture(c.file);
    if (std::string(c.says).empty()) {
      EXPECT_TRUE(decoded) << c.name << ": " << decoded.error().Message();
      continue;
    }
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().reason.find(c.says), std::string::npos) << c.name << ": " << decoded.error().reason;
  }
}

// Pictures that the format lets be partly there: the part that arrived, with a warning.
TEST(DecodePicture, PartialPicturesComeWithAWarning) {
  const RgbPicture source = testing::Detailed(256, 192);
  const Bytes interlaced = testing::MakePng(PngShape{2, 8, true}, &source);
  const Bytes progressive = testing::MakeJpeg(source, {90, true});
  const struct {
    const char* name;
    Bytes file;
    const char* says;
  } cases[] = {
      {"InterlacedPng", Cut(interlaced, interlaced.size() * 3 / 4), "of the 7 of its interlacing"},
      {"ProgressiveJpeg", Cut(progressive, progressive.size() * 3 / 4), "complete scans of its progressive picture"},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodePicture(c.file);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().Message();
    EXPECT_NE(decoded->warning.find(c.says), std::string::npos) << c.name << ": " << decoded->warning;
    ASSERT_EQ(decoded->picture.width, 256);
    ASSERT_EQ(decoded->picture.height, 192);
    // Coarser, but the same picture: no black holes, no stale bytes.
    double squares = 0;
    for (size_t i = 0; i < source.rgb.size(); ++i) {
      squares += (decoded->picture.rgb[i] - source.rgb[i]) * (decoded->picture.rgb[i] - source.rgb[i]);
    }
    EXPECT_LT(squares / static_cast<double>(source.rgb.size()), 900.0) << c.name;
  }
  // Through a pipe, which cannot be read again, the same as from memory, wherever it is cut.
  testing::ScratchFolder folder;
  for (const size_t tenths : {size_t{3}, size_t{5}, size_t{7}, size_t{9}}) {
    const Bytes cut = Cut(progressive, progressive.size() * tenths / 10);
    const auto piped = ReadThroughAPipe(("cut" + std::to_string(tenths)).c_str(), cut);
    const auto held = DecodePicture(cut);
    ASSERT_TRUE(piped) << tenths << ": " << piped.error().Message();
    ASSERT_TRUE(held) << tenths << ": " << held.error().Message();
    EXPECT_EQ(piped->warning, held->warning);
    EXPECT_EQ(piped->picture.rgb, held->picture.rgb) << tenths;
  }
  // Cut inside the first pass or scan, nothing of the picture is whole: refused.
  EXPECT_FALSE(DecodePicture(Cut(interlaced, 80)));
  EXPECT_FALSE(DecodePicture(Cut(progressive, 400)));
}

// Small pictures leave some of the seven passes empty (all but the first in a 1 x 1); the
// picture ends with the last pass that has pixels.
TEST(DecodePicture, InterlacedPngsOfEverySmallSizeAreTheirPlainTwins) {
  for (int height = 1; height <= 9; ++height) {
    for (int width = 1; width <= 9; ++width) {
      const RgbPicture source = testing::Detailed(width, height);
      const auto plain = DecodePicture(testing::MakePng(PngShape{2, 8, false}, &source));
      const auto interlaced = DecodePicture(testing::MakePng(PngShape{2, 8, true}, &source));
      ASSERT_TRUE(plain) << width << " x " << height << ": " << plain.error().Message();
      ASSERT_TRUE(interlaced) << width << " x " << height << ": " << interlaced.error().Message();
      EXPECT_EQ(interlaced->warning, "") << width << " x " << height;
      EXPECT_EQ(interlaced->picture.rgb, plain->picture.rgb) << width << " x " << height;
      EXPECT_EQ(plain->picture.rgb, source.rgb) << width << " x " << height;
    }
  }
}

TEST(DecodePicture, TheFormatComesFromTheBytes) {
  // A TGA has no signature; a TGA whose first bytes look like nothing else is read as one.
  EXPECT_EQ(DecodePictureHeader(testing::MakeTga(false, false))->format, PictureFormat::Tga);
  EXPECT_EQ(DecodePictureHeader(testing::MakeGif())->format, PictureFormat::Gif);
  const auto header = DecodePictureHeader(testing::MakePng(PngShape{4, 16, true}));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->format, PictureFormat::Png);
  EXPECT_EQ(header->width, Width);
  EXPECT_EQ(header->bits, 16);
  EXPECT_TRUE(header->layered);
}

TEST(ReadPicture, RefusalsNameTheFile) {
  testing::ScratchFolder folder;
  testing::WriteFile("empty.png", {});
  testing::WriteFile("cut.jpg", Cut(testing::MakeJpeg(testing::Detailed(64, 64), {90}), 300));
  testing::WriteFile("named.jpg", testing::MakePng(PngShape{}));  // a PNG, whatever its name says
  std::filesystem::create_directory("folder.png");
  const struct {
    const char* file;
    const char* says;
  } cases[] = {{"empty.png", "empty file"},
               {"cut.jpg", "damaged"},
               {"missing.png", "No such file or directory"},
               {"folder.png", "a folder, not a picture"},
               {"/dev/zero", "not a picture that can be read"}};
  for (const auto& c : cases) {
    const auto read = ReadPicture(c.file);
    ASSERT_FALSE(read) << c.file;
    EXPECT_EQ(read.error().file, c.file);
    EXPECT_NE(read.error().reason.find(c.says), std::string::npos) << read.error().Message();
  }
  EXPECT_TRUE(ReadPicture("named.jpg"));
}

// Through a pipe the file's length is not known beforehand: a cut picture is still found out
// by the reading itself, and what is missing never comes from stale memory.
TEST(ReadPicture, ACutPictureThroughAPipeIsRefused) {
  testing::ScratchFolder folder;
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {{"ppm", Cut(testing::MakePnm(false, false), 30)},
               {"tga", Cut(testing::MakeTga(false, false), 40)},
               {"bmp", Cut(testing::MakeBmp(40, 24, false), 70)},
               {"gif", Cut(testing::MakeGif(), testing::MakeGif().size() - 6)}};
  for (const auto& c : cases) {
    const auto read = ReadThroughAPipe(c.name, c.file);
    ASSERT_FALSE(read) << c.name;
    EXPECT_NE(read.error().reason.find("damaged"), std::string::npos) << read.error().Message();
  }
}

// A JPEG whose header never ends (application segments, sent for ever) is given up after
// 64 MiB, and what it sent is not kept.
TEST(ReadPicture, AnEndlessJpegHeaderIsGivenUp) {
  testing::ScratchFolder folder;
  ASSERT_EQ(mkfifo("endless.jpg", 0600), 0);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // the reader stops first
  std::thread writer([] {
    std::ofstream pipe("endless.jpg", std::ios::binary);
    const Bytes start = {0xFF, 0xD8};
    pipe.write(reinterpret_cast<const char*>(start.data()), 2);
    Bytes segment = {0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0};
    segment.resize(2 + 0xFFFF, 0);
    for (int i = 0; i < 1100 && pipe; ++i) pipe.write(reinterpret_cast<const char*>(segment.data()), 2 + 0xFFFF);
  });
  const auto read = ReadPicture("endless.jpg");
  writer.join();
  std::signal(SIGPIPE, previous);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().reason.find("what comes before its first scan is longer than 64 MiB"), std::string::npos)
      << read.error().reason;
}

// A small file that declares many pixels, or many scans over them, is refused before the work,
// or as soon as the bytes read so far cannot hold what was decoded.
TEST(DecodePicture, PicturesCompressedBeyondAnyPhotographOrDrawingAreRefused) {
  const Bytes flat = testing::MakeFlatPng(4200, 4200, false);
  Bytes jpeg = testing::MakeJpeg(testing::Detailed(64, 64), {90, false, true});
  for (size_t at = 2; at + 8 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {  // the frame header: height, then width, 5000 each
      jpeg[at + 5] = jpeg[at + 7] = 0x13;
      jpeg[at + 6] = jpeg[at + 8] = 0x88;
      break;
    }
  }
  Bytes gif = testing::MakeGif();
  gif[6] = gif[8] = 0x88;  // a screen of 5000 x 5000
  gif[7] = gif[9] = 0x13;
  const struct {
    const char* name;
    Bytes file;
    const char* says;
  } cases[] = {
      {"FlatPng", flat, "4200 x 4200 pixels in a file of "},
      {"FlatPngInterlaced", testing::MakeFlatPng(4200, 4200, true), "4200 x 4200 pixels in a file of "},
      {"Jpeg", jpeg, "5000 x 5000 pixels in a file of "},
      {"Gif", gif, "5000 x 5000 pixels in a file of "},
      {"JpegOfManyScans", testing::MakeManyScanJpeg(4096, 74), "its 65 scans visit 17039360 blocks in "},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodePicture(c.file);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().reason.find(c.says), std::string::npos) << c.name << ": " << decoded.error().reason;
  }
  EXPECT_NE(DecodePicture(flat).error().reason.find("compressed beyond any photograph or drawing"), std::string::npos);

  testing::ScratchFolder folder;
  const auto piped = ReadThroughAPipe("flat", flat);
  ASSERT_FALSE(piped);
  EXPECT_NE(piped.error().reason.find("pixels from the first "), std::string::npos) << piped.error().reason;
  // With a byte for every 32 pixels, the same picture is read.
  const auto padded = DecodePicture(testing::MakeFlatPng(4200, 4200, false, 4200 * 4200 / PixelsPerByte));
  ASSERT_TRUE(padded) << padded.error().Message();
  EXPECT_EQ(padded->picture.width, 4200);
}

TEST(DecodeMemory, FollowsWhatEachFormatHolds) {
  PictureHeader png{PictureFormat::Png, 20000, 20000, 1, false, 1, 8};
  EXPECT_LT(DecodeMemory(png, {}), int64_t{4} << 20);  // row by row
  png.layered = true;
  EXPECT_GE(DecodeMemory(png, {}), int64_t{4} * 20000 * 20000);  // held whole
  PictureHeader jpeg{PictureFormat::Jpeg, 4000, 3000, 6, false, 3, 8};
  const int64_t turnedWhole = DecodeMemory(jpeg, {});
  EXPECT_GE(turnedWhole, int64_t{2} * 3 * 4000 * 3000);
  EXPECT_LT(DecodeMemory(jpeg, UseOf(4000, 2800, 80, 192)), turnedWhole / 8);  // shrunk to 1/8 first
  EXPECT_EQ(JpegScale(jpeg, UseOf(4000, 2800, 80, 192)), 1);
  EXPECT_GE(DecodeMemory(PictureHeader{PictureFormat::Gif, 1000, 1000}, {}), int64_t{9} * 1000 * 1000);
}

// Every file of a folder through the decoder and a fit: the seeds of the fuzzer (valid, so
// they must be read) and what the fuzzer found (damaged, so each must be refused or read, and
// never fault).
void DecodeEachOf(const std::filesystem::path& folder, bool mustBeRead) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    const Bytes file = testing::ReadFile(entry.path());
    // What the budget reads of it first: its header and what its decode would hold.
    if (const auto header = DecodePictureHeader(file)) {
      EXPECT_GT(DecodeMemory(*header, {}), 0) << entry.path();
    }
    const auto decoded = DecodePicture(file);
    if (mustBeRead) {
      EXPECT_TRUE(decoded) << entry.path() << ": " << decoded.error().Message();
    }
    if (decoded) {
      EXPECT_EQ(decoded->picture.rgb.size(),
                3 * static_cast<size_t>(decoded->picture.width) * static_cast<size_t>(decoded->picture.height));
    }
  }
  EXPECT_GT(files, 0u) << folder;
}

TEST(DecodePicture, EverySeedIsRead) { DecodeEachOf(PICTURES_SOURCE_DIR "/../fuzz/corpus/pictures", true); }

TEST(DecodePicture, WhatTheFuzzerFoundIsHandled) { DecodeEachOf(PICTURES_SOURCE_DIR "/tests/damaged", false); }

}  // namespace
}  // namespace gtia
