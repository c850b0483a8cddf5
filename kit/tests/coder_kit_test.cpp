// The coder's kit assembled: ca65 and ld65 make the folder into a .xex whose memory holds the
// viewer's display (the same display list, screen, change table and colours), and picture.h,
// compiled with cc65 and linked with show.s, holds the same. Skipped, saying so, without cc65.
#include <gtest/gtest.h>

#include "kit/coder_kit.h"
#include "kit/tests/kit_assembly.h"
#include "viewer/viewer_bytes.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {
namespace {

// Lets show.s link with picture.h's arrays under the kernel's names.
constexpr const char* CNames =
    "        .import _picture_line_count, _picture_playfield_dma, _picture_initial_colours\n"
    "        .import _picture_change_table, _picture_display_list\n"
    "        .export LineCount := _picture_line_count, PlayfieldDma := _picture_playfield_dma\n"
    "        .export InitialColours := _picture_initial_colours, ChangeTable := _picture_change_table\n"
    "        .export DisplayList := _picture_display_list\n";

struct KitCase {
  const char* name;
  int width, height;
};
void PrintTo(const KitCase& c, std::ostream* out) { *out << c.name; }

class CoderKit : public ::testing::TestWithParam<KitCase> {};

// The memory of the assembled program against the viewer's for a screen at the same address.
void ExpectTheViewersDisplay(const DisplayFiles& files, const LoadedXex& loaded,
                             const std::map<std::string, uint16_t>& labels, const char* what) {
  SCOPED_TRACE(what);
  for (const char* name : {"Start", "LineCount", "PlayfieldDma", "InitialColours", "ChangeTable", "DisplayList"}) {
    ASSERT_EQ(labels.count(name), 1u) << name;
  }
  const uint16_t displayList = labels.at("DisplayList"), changeTable = labels.at("ChangeTable");
  EXPECT_EQ(loaded.runAddress, labels.at("Start"));
  EXPECT_EQ(changeTable & 0xFF, 0) << "the change table is not page-aligned";
  const Memory& memory = loaded.memory;
  // The screen: where the display list's first line says, on a 4 KiB boundary.
  const auto walked = WalkDisplayList(memory, displayList, files.width > 80 ? 48 : 40);
  ASSERT_FALSE(walked.lineAddresses.empty());
  const uint16_t screen = walked.lineAddresses[0];
  EXPECT_EQ(screen & 0xFFF, 0) << "the screen does not start on a 4 KiB boundary";

  const auto image = BuildViewerImage(files, screen);
  ASSERT_TRUE(image) << image.error().Message();
  for (const MemoryBlock& block : image->blocks) {
    if (block.address == viewer_bytes::ShowPicture) continue;  // the viewer's own program
    uint16_t at = block.address;
    if (block.address == viewer_bytes::DisplayList) at = displayList;
    if (block.address == viewer_bytes::ChangeTable) at = changeTable;
    std::vector<uint8_t> expected = block.bytes;
    if (block.address == viewer_bytes::PictureHeader) {
      EXPECT_EQ(memory[labels.at("LineCount")], expected[0]);
      EXPECT_EQ(memory[labels.at("PlayfieldDma")], expected[1]);
      expected.erase(expected.begin(), expected.begin() + 2);
      at = labels.at("InitialColours");
    }
    if (block.address == viewer_bytes::DisplayList) {
      // The jump back goes to the kit's list, wherever it lies.
      const size_t jump = expected.size() - 2;
      ASSERT_EQ(expected[jump] | expected[jump + 1] << 8, viewer_bytes::DisplayList);
      expected[jump] = static_cast<uint8_t>(displayList & 0xFF);
      expected[jump + 1] = static_cast<uint8_t>(displayList >> 8);
    }
    const std::vector<uint8_t> shown(memory.begin() + at, memory.begin() + at + static_cast<ptrdiff_t>(expected.size()));
    EXPECT_EQ(shown, expected) << "the block the viewer has at " << block.address;
  }
}

TEST_P(CoderKit, AssembledFolderHoldsTheViewersDisplay) {
  if (!HaveCc65()) GTEST_SKIP() << "cc65 is not installed: the kit is not assembled";
  const KitCase& c = GetParam();
  ScratchFolder scratch;
  const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 19);
  const auto kit = BuildCoderKit(files);
  ASSERT_TRUE(kit) << kit.error().Message();
  WriteKit("asm", *kit);
  ASSERT_TRUE(RunIn("asm", "ca65 picture.s && ca65 show.s && ld65 -C picture.cfg -Ln labels -o picture.xex show.o picture.o"));
  ExpectTheViewersDisplay(files, LoadXex(ReadFile("asm/picture.xex")), ReadLabels("asm/labels"), "picture.s");

  WriteFile("asm/c_picture.c", Bytes{'#', 'i', 'n', 'c', 'l', 'u', 'd', 'e', ' ', '"', 'p', 'i', 'c', 't', 'u', 'r', 'e',
                                      '.', 'h', '"', '\n'});
  const std::string names = CNames;
  WriteFile("asm/c_names.s", Bytes(names.begin(), names.end()));
  ASSERT_TRUE(RunIn("asm",
                    "cc65 -t atari -o c_picture.asm c_picture.c && ca65 c_picture.asm && ca65 c_names.s && "
                    "ld65 -C picture.cfg -Ln c_labels -o c_picture.xex show.o c_names.o c_picture.o"));
  ExpectTheViewersDisplay(files, LoadXex(ReadFile("asm/c_picture.xex")), ReadLabels("asm/c_labels"), "picture.h");
}

INSTANTIATE_TEST_SUITE_P(Pictures, CoderKit,
                         ::testing::Values(KitCase{"Normal192Lines", 80, 192}, KitCase{"WideTallest", 96, 239},
                                           KitCase{"NarrowCentred", 38, 100}, KitCase{"TwoLines", 82, 2},
                                           KitCase{"OneLine", 80, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// What the viewer refuses, the kit refuses, naming the file that holds the size.
TEST(CoderKitRefusal, NamesTheFileOfTheSizeAtFault) {
  const auto wide = BuildCoderKit(RandomDisplayFiles(98, 10, 1));
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().Message(), "sliced.bin: the picture is 98 pixels wide; the Atari shows at most 96");
  const auto tall = BuildCoderKit(RandomDisplayFiles(80, 240, 1));
  ASSERT_FALSE(tall);
  EXPECT_EQ(tall.error().Message(), "sliced.dli: the picture has 240 lines; the Atari shows at most 239");
}

}  // namespace
}  // namespace gtia::testing
