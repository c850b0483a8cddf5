// gtia9's way to the coder's kit: convert --asm, and gtia9 export DIR --asm on existing display
// files. What the folder holds is the kit's (kit/tests); here, that both commands write it.
#include <gtest/gtest.h>

#include "gtia9/tests/gtia9_run.h"
#include "kit/coder_kit.h"
#include "tests/support/test_support.h"

namespace gtia::testing {
namespace {

using gtia9::testing::Gtia9;
using Gtia9Run = gtia9::testing::Outcome;

void WritePicture() {
  WriteFile("photo.bmp", MakeBmp24(40, 30, [](int x, int y) {
              return Colour{static_cast<int16_t>(x * 6), static_cast<int16_t>(y * 8), static_cast<int16_t>(x * y)};
            }));
}

// The kit's files as made from `displayFolder`'s display files, in `kitFolder`.
void ExpectKitOf(const std::filesystem::path& displayFolder, const std::filesystem::path& kitFolder) {
  const auto files = ReadDisplayFiles(displayFolder);
  ASSERT_TRUE(files) << files.error().Message();
  const auto kit = BuildCoderKit(*files);
  ASSERT_TRUE(kit);
  for (const KitFile& file : *kit) EXPECT_EQ(ReadFile(kitFolder / file.name), file.bytes) << file.name;
}

TEST(Gtia9CoderKit, ConvertAndExportWriteTheKitOfTheDisplayFiles) {
  ScratchFolder scratch;
  WritePicture();
  const Gtia9Run convert = Gtia9({"convert", "photo.bmp", "--size", "96x200", "--asm", "-o", "atari"});
  ASSERT_EQ(convert.status, 0) << convert.err;
  ExpectKitOf("atari/photo", "atari/photo/asm");

  ASSERT_EQ(Gtia9({"convert", "photo.bmp", "-o", "plain"}).status, 0);
  EXPECT_FALSE(Exists("plain/photo/asm"));
  const Gtia9Run exported = Gtia9({"export", "plain/photo", "--asm"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "plain/photo/asm: picture.s, show.s, picture.cfg, picture.h: 80 x 192 pixels\n");
  ExpectKitOf("plain/photo", "plain/photo/asm");
  const Gtia9Run elsewhere = Gtia9({"export", "plain/photo", "--asm", "-o", "my/program"});
  ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
  ExpectKitOf("plain/photo", "my/program");
}

// What the viewer cannot show is refused, naming the option or the file, and nothing is written.
TEST(Gtia9CoderKit, RefusesWhatTheAtariCannotShow) {
  ScratchFolder scratch;
  WritePicture();
  const Gtia9Run convert = Gtia9({"convert", "photo.bmp", "--size", "98x100", "--asm", "--xex", "-o", "atari"});
  EXPECT_EQ(convert.status, 2);
  EXPECT_NE(convert.err.find("gtia9: convert: --xex and --asm: the picture is 98 pixels wide; the Atari shows at "
                             "most 96 (--size 98x100)"),
            std::string::npos)
      << convert.err;
  EXPECT_FALSE(Exists("atari"));

  ASSERT_EQ(Gtia9({"convert", "photo.bmp", "--size", "80x240", "-o", "atari"}).status, 0);
  const Gtia9Run tall = Gtia9({"export", "atari/photo", "--asm"});
  EXPECT_EQ(tall.status, 1);
  EXPECT_EQ(tall.err, "gtia9: atari/photo/sliced.dli: the picture has 240 lines; the Atari shows at most 239\n");
  EXPECT_FALSE(Exists("atari/photo/asm"));

  const Gtia9Run nothing = Gtia9({"export", "atari/photo"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_NE(nothing.err.find("gtia9: export: say what to write: --asm"), std::string::npos) << nothing.err;
  const Gtia9Run missing = Gtia9({"export", "nowhere", "--asm"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere/sliced.bin"), std::string::npos) << missing.err;
  EXPECT_FALSE(Exists("nowhere"));
}

}  // namespace
}  // namespace gtia::testing
