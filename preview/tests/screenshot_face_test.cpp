// MORRIT_SCREENSHOT against the in-memory screen: the picture written is the screen as the key
// wait (or, without one, the program end) found it, and writing it changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "preview/preview_faces.h"
#include "preview/screen_png.h"
#include "preview/screenshot_face.h"
#include "tests/support/capturing_options.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

// A key input that holds `keys` and then ends.
class KeyPipe {
 public:
  explicit KeyPipe(const std::string& keys) {
    if (::pipe(ends_) != 0) ADD_FAILURE() << "pipe";
    if (::write(ends_[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "write";
    ::close(ends_[1]);
  }
  ~KeyPipe() { ::close(ends_[0]); }
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;
  int ReadEnd() const { return ends_[0]; }

 private:
  int ends_[2] = {-1, -1};
};

// Sets colour table entry `entry` and plots a short run of it, as the slicer's lines do.
void Paint(PreviewDisplay& display, int entry, int red, int green, int blue, int y) {
  display.WriteIndexPort(entry);
  display.WriteDataPort(red);
  display.WriteDataPort(green);
  display.WriteDataPort(blue);
  for (int x = 0; x < 8; ++x) display.Plot(x, y, entry);
}

struct ScreenshotRun : ::testing::Test {
  testing::ScratchFolder folder;
  std::string console;
};

TEST_F(ScreenshotRun, TheKeyWaitWritesTheScreenAsItIsThenAndLeavesItAlone) {
  KeyPipe keys("x");
  Program program(testing::CapturingOptions("MORRIT", 40, console, keys.ReadEnd()));
  PreviewDisplay display(MakeScreenshotFace(nullptr, "shot.png"));
  display.SetMode(program);
  Paint(display, 7, 63, 32, 0, 0);
  Paint(display, 8, 1, 2, 3, 199);
  EXPECT_FALSE(testing::Exists("shot.png")) << "nothing is written before the key wait";

  const Screen before = display.GetScreen();
  EXPECT_TRUE(display.WaitForKey(program));
  ASSERT_TRUE(testing::Exists("shot.png"));
  EXPECT_EQ(testing::ReadFile("shot.png"), EncodeScreenPng(before));
  EXPECT_EQ(display.GetScreen().pixels, before.pixels);
  EXPECT_EQ(display.GetScreen().colourTable, before.colourTable);

  // What is drawn after the key wait is not what the user looked at: the picture stays.
  Paint(display, 9, 5, 5, 5, 100);
  display.Restore();
  EXPECT_EQ(testing::ReadFile("shot.png"), EncodeScreenPng(before));
  EXPECT_EQ(console, "");
}

TEST_F(ScreenshotRun, AProgramEndBeforeTheKeyWaitKeepsTheLinesDrawnSoFar) {
  Program program(testing::CapturingOptions("MORRIT", 40, console));
  PreviewDisplay display(MakeScreenshotFace(nullptr, "partial.png"));
  display.SetMode(program);
  Paint(display, 3, 10, 20, 30, 0);
  const Screen drawn = display.GetScreen();
  display.Restore();
  ASSERT_TRUE(testing::Exists("partial.png"));
  EXPECT_EQ(testing::ReadFile("partial.png"), EncodeScreenPng(drawn));
}

TEST_F(ScreenshotRun, APictureThatCannotBeWrittenIsReportedOnStandardErrorOnly) {
  KeyPipe keys("x");
  Program program(testing::CapturingOptions("MORRIT", 40, console, keys.ReadEnd()));
  PreviewDisplay display(MakeScreenshotFace(nullptr, "missing/shot.png"));
  display.SetMode(program);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(display.WaitForKey(program)) << "the key wait goes on";
  display.Restore();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("missing/shot.png"), std::string::npos) << errors;
  EXPECT_NE(errors.find("No such file or directory"), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line, not one per attempt: " << errors;
  EXPECT_EQ(console, "");
}

// Without a display and with standard output not a terminal (as under ctest), no face is
// made; MORRIT_SCREENSHOT alone still gives one, which writes the picture.
TEST(PreviewFaceChoice, HeadlessUnlessAScreenshotIsAskedFor) {
  if (::isatty(STDOUT_FILENO) == 1) GTEST_SKIP() << "standard output is a terminal";
  struct SavedVariable {
    std::string name;
    std::optional<std::string> value;
    explicit SavedVariable(std::string variable) : name(std::move(variable)) {
      if (const char* was = std::getenv(name.c_str())) value = was;
      ::unsetenv(name.c_str());
    }
    ~SavedVariable() {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  };
  SavedVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY"), screenshot("MORRIT_SCREENSHOT");
  EXPECT_EQ(MakePreviewFace(), nullptr);
  ::setenv("MORRIT_SCREENSHOT", "", 1);
  EXPECT_EQ(MakePreviewFace(), nullptr) << "an empty value names no file";
  ::setenv("MORRIT_SCREENSHOT", "shot.png", 1);
  EXPECT_NE(MakePreviewFace(), nullptr);
}

}  // namespace
}  // namespace gtia
