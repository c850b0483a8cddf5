#include "formats/display_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::Bytes;

// A change table of 767 + height bytes with `records` (line, slot, register, colour byte) set;
// every other line gets fill records for register 0.
struct Record {
  int line, slot, registerNumber, colourByte;
};
Bytes MakeChangeTable(int height, const std::vector<Record>& records, uint8_t register0Colour) {
  if (height < 2) return {};
  Bytes bytes(static_cast<size_t>(767 + height), 0);
  for (int line = 1; line < height; ++line) {
    for (int slot = 0; slot < 2; ++slot) bytes[static_cast<size_t>(slot * 512 + 256 + line - 1)] = register0Colour;
  }
  for (const Record& r : records) {
    bytes[static_cast<size_t>(r.slot * 512 + r.line - 1)] = static_cast<uint8_t>(r.registerNumber);
    bytes[static_cast<size_t>(r.slot * 512 + 256 + r.line - 1)] = static_cast<uint8_t>(r.colourByte);
  }
  return bytes;
}

struct DecodeCase {
  const char* name;
  int width, height;
  Bytes packed;
  std::vector<Record> records;
  Bytes expected;  // colour bytes, row by row
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Initial registers: register r holds colour byte 10 * (r + 1) (register 0: 10, ... register 8: 90).
constexpr std::array<uint8_t, 9> Initial = {10, 20, 30, 40, 50, 60, 70, 80, 90};

TEST_P(DecodeTest, ReplaysRegistersLineByLine) {
  const DecodeCase& c = GetParam();
  testing::ScratchFolder folder;
  testing::WriteFile("sliced.bin", c.packed);
  testing::WriteFile("sliced.pal", Bytes(Initial.begin(), Initial.end()));
  testing::WriteFile("sliced.dli", MakeChangeTable(c.height, c.records, Initial[0]));
  const auto files = ReadDisplayFiles(folder.Path());
  ASSERT_TRUE(files) << files.error().Message();
  EXPECT_EQ(files->width, c.width);
  EXPECT_EQ(files->height, c.height);
  const DecodedPicture picture = DecodeDisplayFiles(*files);
  EXPECT_EQ(picture.width, c.width);
  EXPECT_EQ(picture.height, c.height);
  EXPECT_EQ(picture.colourBytes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        // The left pixel is in the high four bits.
        DecodeCase{"OneLineNoChangeTable", 4, 1, {0x01, 0x82}, {}, {10, 20, 90, 30}},
        // Line 1's record changes register 1 before line 1 is shown; line 0 keeps the old colour.
        DecodeCase{"ChangeTakesEffectOnItsLine", 2, 2, {0x11, 0x11}, {{1, 0, 1, 200}}, {20, 20, 200, 200}},
        // A change lasts for every later line until another change of the same register.
        DecodeCase{"ChangeLasts", 2, 4, {0x22, 0x22, 0x22, 0x22}, {{2, 1, 2, 100}, {3, 0, 2, 110}},
                   {30, 30, 30, 30, 100, 100, 110, 110}},
        // Slot 0 is applied first, then slot 1: the same register in both ends in slot 1's colour.
        DecodeCase{"SlotOneAfterSlotZero", 2, 2, {0x30, 0x30}, {{1, 0, 3, 150}, {1, 1, 3, 160}},
                   {40, 10, 160, 10}},
        // Two registers in one line; the fill record of register 0 (slot 1 elsewhere) changes nothing.
        DecodeCase{"TwoChangesInOneLine", 4, 2, {0x45, 0x00, 0x45, 0x00}, {{1, 0, 4, 2}, {1, 1, 5, 4}},
                   {50, 60, 10, 10, 2, 4, 10, 10}},
        // The registers ignore bit 0 of a colour byte.
        DecodeCase{"OddColourByteShowsEven", 2, 2, {0x66, 0x66}, {{1, 0, 6, 255}}, {70, 70, 254, 254}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

TEST(DecodeTest, TallestAndWidestPicture) {
  testing::ScratchFolder folder;
  Bytes packed(96 * 257);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = 0x78;
  testing::WriteFile("sliced.bin", packed);
  testing::WriteFile("sliced.pal", Bytes(Initial.begin(), Initial.end()));
  // The last line's records sit at the last index of each table: 255.
  testing::WriteFile("sliced.dli", MakeChangeTable(257, {{256, 0, 7, 222}, {256, 1, 8, 224}}, Initial[0]));
  const auto files = ReadDisplayFiles(folder.Path());
  ASSERT_TRUE(files) << files.error().Message();
  const DecodedPicture picture = DecodeDisplayFiles(*files);
  ASSERT_EQ(picture.width, 192);
  ASSERT_EQ(picture.height, 257);
  EXPECT_EQ(picture.colourBytes[255 * 192], 80);
  EXPECT_EQ(picture.colourBytes[256 * 192], 222);
  EXPECT_EQ(picture.colourBytes[256 * 192 + 191], 224);
}

// A record of register 8 on any line from 1 on stripes the border; a table entry beyond the last
// line is no record.
TEST(BorderStaysFixed, OnlyARecordOfRegister8MovesIt) {
  struct Case {
    const char* name;
    int height;
    std::vector<Record> records;
    bool fixed;
  };
  const Case cases[] = {
      {"one line", 1, {}, true},
      {"fill records and other registers", 4, {{1, 0, 7, 100}, {3, 1, 1, 40}}, true},
      {"slot 0 of line 1", 3, {{1, 0, 8, 100}}, false},
      {"slot 1 of the last line", 257, {{256, 1, 8, 90}}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto files = MakeDisplayFiles(Bytes(static_cast<size_t>(test.height), 0x00), Bytes(Initial.begin(), Initial.end()),
                                  MakeChangeTable(test.height, test.records, Initial[0]));
    ASSERT_TRUE(files) << files.error().Message();
    EXPECT_EQ(BorderStaysFixed(*files), test.fixed);
  }
  // The unwritten entries past the last line are no record, whatever they hold.
  DisplayFiles files = NewDisplayFiles(2, 2);
  files.changes[ChangeRecordOffsets(0, 2).registerOffset] = BorderRegister;
  EXPECT_TRUE(BorderStaysFixed(files));
}

struct RefusalCase {
  const char* name;
  Bytes packed, initial, changes;
  const char* fileNamed;     // the file the message names
  const char* messagePart;  // and something it says about it
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesTheFileAndTheFault) {
  const RefusalCase& c = GetParam();
  testing::ScratchFolder folder;
  testing::WriteFile("sliced.bin", c.packed);
  testing::WriteFile("sliced.pal", c.initial);
  testing::WriteFile("sliced.dli", c.changes);
  const auto files = ReadDisplayFiles(folder.Path());
  ASSERT_FALSE(files);
  const std::string error = files.error().Message();
  EXPECT_NE(error.find((folder.Path() / c.fileNamed).string()), std::string::npos) << error;
  EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
}

const Bytes Nine(9, 2);
Bytes Zeros(size_t n) { return Bytes(n, 0); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"ShortInitialRegisters", {0}, Bytes(8, 2), {}, "sliced.pal", "8 bytes"},
        RefusalCase{"EmptyEverything", {}, {}, {}, "sliced.pal", "0 bytes"},
        RefusalCase{"ChangeTableOfOneLine", Zeros(2), Nine, Zeros(768), "sliced.dli", "768 bytes"},
        RefusalCase{"ChangeTableTooLong", Zeros(258), Nine, Zeros(1025), "sliced.dli", "1025 bytes"},
        RefusalCase{"PackedNotWholeLines", Zeros(5), Nine, Zeros(769), "sliced.bin", "5 bytes"},
        RefusalCase{"NoPixels", {}, Nine, {}, "sliced.bin", "0 bytes"},
        RefusalCase{"LineTooWide", Zeros(97), Nine, {}, "sliced.bin", "at most 96"},
        RefusalCase{"PixelRegisterAboveEight", {0x09}, Nine, {}, "sliced.bin", "register 9 at line 0 column 1"},
        RefusalCase{"RecordRegisterAboveEight", Zeros(2), Nine,
                    [] {
                      Bytes b = Zeros(769);
                      b[512] = 12;
                      return b;
                    }(),
                    "sliced.dli", "register 12 at offset 512 (line 1, slot 1)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST(RefusalTest, MissingFileIsNamed) {
  testing::ScratchFolder folder;
  testing::WriteFile("sliced.bin", Zeros(2));
  testing::WriteFile("sliced.pal", Nine);
  const auto files = ReadDisplayFiles(folder.Path());
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().Message(), (folder.Path() / "sliced.dli").string() + ": missing");
}

TEST(DecodeTest, InconsistentFilesDecodeWithoutFault) {
  // Made by hand, not read: sizes that disagree and registers out of range stay in bounds.
  DisplayFiles files;
  files.width = 8;
  files.height = 3;
  files.packed = {0xFF, 0x9A};
  files.changes = {200, 1, 2};
  EXPECT_FALSE(CheckDisplayFiles(files));
  const DecodedPicture picture = DecodeDisplayFiles(files);
  EXPECT_EQ(picture.colourBytes.size(), 24u);
}

}  // namespace
}  // namespace gtia
