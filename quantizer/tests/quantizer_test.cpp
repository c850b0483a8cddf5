/*
 * Checks the quantizer's two output files, console text and exit status. A test writes its picture
 * under a relative name in a scratch folder, Quantize runs the conversion in-process with the
 * console captured, and the outputs are read back from disk. Expected recomputes both files with a
 * simple loop, against which the block-wise conversion is compared. The failure tests rest on the
 * order in which the conversion opens, prints and writes: what exists after a stop shows how far
 * it got. The last test runs the built program instead.
 */
#include "quantizer/quantizer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "tests/support/capturing_options.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::Bytes;
using testing::Exists;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

struct QuantizerRun {
  int status;
  std::string console;
};

// The result is declared before the program, so the string handed to CapturingOptions outlives the
// program that was given it.
QuantizerRun Quantize(const std::string& path) {
  QuantizerRun run{0, {}};
  Program program(testing::CapturingOptions("TALVENOR", 80, run.console));
  run.status = RunQuantizer(program, path);
  return run;
}

// What the two outputs must hold, worked out pixel by pixel with the plain search.
struct Outputs {
  Bytes indexed, preview;
};

// Bytes past the end of the source read as zero. The preview starts as a copy of the source, so
// header, padding and trailer carry over, and it grows only as far as a pixel needs: a picture cut
// short gets no padding after its top row.
Outputs Expected(const Bytes& source, const Palette& palette) {
  auto byteAt = [&](size_t at) -> uint8_t { return at < source.size() ? source[at] : 0; };
  const int16_t width = static_cast<int16_t>(byteAt(18) | byteAt(19) << 8);
  const int16_t height = static_cast<int16_t>(byteAt(22) | byteAt(23) << 8);
  // Rows are padded to a multiple of 4 bytes: width 5 has 15 pixel bytes and a stride of 4 * (18 /
  // 4) = 16.
  const size_t stride = static_cast<size_t>(4 * ((3 * width + 3) / 4));
  Outputs out{{byteAt(18), byteAt(19), byteAt(22), byteAt(23)}, source};
  for (int y = 0; y < height; ++y) {
    // The bottom row is stored first, so y = 0, the top row, has the highest offset. Going through
    // y upwards gives the indices top row first.
    const size_t row = 54 + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const size_t at = row + 3 * static_cast<size_t>(x);
      const Colour colour{byteAt(at), byteAt(at + 1), byteAt(at + 2)};
      const int index = NearestPaletteEntry(palette, colour);
      out.indexed.push_back(static_cast<uint8_t>(index));
      if (out.preview.size() < at + 3) out.preview.resize(at + 3, 0);
      const Colour& entry = palette.entries[static_cast<size_t>(index)];
      out.preview[at] = static_cast<uint8_t>(entry.blue);
      out.preview[at + 1] = static_cast<uint8_t>(entry.green);
      out.preview[at + 2] = static_cast<uint8_t>(entry.red);
    }
  }
  return out;
}

// The seed fixes the sequence, since mt19937 is fully specified by the standard, and the braces
// draw a pixel's three values in a set order. A failing picture can therefore be made again from
// its three arguments.
Bytes NoisePicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  return testing::MakeBmp24(width, height, [&](int, int) {
    return Colour{static_cast<int16_t>(random() % 256), static_cast<int16_t>(random() % 256),
                  static_cast<int16_t>(random() % 256)};
  });
}

class QuantizerTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the folder and the palette exist before the chart is
  // written from that palette.
  void SetUp() override { WriteFile("colors3.bmp", testing::MakeChart(palette_)); }
  ScratchFolder folder_;
  Palette palette_ = testing::SpreadPalette();
};

TEST_F(QuantizerTest, TwoByTwoWritesTopRowFirst) {
  // Exact palette colours, so the indices are known: top row 3 and 77, bottom row 120 and 0.
  const int indexAt[2][2] = {{3, 77}, {120, 0}};
  WriteFile("pic.bmp", testing::MakeBmp24(2, 2, [&](int x, int y) { return palette_.entries[static_cast<size_t>(indexAt[y][x])]; }));
  const QuantizerRun run = Quantize("pic.bmp");
  EXPECT_EQ(run.status, 0);
  // The label ends in two spaces and the number brings one before and one after it, hence three
  // spaces and then one.
  EXPECT_EQ(run.console, "width:   2 \r\nheight:  2 \r\n");
  // The first four bytes are the little-endian width and height, then one index per pixel.
  EXPECT_EQ(ReadFile("bc128.bin"), (Bytes{2, 0, 2, 0, 3, 77, 120, 0}));
  EXPECT_EQ(ReadFile("bc128.bmp"), ReadFile("pic.bmp"));  // exact colours: an unchanged copy
}

struct PictureCase {
  const char* name;
  int width, height;
  long truncateTo;  // < 0: whole file
  size_t trailer;   // bytes appended after the pixel data
};

class QuantizerPictures : public QuantizerTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(QuantizerPictures, MatchThePixelByPixelModel) {
  const PictureCase& c = GetParam();
  // Width and height make up the seed, so pictures of different sizes in the table get different
  // noise.
  Bytes source = NoisePicture(c.width, c.height, static_cast<unsigned>(c.width * 1000 + c.height));
  for (size_t i = 0; i < c.trailer; ++i) source.push_back(static_cast<uint8_t>(0xA0 + i));
  if (c.truncateTo >= 0) source.resize(static_cast<size_t>(c.truncateTo));
  WriteFile("pic.bmp", source);
  const QuantizerRun run = Quantize("pic.bmp");
  ASSERT_EQ(run.status, 0) << run.console;
  const Outputs expected = Expected(source, palette_);
  EXPECT_EQ(ReadFile("bc128.bin"), expected.indexed);
  EXPECT_EQ(ReadFile("bc128.bmp"), expected.preview);
}

// TruncatedInPixels keeps 131 bytes. With a stride of 20 the 77 pixel bytes are three full rows
// and 17 bytes of the fourth from the bottom, so that row's last pixel lacks its red byte and the
// two top rows are missing; all of that reads as zero. WidthZero and HeightZero have no pixels to
// convert, so after the 55 header bytes the rest of the preview comes from the copy of the tail.
INSTANTIATE_TEST_SUITE_P(
    Table, QuantizerPictures,
    ::testing::Values(PictureCase{"FourByOne", 4, 1, -1, 0}, PictureCase{"OddWidth", 5, 3, -1, 0},
                      PictureCase{"OneWide", 1, 4, -1, 0}, PictureCase{"Sample", 80, 192, -1, 0},
                      PictureCase{"PaddingAndTrailer", 7, 5, -1, 9},
                      PictureCase{"TruncatedInPixels", 6, 6, 54 + 24 * 3 + 5, 0},
                      PictureCase{"HeaderOnly", 3, 3, 54, 0}, PictureCase{"WidthZero", 0, 5, -1, 3},
                      PictureCase{"HeightZero", 6, 0, -1, 4}, PictureCase{"Wide", 3000, 2, -1, 0}),
    [](const ::testing::TestParamInfo<PictureCase>& picture) { return std::string(picture.param.name); });

TEST_F(QuantizerTest, ReplacesExistingOutputs) {
  // Both old files are longer than the new ones, which take 6 and 62 bytes, so any bytes left over
  // from them would show.
  WriteFile("bc128.bin", Bytes(5000, 1));
  WriteFile("bc128.bmp", Bytes(5000, 2));
  const Bytes source = NoisePicture(2, 1, 1);
  WriteFile("pic.bmp", source);
  ASSERT_EQ(Quantize("pic.bmp").status, 0);
  EXPECT_EQ(ReadFile("bc128.bin"), Expected(source, palette_).indexed);
  EXPECT_EQ(ReadFile("bc128.bmp"), Expected(source, palette_).preview);
}

// The source starts with bytes 1 and 2, not BM. The signature is checked after the 55-byte copy
// but before the size lines and the index header, so neither of those may appear.
TEST_F(QuantizerTest, NotABitmapEndsAfterCopyingTheHeaderBytes) {
  Bytes source(100);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
  WriteFile("pic.bmp", source);
  const QuantizerRun run = Quantize("pic.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "infile is not a 'BM'\r\n");
  EXPECT_EQ(ReadFile("bc128.bmp"), Bytes(source.begin(), source.begin() + 55));
  EXPECT_TRUE(ReadFile("bc128.bin").empty());
}

// Stores the low bytes of the value, least significant first. The cast to unsigned makes the shift
// plain for negative values: -2 in 4 bytes becomes FE FF FF FF.
void PutField(Bytes& bytes, size_t at, int32_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

struct RefusalCase {
  const char* name;
  size_t offset, size;
  int32_t value;
  const char* says;
};

class QuantizerRefusals : public QuantizerTest, public ::testing::WithParamInterface<RefusalCase> {};

// The size lines are printed before the header check and the index file's width and height are
// written after it. A refusal therefore follows the size lines on a line of its own, the index
// file stays empty, and the preview holds the 55 bytes with the altered field in them.
TEST_P(QuantizerRefusals, NameTheFileAndTheValueAndLeaveOnlyTheHeaderCopy) {
  const RefusalCase& c = GetParam();
  Bytes source = NoisePicture(4, 2, 3);
  PutField(source, c.offset, c.value, c.size);
  WriteFile("pic.bmp", source);
  const QuantizerRun run = Quantize("pic.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.console.starts_with("width: ")) << run.console;
  EXPECT_NE(run.console.find("\r\npic.bmp: "), std::string::npos) << run.console;
  EXPECT_NE(run.console.find(c.says), std::string::npos) << run.console;
  EXPECT_EQ(ReadFile("bc128.bmp"), Bytes(source.begin(), source.begin() + 55));
  EXPECT_TRUE(ReadFile("bc128.bin").empty());
}

// The two widths probe different limits. At 10922 the padded row needs 3 * 10922 + 3 = 32769, just
// past a signed 16-bit value. 65540 has 4 in its low 16 bits, so a check of those alone would let
// it through; the header check reads all 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, QuantizerRefusals,
    ::testing::Values(RefusalCase{"TopDown", 22, 4, -2, "height -2 is a top-down picture"},
                      RefusalCase{"NegativeWidth", 18, 4, -4, "width -4 is not supported"},
                      RefusalCase{"TooWide", 18, 4, 10922, "width 10922 is not supported"},
                      RefusalCase{"WideThrough32Bits", 18, 4, 65540, "width 65540 is not supported"},
                      RefusalCase{"TooTall", 22, 4, 32768, "height 32768 is not supported"},
                      RefusalCase{"ThirtyTwoBits", 28, 2, 32, "32 bits per pixel is not supported"},
                      RefusalCase{"Compressed", 30, 4, 3, "compression 3 is not supported"},
                      RefusalCase{"LongHeader", 10, 4, 138, "pixel data at offset 138 is not supported"}),
    [](const ::testing::TestParamInfo<RefusalCase>& refusal) { return std::string(refusal.param.name); });

TEST_F(QuantizerTest, AcceptsTheWidestAndZeroFields) {
  Bytes source = NoisePicture(4, 1, 5);
  PutField(source, 28, 0, 2);  // bits per pixel 0 and pixel offset 0 are taken as 24 at 54
  PutField(source, 10, 0, 4);
  WriteFile("pic.bmp", source);
  EXPECT_EQ(Quantize("pic.bmp").status, 0);
}

// Uses no fixture, so the folder has no chart. The picture is missing too, yet the chart is what
// gets reported, because it is read before any other file is opened. The failed open must not
// create the file either.
TEST(QuantizerInputs, MissingChartIsReportedBeforeAnythingIsTouched) {
  ScratchFolder folder;
  const QuantizerRun run = Quantize("pic.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "colors3.bmp: no such file\r\n");
  EXPECT_FALSE(Exists("colors3.bmp"));
  EXPECT_FALSE(Exists("pic.bmp"));
  EXPECT_FALSE(Exists("bc128.bin"));
  EXPECT_FALSE(Exists("bc128.bmp"));
}

// The source is opened before either output is replaced, so an index file from an earlier run has
// to survive a mistyped name.
TEST_F(QuantizerTest, MissingSourceIsNamedAndNothingIsCreated) {
  WriteFile("bc128.bin", {1, 2, 3});
  const QuantizerRun run = Quantize("Missing.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "Missing.bmp: no such file\r\n");
  EXPECT_FALSE(Exists("Missing.bmp"));
  EXPECT_FALSE(Exists("bc128.bmp"));
  EXPECT_EQ(ReadFile("bc128.bin"), (Bytes{1, 2, 3}));
}

TEST_F(QuantizerTest, ShortAndEmptyChartsAreReadAsZeros) {
  WriteFile("colors3.bmp", {});
  const Bytes source = NoisePicture(3, 2, 9);
  WriteFile("pic.bmp", source);
  ASSERT_EQ(Quantize("pic.bmp").status, 0);
  const Bytes indexed = ReadFile("bc128.bin");
  // With all entries equal every search is a tie, and the lowest index wins.
  EXPECT_EQ(indexed, (Bytes{3, 0, 2, 0, 0, 0, 0, 0, 0, 0}));  // all black: every pixel index 0
}

// Only the start of the report is compared, which leaves the address after it free to change. The
// fixture's chart is present, so the source is the first open to fail and no output exists yet.
TEST_F(QuantizerTest, EmptyPathAndMissingFolderAreFatalErrors) {
  QuantizerRun run = Quantize("");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.console.starts_with("\r\nBad file name or number in module TALVENOR at address ")) << run.console;
  run = Quantize("nowhere/pic.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.console.starts_with("\r\nPath not found in module TALVENOR")) << run.console;
  EXPECT_FALSE(Exists("bc128.bin"));
  EXPECT_FALSE(Exists("bc128.bmp"));
}

TEST_F(QuantizerTest, AnOutputGivenAsThePictureIsNotDeletedUnderAnyOfItsNames) {
  const Bytes source = NoisePicture(2, 2, 8);
  WriteFile("bc128.bmp", source);
  // Three spellings of one file, differing in folder prefix and letter case. The source is already
  // open when the preview is to be replaced, so each spelling must be recognised as the open file.
  // The content check also makes sure the next round starts from the same picture.
  for (const char* name : {"bc128.bmp", "./bc128.bmp", "BC128.BMP"}) {
    const QuantizerRun run = Quantize(name);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_TRUE(run.console.starts_with("\r\nFile already open in module TALVENOR")) << name << ": " << run.console;
    EXPECT_EQ(ReadFile("bc128.bmp"), source) << name;
  }
}

// On POSIX, deleting a file needs write permission on its folder, not on the file, so a bare
// unlink would succeed here. The test requires the file's own read-only mode to be respected and
// its content kept.
TEST_F(QuantizerTest, ReadOnlyOutputThatMustBeDeletedIsAnAccessError) {
  WriteFile("pic.bmp", NoisePicture(2, 2, 4));
  WriteFile("bc128.bmp", {1, 2, 3});
  ::chmod("bc128.bmp", 0444);
  const QuantizerRun run = Quantize("pic.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.console.starts_with("\r\nPath/File access error in module TALVENOR")) << run.console;
  EXPECT_EQ(ReadFile("bc128.bmp"), (Bytes{1, 2, 3}));
}

// An output that refuses every write (a device, as a full disk or a quota would): the run stops
// at the first write to it, before anything later is printed, whatever the free space says.
TEST_F(QuantizerTest, AnOutputThatRefusesWritesStopsTheRunAtItsFirstWrite) {
  WriteFile("pic.bmp", NoisePicture(80, 192, 6));
  // The device /dev/full fails each write with a no-space error. The preview gets its first write
  // before anything is printed; the index file gets its first after the size lines and the header
  // check, when the preview already holds its 55 bytes.
  const struct {
    const char* refusing;
    const char* console;      // what comes before the report
    const char* other;        // the other output
    size_t otherLength;
  } cases[] = {{"bc128.bmp", "", "bc128.bin", 0},  // the header copy is its first write
               {"bc128.bin", "width:   80 \r\nheight:  192 \r\n", "bc128.bmp", 55}};
  for (const auto& c : cases) {
    // The first round leaves a link to the device under this name. Removing it deletes the link
    // and not its target, and create_symlink would fail on a name that exists.
    std::filesystem::remove("bc128.bmp");
    std::filesystem::remove("bc128.bin");
    std::filesystem::create_symlink("/dev/full", c.refusing);
    const QuantizerRun run = Quantize("pic.bmp");
    EXPECT_EQ(run.status, 1) << c.refusing;
    EXPECT_TRUE(run.console.starts_with(std::string(c.console) + "\r\nDisk full in module TALVENOR at address "))
        << c.refusing << ": " << run.console;
    EXPECT_EQ(ReadFile(c.other).size(), c.otherLength) << c.refusing;
  }
}

// The program itself, as a user runs it: the argument tail, the exit status, a size limit.
TEST_F(QuantizerTest, ProgramStopsAtTheWriteThatASizeLimitRefuses) {
  WriteFile("pic.bmp", NoisePicture(80, 192, 6));  // 46134 bytes, the top row from offset 45894
  const std::string talvenor = testing::BuiltProgram("talvenor").string();
  auto output = [] {
    const Bytes out = ReadFile("out.txt");
    return std::string(out.begin(), out.end());
  };
  // Limits in KiB; the console goes through a pipe, which no size limit touches.
  auto limited = [&](int kib) {
    // The limit is set in the subshell, so cat can still write out.txt. With exec the program's
    // own status ends the subshell, and pipefail keeps the success of cat from hiding it.
    return testing::RunCommand("bash -c 'set -o pipefail; (ulimit -f " + std::to_string(kib) + "; exec " + talvenor +
                               " pic.bmp) 2>&1 | cat > out.txt'");
  };
  // 45 KiB: the top row's first 62 pixels fit; the 63rd pixel's index is written, its colour not.
  EXPECT_EQ(limited(45), 1);
  EXPECT_TRUE(output().starts_with("width:   80 \r\nheight:  192 \r\n\r\nDisk full in module TALVENOR at address "))
      << output();
  // The limit is 46080 bytes, 186 past the start of the top row, which is 62 pixels of 3 bytes.
  // Since an index is written before its colour, the index file is one pixel ahead: 4 header bytes
  // and 63 indices.
  EXPECT_EQ(ReadFile("bc128.bin").size(), 4u + 63);
  EXPECT_EQ(ReadFile("bc128.bmp").size(), 45u * 1024);
  // Nothing can be written: the header copy fails before the picture is even looked at.
  EXPECT_EQ(limited(0), 1);
  // By default a write past the limit ends a process through SIGXFSZ, so getting this report and
  // status 1 also shows that the signal does not kill the program.
  EXPECT_TRUE(output().starts_with("\r\nDisk full in module TALVENOR at address ")) << output();
  // Without a limit the same picture converts, over the partial outputs of the runs before.
  EXPECT_EQ(testing::RunCommand(talvenor + " pic.bmp > out.txt"), 0);
  EXPECT_EQ(testing::RunCommand(talvenor + " nothing.bmp > out.txt"), 1);
}

}  // namespace
}  // namespace gtia
