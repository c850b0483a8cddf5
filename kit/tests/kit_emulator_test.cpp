// The installed kit in MAME: cmake --install into a scratch prefix, the installed gtia9 exports a
// folder's display files with --asm, ca65 and ld65 assemble the exported folder as it is, and
// the installed frame_counter.s with the installed sources; MAME's 800XL, NTSC (a800xl) and PAL
// (a800xlp), runs both under the viewer's test ROM (viewer/tests/mame_session.h). Every pixel
// that MAME shows must have the decoder's colour, and the counter program must count every frame
// and get the cycles that docs/coder-kit.md promises it. Skipped, saying so, without cc65, MAME
// or gtia9.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "kit/tests/kit_assembly.h"
#include "viewer/tests/mame_session.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {
namespace {

const std::filesystem::path BuildFolder = GTIA_BUILD_DIR;
constexpr const char* CMake = GTIA_CMAKE;

constexpr bool HaveGtia9() {
  return GTIA_KIT_HAVE_GTIA9 != 0;
}

// The files the installed kit shares with every exported folder.
constexpr const char* SharedSources[] = {"hardware.inc", "line_kernel.inc", "show_picture.inc", "show.s", "picture.cfg"};

// One install for the whole suite, into a scratch prefix.
class InstalledKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveGtia9() || !HaveCc65() || FindMame().empty() || !HaveStb()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "gtia9-kit-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    prefix_ = new std::filesystem::path(pattern);
    const std::string install = std::string(CMake) + " --install '" + BuildFolder.string() + "' --prefix '" +
                                (*prefix_ / "prefix").string() + "' > '" + (*prefix_ / "install.log").string() + "' 2>&1";
    installed_ = RunCommand(install) == 0;
  }
  static void TearDownTestSuite() {
    if (prefix_ == nullptr) return;
    std::error_code ignored;
    std::filesystem::remove_all(*prefix_, ignored);
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override {
    if (!HaveGtia9()) GTEST_SKIP() << "gtia9 is not built: there is no kit to export";
    if (!HaveCc65()) GTEST_SKIP() << "cc65 is not installed: the kit is not assembled";
    if (FindMame().empty()) GTEST_SKIP() << "MAME is not installed: the kit is not run in an emulator";
    if (!HaveStb()) GTEST_SKIP() << "built without stb_image (libstb-dev): MAME's snapshot cannot be read";
    ASSERT_NE(prefix_, nullptr);
    ASSERT_TRUE(installed_) << "cmake --install failed: " << std::string(ReadFileText(*prefix_ / "install.log"));
  }
  static std::filesystem::path Prefix() { return *prefix_ / "prefix"; }
  static std::filesystem::path SharedAsm() { return Prefix() / "share/gtia9/asm"; }

  static std::string ReadFileText(const std::filesystem::path& path) {
    const Bytes bytes = Exists(path) ? ReadFile(path) : Bytes{};
    return {bytes.begin(), bytes.end()};
  }

 private:
  static std::filesystem::path* prefix_;
  static bool installed_;
};
std::filesystem::path* InstalledKit::prefix_ = nullptr;
bool InstalledKit::installed_ = false;

// `files` as display files in `folder`, exported there by the installed gtia9 and assembled as
// docs/coder-kit.md says; the folder's asm/picture.xex and asm/picture.o are made.
void ExportAndAssemble(const std::filesystem::path& prefix, const DisplayFiles& files, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  WriteFile(folder / PackedPixelFileName, files.packed);
  WriteFile(folder / InitialRegisterFileName, Bytes(files.initial.begin(), files.initial.end()));
  WriteFile(folder / ChangeTableFileName, ChangeTableFileBytes(files));
  ASSERT_TRUE(RunIn(folder, "env -i PATH=/usr/bin:/bin '" + (prefix / "bin/gtia9").string() + "' export . --asm"));
  for (const char* name : SharedSources) {
    EXPECT_EQ(ReadFile(folder / "asm" / name), ReadFile(prefix / "share/gtia9/asm" / name))
        << name << " of the exported folder is not the installed one";
  }
  ASSERT_TRUE(RunIn(folder / "asm", "ca65 picture.s && ca65 show.s && ld65 -C picture.cfg -o picture.xex show.o picture.o"));
}

struct KitCase {
  const char* name;
  int width, height;
  int shownLines, shownPixelsPerLine;  // what MAME's screen shows of the picture
};
void PrintTo(const KitCase& c, std::ostream* out) { *out << c.name; }

class KitInMame : public InstalledKit, public ::testing::WithParamInterface<std::tuple<const char*, KitCase>> {};

TEST_P(KitInMame, ExportedExampleShowsEveryLineAsTheDecoder) {
  const auto& [machine, c] = GetParam();
  ScratchFolder scratch;
  const DisplayFiles files = RandomDisplayFiles(c.width, c.height, 1919);
  ExportAndAssemble(Prefix(), files, scratch.Path() / "picture");
  if (HasFailure()) return;
  MameRun run;
  run.machine = machine;
  run.xex = ReadFile(scratch.Path() / "picture/asm/picture.xex");
  // From frame 58 CRITIC is set, so the operating system's vertical blank no longer copies the
  // shadow registers: the picture must still show whole, frame after frame.
  run.plan = {"58 snap", PokeLine(58, Critical, 1), "60 snap", "61 snap", "62 snap", "63 exit"};
  const MameResult result = RunInMame(FindMame(), run);
  ASSERT_EQ(result.snapshots.size(), 4u);
  // The kit's display list is the viewer's, so its picture lies where the viewer's does.
  const auto image = BuildViewerImage(files, XexScreenStart);
  ASSERT_TRUE(image);
  for (size_t i = 0; i < result.snapshots.size(); ++i) {
    const Comparison shown = CompareByIdentity(result.snapshots[i], files, *image);
    EXPECT_EQ(shown.lines, c.shownLines) << "snapshot " << i;
    EXPECT_EQ(shown.pixels, c.shownLines * c.shownPixelsPerLine) << "snapshot " << i;
    EXPECT_EQ(shown.wrong, 0) << "snapshot " << i << "\n" << shown.firstFaults;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, KitInMame,
                         ::testing::Combine(::testing::Values("a800xl", "a800xlp"),
                                            ::testing::Values(KitCase{"Normal192Lines", 80, 192, 192, 80},
                                                              // MAME shows scan lines 15..246, 83 pixels of 96.
                                                              KitCase{"WideTallest", 96, 239, 232, 83})),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param)) + "_" + std::get<1>(test.param).name;
                         });

class KitProgramInMame : public InstalledKit, public ::testing::WithParamInterface<const char*> {};

// frame_counter.s, assembled from the installed sources with the exported picture: its vertical
// blank routine counts every frame, its main loop gets the cycles of the lines outside the
// picture, and the picture still shows line for line.
TEST_P(KitProgramInMame, ProgramWithWorkOfItsOwnStillShowsThePicture) {
  const char* machine = GetParam();
  ScratchFolder scratch;
  const DisplayFiles files = RandomDisplayFiles(80, 192, 2026);
  ExportAndAssemble(Prefix(), files, scratch.Path() / "picture");
  if (HasFailure()) return;
  const std::filesystem::path shared = SharedAsm();
  ASSERT_TRUE(RunIn(scratch.Path() / "picture/asm",
                    "ca65 -I '" + shared.string() + "' -o frame_counter.o '" + (shared / "frame_counter.s").string() +
                        "' && ld65 -C '" + (shared / "picture.cfg").string() +
                        "' -Ln counter.labels -o counter.xex frame_counter.o picture.o"));
  const auto labels = ReadLabels(scratch.Path() / "picture/asm/counter.labels");
  ASSERT_EQ(labels.count("FrameCount") + labels.count("LoopCount"), 2u);
  constexpr int First = 50, Last = 90;
  MameRun run;
  run.machine = machine;
  run.xex = ReadFile(scratch.Path() / "picture/asm/counter.xex");
  run.plan = {DumpLine(First, labels.at("FrameCount"), 5), std::to_string(Last) + " snap",
              DumpLine(Last, labels.at("FrameCount"), 5), std::to_string(Last + 1) + " exit"};
  const MameResult result = RunInMame(FindMame(), run);
  ASSERT_EQ(result.snapshots.size(), 1u);
  const auto image = BuildViewerImage(files, XexScreenStart);
  ASSERT_TRUE(image);
  const Comparison shown = CompareByIdentity(result.snapshots[0], files, *image);
  EXPECT_EQ(shown.lines, 192);
  EXPECT_EQ(shown.wrong, 0) << shown.firstFaults;

  ASSERT_EQ(result.dumps.size(), 2u);
  const auto frames = [&](size_t dump) { return result.dumps[dump][0] | result.dumps[dump][1] << 8; };
  const auto rounds = [&](size_t dump) {
    return result.dumps[dump][2] | result.dumps[dump][3] << 8 | result.dumps[dump][4] << 16;
  };
  EXPECT_EQ(frames(1) - frames(0), Last - First) << "the vertical blank routine missed frames";
  // docs/coder-kit.md: the lines outside the picture, less the blank line above it whose
  // interrupt starts the kernel, at 114 cycles less 9 of refresh, less the display-list bytes
  // (3 instructions for the 24 blank lines above, the jump's 3) and the vertical blank's routine
  // (the test ROM's takes less than 300 cycles). No more than the whole of those lines and of
  // the two the kernel starts and ends in.
  const int frameLines = std::string(machine) == "a800xlp" ? 312 : 262, height = 192;
  const double cyclesPerFrame = 9.0 * (rounds(1) - rounds(0)) / (Last - First);
  std::cout << machine << ": the main loop got " << cyclesPerFrame << " cycles a frame\n";
  EXPECT_GE(cyclesPerFrame, (frameLines - height - 1) * 105 - 3 - 3 - 300);
  EXPECT_LE(cyclesPerFrame, (frameLines - height + 1) * 114);
}

INSTANTIATE_TEST_SUITE_P(Machines, KitProgramInMame, ::testing::Values("a800xl", "a800xlp"));

}  // namespace
}  // namespace gtia::testing
