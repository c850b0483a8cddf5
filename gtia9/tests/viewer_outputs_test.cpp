// gtia9's way to the viewer: convert --xex --car, and gtia9 xex DIR on existing display files.
#include <gtest/gtest.h>

#include <sstream>

#include "gtia9/command_line.h"
#include "gtia9/tests/gtia9_run.h"
#include "tests/support/test_support.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {
namespace {

using gtia9::testing::Gtia9;
using Gtia9Run = gtia9::testing::Outcome;

// The name is relative, and the tests hand the same name to gtia9, whose output folder then ends
// in its stem: atari/photo.
void WritePicture() {
  WriteFile("photo.bmp", MakeBmp24(40, 30, [](int x, int y) {
              return Colour{static_cast<int16_t>(x * 6), static_cast<int16_t>(y * 8), static_cast<int16_t>(x * y)};
            }));
}

// The viewer's files as made from the folder's display files.
void ExpectViewerFilesOf(const std::filesystem::path& folder) {
  // The display files are read back from disk, so the two viewer files are held against what the
  // command really left in the folder.
  const auto files = ReadDisplayFiles(folder);
  // This ASSERT leaves just the helper, before the dereferences below; the calling test goes on
  // and is still marked as failed.
  ASSERT_TRUE(files) << files.error().Message();
  EXPECT_EQ(ReadFile(folder / "picture.xex"), *BuildXex(*files));
  EXPECT_EQ(ReadFile(folder / "picture.car"), *BuildCartridge(*files));
}

TEST(Gtia9Viewer, ConvertWritesTheXexAndTheCartridgeOfItsDisplayFiles) {
  ScratchFolder scratch;
  WritePicture();
  const Gtia9Run run = Gtia9({"convert", "photo.bmp", "--size", "96x200", "--xex", "--car", "-o", "atari"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectViewerFilesOf("atari/photo");
}

// A picture that only a 48 KiB machine can show gets a warning; one just smaller does not.
TEST(Gtia9Viewer, AXexThatNeeds48KSaysSo) {
  ScratchFolder scratch;
  WritePicture();
  // At 96 pixels a line, 235 lines bring the warning and 234 do not, so the pair of runs pins the
  // limit from both sides.
  const Gtia9Run big = Gtia9({"convert", "photo.bmp", "--size", "96x235", "--xex", "-o", "big"});
  ASSERT_EQ(big.status, 0) << big.err;
  EXPECT_NE(big.err.find("gtia9: warning: big/photo/picture.xex: needs an Atari with 48 KiB"), std::string::npos)
      << big.err;
  const Gtia9Run fits = Gtia9({"convert", "photo.bmp", "--size", "96x234", "--xex", "-o", "fits"});
  ASSERT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(fits.err, "");
  // The warning does not depend on converting: the xex command works it out again from the display
  // files in the folder.
  const Gtia9Run again = Gtia9({"xex", "big/photo"});
  EXPECT_NE(again.err.find("needs an Atari with 48 KiB"), std::string::npos) << again.err;
}

TEST(Gtia9Viewer, XexMakesBothFromAFolder) {
  ScratchFolder scratch;
  WritePicture();
  ASSERT_EQ(Gtia9({"convert", "photo.bmp", "-o", "atari"}).status, 0);
  // Without --xex the conversion leaves no program, so the one checked below must come from the
  // xex command.
  EXPECT_FALSE(Exists("atari/photo/picture.xex"));
  const Gtia9Run run = Gtia9({"xex", "atari/photo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "atari/photo/picture.xex, picture.car: 80 x 192 pixels for the NTSC Atari\n");
  ExpectViewerFilesOf("atari/photo");
}

// A picture the viewer cannot show keeps what was made, and the refusal names what was not.
TEST(Gtia9Viewer, RefusesWhatTheAtariCannotShow) {
  ScratchFolder scratch;
  WritePicture();
  // 98 pixels is over the limit of 96 while 100 lines is within the limit of 239, so the width
  // alone is refused.
  const Gtia9Run convert = Gtia9({"convert", "photo.bmp", "--size", "98x100", "--xex", "-o", "atari"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("atari/photo/picture.xex: the picture is 98 pixels wide; the Atari shows at most 96; "
                             "picture.xex was not written"),
            std::string::npos)
      << convert.err;
  EXPECT_TRUE(Exists("atari/photo/sliced.bin"));
  EXPECT_TRUE(Exists("atari/photo/preview.png"));
  EXPECT_FALSE(Exists("atari/photo/picture.xex"));

  // This converts into the same folder again without --xex, so the 240 lines are accepted here and
  // refused by the xex command.
  ASSERT_EQ(Gtia9({"convert", "photo.bmp", "--size", "80x240", "-o", "atari"}).status, 0);
  const Gtia9Run xex = Gtia9({"xex", "atari/photo"});
  EXPECT_EQ(xex.status, 1);
  EXPECT_EQ(xex.err, "gtia9: atari/photo/sliced.dli: the picture has 240 lines; the Atari shows at most 239\n");
  EXPECT_FALSE(Exists("atari/photo/picture.xex"));
  // Neither file appears, because both images are built before the output folder is opened.
  EXPECT_FALSE(Exists("atari/photo/picture.car"));

  const Gtia9Run missing = Gtia9({"xex", "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere/sliced.bin"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace gtia::testing
