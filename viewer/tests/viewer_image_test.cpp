// The viewer's memory as ANTIC and the program find it, from the .xex and from the cartridge.
#include "viewer/viewer_image.h"

#include <gtest/gtest.h>

#include "viewer/tests/fixtures.h"
#include "viewer/viewer_bytes.h"

namespace gtia::testing {
namespace {

// One picture size and the display list it must produce. blankLines counts the blank scan lines
// above the picture. memoryScanLines holds the picture lines whose instruction reloads ANTIC's
// memory address.
struct LayoutCase {
  const char* name;
  int width, height;
  int blankLines;
  // ANTIC's memory scan counter cannot carry across a 4 KiB boundary, so a new address is needed
  // after each block of whole lines: 4096 / 40 gives 102 lines, 4096 / 48 gives 85.
  std::vector<int> memoryScanLines;
};
// GoogleTest finds this by its name and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class ViewerLayout : public ::testing::TestWithParam<LayoutCase> {};

// The display list, walked as ANTIC walks it, shows every packed line centred in the playfield,
// padded with the border's register, and starts the line loop on the line above the picture.
TEST_P(ViewerLayout, AnticShowsEveryLineFromBothFiles) {
  const LayoutCase& c = GetParam();
  const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 7);
  const bool wide = c.width > 80;
  const int lineBytes = wide ? 48 : 40;
  // Both builds put the display list, the change table and the header at the same addresses; only
  // the screen moves, and with it the addresses inside the list.
  for (const uint16_t screen : {XexScreenStart, CartridgeScreenStart}) {
    SCOPED_TRACE(screen);
    const auto image = BuildViewerImage(files, screen);
    ASSERT_TRUE(image) << image.error().Message();
    Memory memory{};
    Load(memory, *image);
    const AnticView view = WalkDisplayList(memory, viewer_bytes::DisplayList, lineBytes);
    EXPECT_EQ(view.blankLines, c.blankLines);
    // A single line has no later line whose registers must change, so its last blank instruction
    // carries no interrupt bit.
    EXPECT_EQ(view.interruptCount, c.height >= 2 ? 1 : 0);
    if (c.height >= 2) {
      EXPECT_EQ(view.interruptAfterBlankLines, c.blankLines);
    }
    EXPECT_EQ(view.memoryScanLines, c.memoryScanLines);
    EXPECT_EQ(view.lineAddresses.front(), screen);
    // The longest list here is that of 239 normal lines: 1 blank instruction, 239 mode bytes, 3
    // addresses of 2 bytes and a 3-byte jump make 249.
    EXPECT_LE(view.listBytes, 256u);
    ASSERT_EQ(view.lines.size(), static_cast<size_t>(c.height));
    const size_t pictureBytes = static_cast<size_t>(c.width / 2);
    // The division rounds down, so an odd remainder goes to the right: 82 pixels are 41 bytes,
    // which leaves 3 bytes of border on the left and 4 on the right.
    const size_t pad = (static_cast<size_t>(lineBytes) - pictureBytes) / 2;
    for (size_t y = 0; y < view.lines.size(); ++y) {
      std::vector<uint8_t> expected(static_cast<size_t>(lineBytes), 0x88);
      std::copy_n(files.packed.begin() + static_cast<ptrdiff_t>(y * pictureBytes), pictureBytes,
                  expected.begin() + static_cast<ptrdiff_t>(pad));
      ASSERT_EQ(view.lines[y], expected) << "line " << y;
    }
    // The header is the line count, the playfield's DMA value and then the nine starting
    // registers, in that order.
    EXPECT_EQ(memory[viewer_bytes::PictureHeader], c.height);
    EXPECT_EQ(memory[viewer_bytes::PictureHeader + 1], wide ? 0x23 : 0x22);
    EXPECT_TRUE(std::equal(files.initial.begin(), files.initial.end(), &memory[viewer_bytes::PictureHeader + 2]));
    EXPECT_TRUE(std::equal(files.changes.begin(), files.changes.end(), &memory[viewer_bytes::ChangeTable]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ViewerLayout,
    ::testing::Values(LayoutCase{"FullWidth192Lines", 80, 192, 24, {0, 102}},
                      LayoutCase{"TallestNormal", 80, 239, 1, {0, 102, 204}},
                      LayoutCase{"TallestWide", 96, 239, 1, {0, 85, 170}},
                      LayoutCase{"NarrowestWide", 82, 103, 68, {0, 85}},
                      LayoutCase{"KeptBelowScanLine15", 80, 230, 7, {0, 102, 204}},
                      LayoutCase{"SplitAfterLine101", 40, 103, 68, {0, 102}},
                      LayoutCase{"TwoLines", 2, 2, 119, {0}},
                      LayoutCase{"OneLineNeedsNoInterrupt", 80, 1, 119, {0}}),
    [](const auto& test) { return std::string(test.param.name); });

// A picture too large for the viewer, and the full message expected from both builders. It must
// begin with the file that holds the faulty size: sliced.bin for the width, sliced.dli for the
// line count.
struct RefusalCase {
  const char* name;
  int width, height;
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ViewerRefusal : public ::testing::TestWithParam<RefusalCase> {};

// BuildXex and BuildCartridge both pass on the error of BuildViewerImage, so one message serves
// for the two.
TEST_P(ViewerRefusal, SaysWhichFileAndWhy) {
  const RefusalCase& c = GetParam();
  const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 3);
  const auto xex = BuildXex(files);
  ASSERT_FALSE(xex);
  EXPECT_EQ(xex.error().Message(), c.message);
  const auto cartridge = BuildCartridge(files);
  ASSERT_FALSE(cartridge);
  EXPECT_EQ(cartridge.error().Message(), c.message);
}

// Each case breaks one limit only. The width is tested first, so a picture that broke both would
// name just sliced.bin.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ViewerRefusal,
    ::testing::Values(
        RefusalCase{"TooWide", 98, 10, "sliced.bin: the picture is 98 pixels wide; the Atari shows at most 96"},
        RefusalCase{"TooTall", 80, 240, "sliced.dli: the picture has 240 lines; the Atari shows at most 239"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ViewerRefusal, FilesTheDecoderRefuses) {
  DisplayFiles files = RandomDisplayFiles(80, 10, 3);
  files.changes[512 + 4] = 9;  // line 5, slot 1
  const auto xex = BuildXex(files);
  ASSERT_FALSE(xex);
  EXPECT_NE(xex.error().Message().find("sliced.dli: register 9"), std::string::npos) << xex.error().Message();
}

// The .xex loads its memory check first and has DOS run it (INITAD) before any other segment;
// the check covers every byte that follows. Then it loads exactly the memory the viewer needs
// and runs it.
TEST(ViewerXex, SegmentsCheckTheMemoryThenLoadTheImageAndRunThePicture) {
  // The largest picture gives the highest last address, so the 48K wording is expected further
  // down.
  const DisplayFiles files = RandomDisplayFiles(96, 239, 11);
  const auto xex = BuildXex(files);
  ASSERT_TRUE(xex) << xex.error().Message();
  const auto image = BuildViewerImage(files, XexScreenStart);
  ASSERT_TRUE(image);

  ASSERT_GE(xex->size(), 2u);
  EXPECT_EQ((*xex)[0], 0xFF);
  EXPECT_EQ((*xex)[1], 0xFF);
  Memory loaded{}, expected{};
  // Marks every loaded address, so that overlapping segments are caught even where they carry
  // equal bytes.
  std::vector<bool> written(65536, false);
  std::vector<std::pair<int, int>> segments;
  for (size_t at = 2; at < xex->size();) {
    ASSERT_LE(at + 4, xex->size()) << "a segment header is cut short";
    // Each segment starts with its first and last address, low byte first. The last address is
    // inclusive, hence the + 1 in the length.
    const int first = (*xex)[at] | (*xex)[at + 1] << 8, last = (*xex)[at + 2] | (*xex)[at + 3] << 8;
    at += 4;
    ASSERT_LE(first, last);
    ASSERT_LE(at + static_cast<size_t>(last - first + 1), xex->size()) << "segment " << first << " is cut short";
    for (int address = first; address <= last; ++address) {
      EXPECT_FALSE(written[static_cast<size_t>(address)]) << "two segments load " << address;
      written[static_cast<size_t>(address)] = true;
      loaded[static_cast<size_t>(address)] = (*xex)[at++];
    }
    segments.emplace_back(first, last);
  }
  // The checks below index the first two segments and the last one, which must be different
  // segments.
  ASSERT_GE(segments.size(), 3u);
  const auto word = [&loaded](int address) { return loaded[static_cast<size_t>(address)] | loaded[static_cast<size_t>(address) + 1] << 8; };
  EXPECT_EQ(segments[0].first, viewer_bytes::MemoryCheck);
  EXPECT_EQ(segments[1], std::make_pair(0x2E2, 0x2E3));
  EXPECT_EQ(word(0x2E2), viewer_bytes::MemoryCheck);
  // DOS jumps through RUNAD once the file has loaded, so this segment closes the file.
  EXPECT_EQ(segments.back(), std::make_pair(0x2E0, 0x2E1));
  EXPECT_EQ(word(0x2E0), viewer_bytes::ShowPicture);
  int highest = 0;
  // Skips the memory check, INITAD and RUNAD, leaving the segments of the image itself.
  for (size_t i = 2; i + 1 < segments.size(); ++i) highest = std::max(highest, segments[i].second);
  EXPECT_EQ(word(viewer_bytes::MemoryCheckTop), highest);
  EXPECT_EQ(highest, XexLastAddress(files));
  // BuildXex writes only the two digits; the K is already in the assembled check.
  EXPECT_EQ(std::string(&loaded[viewer_bytes::MemoryNeeded], &loaded[viewer_bytes::MemoryNeeded] + 3), "48K");

  // These three segments belong to loading and not to the image. With them zeroed, the whole
  // memory can be compared, which also shows stray bytes outside the image's blocks.
  for (const auto& [first, last] : {segments[0], segments[1], segments.back()}) {
    std::fill(&loaded[static_cast<size_t>(first)], &loaded[static_cast<size_t>(last)] + 1, 0);
  }
  Load(expected, *image);
  EXPECT_TRUE(loaded == expected);
}

// The operating system's text screen of a 32 KiB machine begins at $7C20; a wide picture reaches
// it from 235 lines on. The cartridge leaves its screen in ROM and needs no more than 32 KiB.
TEST(ViewerXex, NeedsMoreThan32KOnlyWhereItsScreenReachesTheTextScreen) {
  const struct {
    int width, height;
    uint16_t last;
    bool needs48K;
  } cases[] = {{80, 239, 0x7577, false}, {96, 234, 0x7BFF, false}, {96, 235, 0x7C2F, true}, {96, 239, 0x7CEF, true},
               {2, 1, 0x5027, false}};
  for (const auto& c : cases) {
    const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 1);
    EXPECT_EQ(XexLastAddress(files), c.last) << c.width << " x " << c.height;
    EXPECT_EQ(XexNeeds48K(files), c.needs48K) << c.width << " x " << c.height;
    const auto xex = BuildXex(files);
    ASSERT_TRUE(xex);
    // Built from the iterators, the string keeps the file's zero bytes, so the search covers all
    // of it.
    const std::string text(xex->begin(), xex->end());
    EXPECT_NE(text.find(c.needs48K ? "needs 48K" : "needs 32K"), std::string::npos);
  }
}

// The cartridge: its header, its vectors, and what its start routine's block table copies to
// RAM, which with the screen left in ROM is the viewer's memory for a screen at $8000.
TEST(ViewerCartridge, HeaderVectorsAndCopiedMemory) {
  const DisplayFiles files = RandomDisplayFiles(96, 239, 13);
  const auto car = BuildCartridge(files);
  ASSERT_TRUE(car) << car.error().Message();
  ASSERT_EQ(car->size(), 16 + CartridgeBytes);
  EXPECT_EQ(std::string(car->begin(), car->begin() + 4), "CART");
  // The .car header's numbers are big-endian, unlike the 6502 words in the ROM. The casts keep the
  // shift by 24 out of signed int.
  const auto word32 = [&](size_t at) {
    return uint32_t{(*car)[at]} << 24 | uint32_t{(*car)[at + 1]} << 16 | uint32_t{(*car)[at + 2]} << 8 |
           (*car)[at + 3];
  };
  EXPECT_EQ(word32(4), 2u);  // standard 16K
  uint32_t sum = 0;
  // The checksum covers the ROM alone, without the 16 header bytes.
  for (size_t at = 16; at < car->size(); ++at) sum += (*car)[at];
  EXPECT_EQ(word32(8), sum);
  EXPECT_EQ(word32(12), 0u);

  Memory memory{};
  std::copy(car->begin() + 16, car->end(), memory.begin() + 0x8000);
  const auto word = [&](size_t address) { return memory[address] | memory[address + 1] << 8; };
  EXPECT_EQ(word(0xBFFA), viewer_bytes::CartridgeRun);
  // A zero here tells the operating system that a cartridge is present; the 4 in the next byte has
  // it started through the run address.
  EXPECT_EQ(memory[0xBFFC], 0);
  EXPECT_EQ(memory[0xBFFD], 0x04);
  EXPECT_EQ(word(0xBFFE), viewer_bytes::CartridgeInit);
  EXPECT_TRUE(std::equal(std::begin(viewer_bytes::CartridgeStart), std::end(viewer_bytes::CartridgeStart),
                         &memory[viewer_bytes::CartridgeInit]));

  // An entry is five bytes: source, destination and a count of pages. A count of zero ends the
  // table.
  for (size_t entry = viewer_bytes::BlockTable; memory[entry + 4] != 0; entry += 5) {
    const size_t source = static_cast<size_t>(word(entry)), destination = static_cast<size_t>(word(entry + 2));
    // Whole pages are copied, so the 11-byte header brings 245 bytes of filler along. The
    // comparison comes after all the copies, so filler that landed on an earlier block would show.
    const size_t bytes = memory[entry + 4] * size_t{256};
    ASSERT_GE(source, viewer_bytes::BlockTable + 5u) << "a block overwrites the table";
    ASSERT_LE(source + bytes, 0xBFFAu) << "a block runs into the vectors";
    ASSERT_LT(destination + bytes, 0x8000u) << "a block goes to the cartridge's addresses";
    std::copy_n(memory.begin() + static_cast<ptrdiff_t>(source), bytes,
                memory.begin() + static_cast<ptrdiff_t>(destination));
  }
  const auto image = BuildViewerImage(files, CartridgeScreenStart);
  ASSERT_TRUE(image);
  // Compared block by block, because the filler and the ROM's own code and table are not in the
  // image. The screen is found at its ROM address, without a copy.
  for (const MemoryBlock& block : image->blocks) {
    EXPECT_TRUE(std::equal(block.bytes.begin(), block.bytes.end(), &memory[block.address]))
        << "the block at " << block.address;
  }
}

}  // namespace
}  // namespace gtia::testing
