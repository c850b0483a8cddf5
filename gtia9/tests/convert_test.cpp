/*
 * Runs the commands from end to end, in scratch folders, and reads back the files they leave.
 * Gtia9 returns the exit status and both texts of a run. Many tests compare two runs byte for
 * byte, such as a default against the same choice spelled out, so they hold the options to their
 * meaning without fixing the slicer's exact output. Others compare with files in the data folder
 * or decode the result again. PictureFolders and ProgressBar::Text are called directly, with no
 * conversion.
 */
#include "gtia9/convert.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "colour/chart.h"
#include "formats/display_files.h"
#include "gtia9/batch.h"
#include "gtia9/command_line.h"
#include "gtia9/palette_choice.h"
#include "gtia9/progress.h"
#include "gtia9/tests/gtia9_run.h"
#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

using gtia::testing::Bytes;
namespace fs = std::filesystem;

using testing::Gtia9;
using testing::Outcome;

// Several numbers below rest on this picture being 80 x 192: the 192 report lines and the preview
// of 823 x 576.
std::string Sample() { return (gtia::testing::DataFolder() / "astronaut_80x192.bmp").string(); }

// Lists folders as well as files, relative to `folder`. The sorting is needed because a directory
// is walked in no fixed order.
std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Convert, AFailingPictureIsNamedAndTheOthersAreDone) {
  gtia::testing::ScratchFolder folder;
  gtia::testing::WriteFile("notes.png", Bytes{'n', 'o', 't', 'e', 's'});
  // The good picture stands between a file that is no picture and one that does not exist, so a
  // failure before it must not stop it, nor one after it undo it.
  const Outcome run = Gtia9({"convert", "-o", "out", "notes.png", Sample(), "missing.jpg", "--keep-indexed"});
  EXPECT_EQ(run.status, ExitFailed);
  EXPECT_NE(run.err.find("gtia9: notes.png: not a picture"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("gtia9: missing.jpg: No such file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 of 3 pictures failed"), std::string::npos) << run.err;
  // Nothing of the failed ones, everything of the good one, no temporary file anywhere.
  EXPECT_EQ(FilesUnder("out"),
            (std::vector<std::string>{"astronaut_80x192", "astronaut_80x192/bc128.bin", "astronaut_80x192/bc128.bmp",
                                      "astronaut_80x192/preview.png", "astronaut_80x192/settings.ini", "astronaut_80x192/sliced.bin",
                                      "astronaut_80x192/sliced.dli", "astronaut_80x192/sliced.pal"}));
  // The good picture's result is still printed, with the folder it went to.
  EXPECT_NE(run.out.find(Sample() + " -> out/astronaut_80x192: sliced MSE "), std::string::npos) << run.out;
}

// Short options take their values attached, long ones after "=", and "--" ends the options.
TEST(Convert, OptionsAsEveryCommandLineToolTakesThem) {
  gtia::testing::ScratchFolder folder;
  // The name begins with a dash, so without "--" it would be read as a bundle of short options.
  fs::copy_file(Sample(), "-sample.bmp");
  const Outcome run = Gtia9({"convert", "-j1", "-oout", "--size=80x192", "--", "-sample.bmp"});
  ASSERT_EQ(run.status, ExitOk) << run.err;
  EXPECT_TRUE(fs::exists("out/-sample/sliced.bin"));
}

// Within a memory budget smaller than one picture's share, the pictures are converted one after
// the other, all of them.
TEST(Convert, ASmallMemoryBudgetConvertsOneAtATime) {
  gtia::testing::ScratchFolder folder;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) fs::copy_file(Sample(), name);
  // 192x257 is the largest size and 64 MiB the smallest budget, so three jobs are asked for where
  // memory is tightest.
  const Outcome run = Gtia9({"convert", "-j", "3", "--memory", "64", "--size", "192x257", "a.bmp", "b.bmp", "c.bmp"});
  ASSERT_EQ(run.status, ExitOk) << run.err;
  // With no -o each folder is made in the working folder, under the picture's name without its
  // extension.
  for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(fs::exists(fs::path(name) / "sliced.bin")) << name;
  // A budget below the allowed least is a wrong command line, not a reason to go slower.
  EXPECT_EQ(Gtia9({"convert", "--memory", "10", "a.bmp"}).status, ExitUsage);
}

// A stem that is used once names its folder alone. "photo" comes three times, so the extension is
// added, and the second photo-jpg also gets a number. In "...bmp" the stem is ".." and in "..png"
// it is ".": used as they are, these would lead to the parent folder or to the output folder
// itself, so "picture" takes their place.
TEST(Convert, FoldersAreNamedAfterThePictures) {
  EXPECT_EQ(PictureFolders({"a/photo.jpg", "b/photo.png", "c/photo.jpg", "other.gif", "noextension"}, "out"),
            (std::vector<fs::path>{"out/photo-jpg", "out/photo-png", "out/photo-jpg-2", "out/other",
                                   "out/noextension"}));
  // A name whose stem is a step out of the folder stays inside it.
  EXPECT_EQ(PictureFolders({"...bmp", "x/..png"}, "out"), (std::vector<fs::path>{"out/picture-bmp", "out/picture-png"}));
}

TEST(Convert, ReportHoldsEveryLineAndTheWhole) {
  gtia::testing::ScratchFolder folder;
  const Outcome run = Gtia9({"convert", Sample(), "--report", "figures.csv", "--no-progress"});
  ASSERT_EQ(run.status, ExitOk) << run.err;
  std::ifstream in("figures.csv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One heading, one row for each of the 192 lines, and one for the whole picture.
  ASSERT_EQ(lines.size(), 1u + 192u + 1u);
  EXPECT_EQ(lines[0],
            "picture,line,sliced_mse,sliced_psnr_db,sliced_blurred,sliced_ciede2000,"
            "mapped_mse,mapped_psnr_db,mapped_blurred,mapped_ciede2000");
  EXPECT_EQ(lines[1].rfind(Sample() + ",0,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[193].rfind(Sample() + ",all,", 0), 0u) << lines[193];
  // The whole picture's figures are those printed.
  std::stringstream all(lines[193].substr(Sample().size() + 5));
  // The five characters cut off with the path are ",all,". That leaves the eight figures in the
  // heading's order, four for the sliced picture and four for the mapped one.
  std::array<std::string, 8> f;
  for (std::string& field : f) std::getline(all, field, ',');
  // The figures are compared as text, so the report and the printed line must round alike.
  EXPECT_NE(run.out.find("sliced MSE " + f[0] + ", PSNR " + f[1] + " dB, blurred " + f[2] + ", CIEDE2000 " + f[3] +
                         "; 128 colours MSE " + f[4] + ", PSNR " + f[5] + " dB, blurred " + f[6] + ", CIEDE2000 " +
                         f[7]),
            std::string::npos)
      << run.out << lines[193];
}

// A picture of palette colours, at most nine per line and changing by at most two from line
// to line, comes through the slicer untouched: nothing lost, PSNR infinite, with every dither.
TEST(Convert, PaletteColoursComeThroughExactly) {
  gtia::testing::ScratchFolder folder;
  const gtia::Palette palette = BundledPalette();
  // Bands ten pixels wide move on by one every 24 lines: pixel (0, 0) gets entry 5, and pixel (75,
  // 30) gets (7 + 1) % 8 = 0 and so entry 5 again. Each line holds the same eight entries, 5, 21
  // and so on to 117, in another order, which is within the nine a line can have.
  gtia::testing::WriteFile("bands.bmp", gtia::testing::MakeBmp24(80, 192, [&](int x, int y) {
    return palette.entries[static_cast<size_t>((x / 10 + y / 24) % 8 * 16 + 5)];
  }));
  for (const char* slicer : {"eye", "morrit"}) {
    for (const char* dither : {"none", "diffuse", "ordered"}) {
      const std::string out = std::string(slicer) + "-" + dither;
      const Outcome run = Gtia9({"convert", "bands.bmp", "-o", out, "--slicer", slicer, "--dither", dither});
      ASSERT_EQ(run.status, ExitOk) << run.err;
      // morrit's Bayer pattern moves colours on purpose.
      if (std::string(slicer) == "morrit" && std::string(dither) == "ordered") continue;
      // A mean squared error of 0 makes the signal-to-noise ratio infinite, hence "inf". Diffusion
      // passes as well, since exact colours leave no error to spread.
      EXPECT_NE(run.out.find("sliced MSE 0.00, PSNR inf dB, blurred 0.00, CIEDE2000 0.00; 128 colours MSE 0.00, "
                             "PSNR inf dB, blurred 0.00, CIEDE2000 0.00"),
                std::string::npos)
          << out << ": " << run.out;
    }
  }
}

TEST(Convert, DitheringChangesAGradient) {
  gtia::testing::ScratchFolder folder;
  // Red climbs from 0 to 237 across and green from 0 to 191 down, so many pixels fall between
  // palette colours and each dither has something to do.
  gtia::testing::WriteFile("ramp.bmp", gtia::testing::MakeBmp24(80, 192, [](int x, int y) {
    return gtia::Colour{static_cast<int16_t>(x * 3), static_cast<int16_t>(y), static_cast<int16_t>(100)};
  }));
  for (const char* slicer : {"eye", "morrit"}) {
    std::map<std::string, Bytes> packed;
    for (const char* dither : {"none", "diffuse", "floyd", "ordered"}) {
      const std::string out = std::string(slicer) + "-" + dither;
      ASSERT_EQ(Gtia9({"convert", "ramp.bmp", "-o", out, "--slicer", slicer, "--dither", dither}).status, ExitOk);
      packed[dither] = gtia::testing::ReadFile(fs::path(out) / "ramp/sliced.bin");
    }
    // All three pairs are compared, so a dither that was quietly replaced by another would show.
    EXPECT_NE(packed["none"], packed["diffuse"]) << slicer;
    EXPECT_NE(packed["none"], packed["ordered"]) << slicer;
    EXPECT_NE(packed["diffuse"], packed["ordered"]) << slicer;
    EXPECT_EQ(packed["diffuse"], packed["floyd"]) << slicer << ": floyd is another name of diffuse";
  }
  // The defaults: the eye slicer, diffusing; morrit's road without dither.
  ASSERT_EQ(Gtia9({"convert", "ramp.bmp", "-o", "default"}).status, ExitOk);
  // A run without options must equal the one with eye and diffuse spelled out; the pair after it
  // does the same for morrit and none.
  EXPECT_EQ(gtia::testing::ReadFile("default/ramp/sliced.bin"), gtia::testing::ReadFile("eye-diffuse/ramp/sliced.bin"));
  ASSERT_EQ(Gtia9({"convert", "ramp.bmp", "-o", "morrit", "--slicer", "morrit"}).status, ExitOk);
  EXPECT_EQ(gtia::testing::ReadFile("morrit/ramp/sliced.bin"), gtia::testing::ReadFile("morrit-none/ramp/sliced.bin"));
}

// preview.png: every display pixel drawn 3 lines high and 3.43 x 3 columns wide, in the colour
// that the decoder gives it; gtia9 show draws the same picture again.
TEST(Convert, PreviewIsTheDecodedFilesAtTheWidePixelShape) {
  gtia::testing::ScratchFolder folder;
  ASSERT_EQ(Gtia9({"convert", Sample(), "-o", "out"}).status, ExitOk);
  const fs::path dir = "out/astronaut_80x192";
  int width = 0, height = 0, channels = 0;
  // The last argument asks for three bytes a pixel whatever the file holds, which the step of 3
  // below relies on; `channels` tells only what was in the file. The memory is stb's and goes back
  // through stbi_image_free.
  stbi_uc* png = stbi_load((dir / "preview.png").c_str(), &width, &height, &channels, 3);
  ASSERT_NE(png, nullptr);
  // 823.2 before the fraction is dropped.
  EXPECT_EQ(width, 823);  // 80 x 3.43 x 3
  EXPECT_EQ(height, 576);
  const auto files = gtia::ReadDisplayFiles(dir);
  ASSERT_TRUE(files) << files.error().Message();
  const gtia::DecodedPicture decoded = gtia::DecodeDisplayFiles(*files);
  const gtia::Palette palette = BundledPalette();
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Finds the display pixel behind a preview pixel: y / 3 is the line, and x * 80 / width the
      // column. Column x = 10 gives 800 / 823 = 0 and x = 11 gives 1, while the last, 822, gives
      // 79. The widths differ a little because 823 is not a multiple of 80.
      const int colourByte = decoded.colourBytes[static_cast<size_t>(y / 3 * 80 + x * 80 / width)];
      // Two byte values share each of the 128 entries, so byte 74 is entry 37.
      const gtia::Colour& c = palette.entries[static_cast<size_t>(colourByte / 2)];
      const stbi_uc* p = png + 3 * (y * width + x);
      // Counted rather than checked one by one: a wrong palette would otherwise print a failure
      // for up to 474048 pixels.
      mismatches += p[0] != c.red || p[1] != c.green || p[2] != c.blue;
    }
  }
  stbi_image_free(png);
  EXPECT_EQ(mismatches, 0);

  const Outcome show = Gtia9({"show", dir.string(), "-o", "again.png"});
  ASSERT_EQ(show.status, ExitOk) << show.err;
  EXPECT_EQ(show.out, "again.png: 80 x 192 display pixels, shown as 823 x 576\n");
  // Drawing again from the files alone must give what convert drew, which shows that the folder
  // holds everything the preview needs.
  EXPECT_EQ(gtia::testing::ReadFile("again.png"), gtia::testing::ReadFile(dir / "preview.png"));
}

TEST(Convert, ShowRefusesAFolderWithoutDisplayFiles) {
  gtia::testing::ScratchFolder folder;
  const Outcome run = Gtia9({"show", "."});
  EXPECT_EQ(run.status, ExitFailed);
  // The folder is named as it was typed, "." included, and the first file that is missing ends the
  // run.
  EXPECT_EQ(run.err, "gtia9: ./sliced.bin: missing\n");
}

// Without a graphical display the window is refused, with a reason, and nothing waits.
TEST(Convert, ShowWindowNeedsADisplay) {
  gtia::testing::ScratchFolder folder;
  ASSERT_EQ(Gtia9({"convert", Sample(), "-o", "out"}).status, ExitOk);
  // The variables are put back straight after the run, before anything is checked, so that later
  // tests see the environment as it was. Those that were not set stay unset.
  std::map<std::string, std::string> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) saved[name] = value;
    ::unsetenv(name);
  }
  const Outcome run = Gtia9({"show", "out/astronaut_80x192", "--window"});
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(run.status, ExitFailed);
  // The words searched for also begin the message of a build without SDL2, so the test fits both
  // kinds of build.
  EXPECT_NE(run.err.find("gtia9: no window can be opened"), std::string::npos) << run.err;
}

// The bundled chart, the same chart as a file and the palette it was built from give one result.
TEST(Convert, ChartAndPaletteChoices) {
  gtia::testing::ScratchFolder folder;
  const std::string act = (gtia::testing::DataFolder() / "jakub.act").string();
  ASSERT_EQ(Gtia9({"chart", act, "-o", "built.bmp"}).status, ExitOk);
  // Building a chart from the palette must give the stored chart exactly; the comparisons below
  // rest on that.
  EXPECT_EQ(gtia::testing::ReadFile("built.bmp"), gtia::testing::ReadFile(gtia::testing::DataFolder() / "colors3.bmp"));

  ASSERT_EQ(Gtia9({"convert", Sample(), "-o", "bundled"}).status, ExitOk);
  ASSERT_EQ(Gtia9({"convert", Sample(), "-o", "chart", "--chart", "built.bmp"}).status, ExitOk);
  ASSERT_EQ(Gtia9({"convert", Sample(), "-o", "palette", "--palette", act}).status, ExitOk);
  // One set of colours reached by three ways must leave no trace of the way in the display files
  // or the preview.
  for (const char* name : {"sliced.bin", "sliced.pal", "sliced.dli", "preview.png"}) {
    const Bytes bundled = gtia::testing::ReadFile(fs::path("bundled/astronaut_80x192") / name);
    EXPECT_EQ(bundled, gtia::testing::ReadFile(fs::path("chart/astronaut_80x192") / name)) << name;
    EXPECT_EQ(bundled, gtia::testing::ReadFile(fs::path("palette/astronaut_80x192") / name)) << name;
  }

  // One file serves two refusals: 1000 bytes are too few for a chart and, further down, not the
  // 768 of a palette.
  gtia::testing::WriteFile("short.bmp", Bytes(1000, 0));
  const Outcome shortChart = Gtia9({"convert", Sample(), "--chart", "short.bmp"});
  EXPECT_EQ(shortChart.status, ExitFailed);
  EXPECT_NE(shortChart.err.find("short.bmp: 1000 bytes is too short for a palette chart"), std::string::npos)
      << shortChart.err;
  // Long enough to hold every sample, but a picture, not a chart: refused, not read as colours.
  const Outcome picture = Gtia9({"convert", Sample(), "-o", "picture", "--chart", Sample()});
  EXPECT_EQ(picture.status, ExitFailed);
  EXPECT_NE(picture.err.find(Sample() + ": a BMP of 80 x 192 pixels; a palette chart is 144 x 96"), std::string::npos)
      << picture.err;
  // The chart is looked at before the output folder is made, so a refusal leaves nothing behind.
  EXPECT_FALSE(gtia::testing::Exists("picture"));
  const Outcome badPalette = Gtia9({"chart", "short.bmp"});
  EXPECT_EQ(badPalette.status, ExitFailed);
  EXPECT_NE(badPalette.err.find("short.bmp: 1000 bytes; a palette file holds 768"), std::string::npos)
      << badPalette.err;
}

// --machine pal is the PAL palette and the PAL pixel shape together; either can be given instead.
TEST(Convert, MachineSetsThePaletteAndThePixelShape) {
  gtia::testing::ScratchFolder folder;
  const std::string photo = (gtia::testing::DataFolder() / "astronaut_80x192.bmp").string();
  const std::string palModel = (gtia::testing::DataFolder() / "pal-model.act").string();
  // Four runs: the plain default, PAL by name, PAL put together from its palette and its shape,
  // and PAL colours at the NTSC shape.
  ASSERT_EQ(Gtia9({"convert", photo, "-o", "ntsc"}).status, ExitOk);
  ASSERT_EQ(Gtia9({"convert", photo, "-o", "pal", "--machine", "pal"}).status, ExitOk);
  ASSERT_EQ(Gtia9({"convert", photo, "-o", "given", "--palette", palModel, "--pixel-aspect", "pal"}).status, ExitOk);
  ASSERT_EQ(Gtia9({"convert", photo, "-o", "ntsc-shape", "--machine", "pal", "--pixel-aspect", "ntsc"}).status,
            ExitOk);
  const auto file = [](const char* run, const char* name) {
    return gtia::testing::ReadFile(fs::path(run) / "astronaut_80x192" / name);
  };
  // Shows that the machine matters to the result at all; without it the equalities below could
  // hold for an option that does nothing.
  EXPECT_NE(file("pal", "sliced.dli"), file("ntsc", "sliced.dli"));
  for (const char* name : {"sliced.bin", "sliced.pal", "sliced.dli", "preview.png"}) {
    EXPECT_EQ(file("pal", name), file("given", name)) << name;
  }
  int width = 0, height = 0, channels = 0;
  // stbi_info reads the size without decoding the picture.
  ASSERT_EQ(stbi_info("pal/astronaut_80x192/preview.png", &width, &height, &channels), 1);
  EXPECT_EQ(width, 998);  // 80 x 4.16 x 3
  ASSERT_EQ(stbi_info("ntsc-shape/astronaut_80x192/preview.png", &width, &height, &channels), 1);
  EXPECT_EQ(width, 823);
  // The shape was overridden but the colours were not, so the first line's registers are still
  // those of PAL.
  EXPECT_EQ(file("ntsc-shape", "sliced.pal"), file("pal", "sliced.pal"));

  ASSERT_EQ(Gtia9({"chart", "--machine", "pal", "-o", "pal.bmp"}).status, ExitOk);
  EXPECT_EQ(gtia::testing::ReadFile("pal.bmp"), gtia::testing::ReadFile(gtia::testing::DataFolder() / "colors3-pal.bmp"));
  ASSERT_EQ(Gtia9({"palette", "--machine", "pal"}).status, ExitOk);
  // With no -o the file is named after the machine, and its bytes must match the stored model.
  EXPECT_EQ(gtia::testing::ReadFile("pal.act"), gtia::testing::ReadFile(palModel));
  ASSERT_EQ(Gtia9({"palette", "--saturation", "0", "-o", "grey.act"}).status, ExitOk);
  const Bytes grey = gtia::testing::ReadFile("grey.act");
  // Without saturation red, green and blue are equal in each of the 256 entries, three bytes
  // apiece.
  for (size_t i = 0; i < 256; ++i) EXPECT_TRUE(grey[3 * i] == grey[3 * i + 1] && grey[3 * i] == grey[3 * i + 2]) << i;
  // A palette file and a machine both name the colours, so giving the two is a wrong command line,
  // as is a gamma out of range.
  EXPECT_EQ(Gtia9({"chart", palModel, "--machine", "pal"}).status, ExitUsage);
  EXPECT_EQ(Gtia9({"palette", "--gamma", "9"}).status, ExitUsage);
}

}  // namespace
}  // namespace gtia9

namespace gtia9 {
namespace {

// The bar has 30 cells and rounds down: 3 of 12 is 7.5 cells, drawn as 7. The count done is padded
// to the width of the total, " 3/12", so the text keeps its length as it grows. A total of one
// drops the plural.
TEST(ProgressBar, TextFillsInProportion) {
  EXPECT_EQ(ProgressBar::Text(0, 7), "[..............................] 0/7 pictures");
  EXPECT_EQ(ProgressBar::Text(3, 12), "[#######.......................]  3/12 pictures");
  EXPECT_EQ(ProgressBar::Text(1, 1), "[##############################] 1/1 picture");
}

}  // namespace
}  // namespace gtia9
