// What a folder remembers of how it was made, and what show and xex make of it.
#include "gtia9/folder_record.h"

#include <gtest/gtest.h>

#include "gtia9/tests/gtia9_run.h"
#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

using gtia::testing::Exists;
using gtia::testing::ReadFile;
using gtia::testing::ScratchFolder;
using testing::Gtia9;

// Pal is not what the parser assumes when the machine key is absent, so a record that lost it on
// the way would fail here.
TEST(FolderRecord, ReadsBackWhatItWrote) {
  FolderRecord record;
  record.version = "1.2.3";
  record.machine.machine = gtia::Machine::Pal;
  record.machine.pixelAspect = 4.16;
  record.picture.fit = {96, 200, gtia::Fit::Pad, 4.16};
  record.picture.slicer = gtia::SlicerName::Morrit;
  record.picture.dither = gtia::Dither::Ordered;
  const auto read = ParseFolderRecord(FormatFolderRecord(record));
  ASSERT_TRUE(read.ok()) << read.error().Message();
  EXPECT_EQ(read->version, "1.2.3");
  EXPECT_EQ(read->machine.machine, gtia::Machine::Pal);
  // Compared exactly, with no tolerance: the written text must carry enough digits of 4.16 to
  // parse back to the same double.
  EXPECT_EQ(read->machine.PixelAspect(), 4.16);
  EXPECT_EQ(read->picture.fit.width, 96);
  EXPECT_EQ(read->picture.fit.height, 200);
  EXPECT_EQ(read->picture.fit.fit, gtia::Fit::Pad);
  EXPECT_EQ(read->picture.slicer, gtia::SlicerName::Morrit);
  EXPECT_EQ(read->picture.dither, gtia::Dither::Ordered);
}

TEST(FolderRecord, TakesAnyCaseLeavesUnknownKeysAndNamesTheBadLine) {
  const auto read = ParseFolderRecord("# hand-written\nMachine = PAL\n\nfuture-key = 7\n");
  ASSERT_TRUE(read.ok());  // "Machine" is not a key it knows: left alone
  EXPECT_EQ(read->machine.machine, gtia::Machine::Ntsc);
  const auto word = ParseFolderRecord("machine = PAL\n");
  ASSERT_TRUE(word.ok());
  EXPECT_EQ(word->machine.machine, gtia::Machine::Pal);
  // The text gives no aspect, so PixelAspect() has to follow from the machine.
  EXPECT_EQ(word->machine.PixelAspect(), gtia::PalPixelAspect);
  const struct {
    const char* text;
    const char* says;
  } bad[] = {{"machine = pal\nsize 80x192\n", "line 2 is not key = value"},
             {"machine = secam\n", "line 1, machine: 'secam' is not one of its words"},
             {"size = 81x192\n", "line 1, size: width 81"}};
  for (const auto& c : bad) {
    const auto refused = ParseFolderRecord(c.text);
    ASSERT_FALSE(refused.ok()) << c.text;
    EXPECT_NE(refused.error().reason.find(c.says), std::string::npos) << refused.error().reason;
  }
}

// A folder made for PAL stays PAL: show draws it at the PAL shape, and never replaces its preview
// with another machine's unless told to.
TEST(FolderRecord, APalFolderStaysPalThroughShowAndXex) {
  ScratchFolder scratch;
  const std::string sample = (gtia::testing::DataFolder() / "coffee.png").string();
  ASSERT_EQ(Gtia9({"convert", sample, "--machine", "PAL", "-o", "out"}).status, 0);
  const auto pal = ReadFile("out/coffee/preview.png");

  // No --machine is given, so PAL comes from the folder. The shape bears it out: 576 / 192 = 3
  // rows for a line and 998 / 80 = 12.475 columns for a pixel, which makes a pixel about 4.16
  // times as wide as tall.
  const auto shown = Gtia9({"show", "out/coffee"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "out/coffee/preview.png: 80 x 192 display pixels, shown as 998 x 576\n");
  EXPECT_EQ(ReadFile("out/coffee/preview.png"), pal);

  const auto refused = Gtia9({"show", "out/coffee", "--machine", "ntsc"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("out/coffee/preview.png: is the preview of a picture made for PAL; give -o FILE.png"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadFile("out/coffee/preview.png"), pal);

  // A separate -o file leaves the folder's preview alone, so --replace is not needed; ntsc.png
  // then serves as the reference for what --replace must write.
  EXPECT_EQ(Gtia9({"show", "out/coffee", "--machine", "ntsc", "-o", "ntsc.png"}).status, 0);
  EXPECT_TRUE(Exists("ntsc.png"));
  EXPECT_NE(ReadFile("ntsc.png"), pal);
  EXPECT_EQ(Gtia9({"show", "out/coffee", "--machine", "ntsc", "--replace"}).status, 0);
  EXPECT_EQ(ReadFile("out/coffee/preview.png"), ReadFile("ntsc.png"));

  // The preview is an NTSC one by now, yet xex still builds for PAL: --replace redraws the preview
  // without changing the machine the folder records.
  const auto xex = Gtia9({"xex", "out/coffee"});
  ASSERT_EQ(xex.status, 0) << xex.err;
  EXPECT_EQ(xex.out, "out/coffee/picture.xex, picture.car: 80 x 192 pixels for the PAL Atari\n");

  // This has to stay last, as it overwrites the record that the commands above read. A damaged
  // record stops show; it does not fall back on defaults.
  gtia::testing::WriteFile("out/coffee/settings.ini", gtia::testing::Bytes{'s', 'i', 'z', 'e', '\n'});
  const auto damaged = Gtia9({"show", "out/coffee"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("out/coffee/settings.ini: line 1 is not key = value"), std::string::npos) << damaged.err;
}

}  // namespace
}  // namespace gtia9
