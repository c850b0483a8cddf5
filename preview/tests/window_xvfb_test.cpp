// morrit's window in a real X server: Xvfb, with xdotool to find the window and press a key and
// ImageMagick's `import` to take its picture. Skipped where they are not installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "preview/tests/face_fixtures.h"
#include "preview/tests/xvfb_fixtures.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using namespace std::chrono_literals;

using testing::OutputOnDisplay;
using testing::VirtualDisplay;
using testing::WindowPicture;

// The differences between the window's picture and the expected screen, sampled at the middle
// of picture pixels (4 screen columns, 1 screen row each) across the whole screen.
std::string Mismatches(const WindowPicture& picture, const testing::SlicerFixture& fixture) {
  std::string found;
  for (int y = 2; y < 200; y += 10) {
    for (int x = 1; x < 80; x += 6) {
      const Rgb expected = x < fixture.width && y < fixture.height ? testing::ShownPaletteColour(fixture.At(x, y))
                                                                   : testing::ShownPaletteColour(0);
      const int wx = (4 * x + 2) * picture.width / 320;
      const int wy = (2 * y + 1) * picture.height / 400;
      const Rgb shown = picture.At(wx, wy);
      if (shown != expected && found.size() < 400) {
        found += "pixel " + std::to_string(x) + "," + std::to_string(y) + " shows " + std::to_string(shown.red) + "/" +
                 std::to_string(shown.green) + "/" + std::to_string(shown.blue) + "; ";
      }
    }
  }
  return found;
}

class WindowInXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GTIA_WINDOW_FACE) GTEST_SKIP() << "morrit is built without SDL2, so without its window";
    if (const std::string why = testing::WhyNoWindowTools({"Xvfb", "xdotool", "import"}); !why.empty()) {
      GTEST_SKIP() << why;
    }
    ASSERT_TRUE(std::filesystem::exists(testing::BuiltProgram("morrit"))) << testing::BuiltProgram("morrit");
    display_.emplace();
    ASSERT_NE(display_->Name(), "") << "Xvfb did not start";
    std::filesystem::create_directory("window");
    std::filesystem::create_directory("headless");
    testing::WriteSlicerInputs("window", fixture_);
    testing::WriteSlicerInputs("headless", fixture_);
  }

  const std::string& Display() const { return display_->Name(); }

  // The id of morrit's visible window, waiting up to `limit` seconds; empty when none appears.
  std::string FindWindow(int limit) const {
    const std::string found = OutputOnDisplay(Display(), "timeout " + std::to_string(limit) +
                                                    " xdotool search --sync --onlyvisible --name '^morrit$'");
    return found.substr(0, found.find('\n'));
  }

  // The window of a morrit just started; when none appears, morrit is stopped and it is empty.
  std::string WindowOf(pid_t morrit) const {
    const std::string window = FindWindow(20);
    if (window.empty()) {
      ::kill(morrit, SIGKILL);
      testing::WaitForChild(morrit, 5s);
    }
    return window;
  }

  // Takes pictures of the window until it shows the expected screen or 10 s have passed;
  // returns what was still wrong with the last one.
  std::string WaitForExpectedPicture(const std::string& window, std::optional<WindowPicture>& picture) const {
    std::string mismatches = "no picture taken";
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !mismatches.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
      picture = testing::TakeWindowPicture(Display(), window);
      if (picture) mismatches = Mismatches(*picture, fixture_);
    }
    return mismatches;
  }

  // Starts morrit in the folder "window" on the display, its console in window/console.txt.
  // Its standard input is used up at once, so the window alone ends the wait.
  pid_t StartMorrit() const {
    const pid_t morrit = ::fork();
    if (morrit != 0) return morrit;
    const int empty = ::open("/dev/null", O_RDONLY);
    const int console = ::open("window/console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(empty, STDIN_FILENO);
    ::dup2(console, STDOUT_FILENO);
    ::dup2(console, STDERR_FILENO);
    ::setenv("DISPLAY", Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("MORRIT_SCREENSHOT");
    testing::AllowSystemLibraryLeaks();
    if (::chdir("window") == 0) {
      const std::string program = testing::BuiltProgram("morrit").string();
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }

  // The files and console text are those of a run without any display.
  void ExpectSameAsHeadless(const std::string& console) {
    ASSERT_EQ(testing::RunHeadless(folder_.Path() / "headless"), 0);
    EXPECT_EQ(testing::SlicedFiles("window"), testing::SlicedFiles("headless"));
    const testing::Bytes headlessConsole = testing::ReadFile("headless/console.txt");
    EXPECT_EQ(console, std::string(headlessConsole.begin(), headlessConsole.end()));
  }

  testing::ScratchFolder folder_;
  // 80 pixels fill the screen's width; 60 lines leave the lower part of the screen cleared.
  const testing::SlicerFixture fixture_ = testing::BlockFixture(80, 60, 20, 15);
  std::optional<VirtualDisplay> display_;
};

TEST_F(WindowInXvfb, ShowsTheSlicedPictureRedrawsWhenResizedAndEndsAtAKeyInTheWindow) {
  const pid_t morrit = StartMorrit();
  ASSERT_GT(morrit, 0);
  const std::string window = WindowOf(morrit);
  ASSERT_NE(window, "") << "no window named morrit appeared";

  std::optional<WindowPicture> picture;
  EXPECT_EQ(WaitForExpectedPicture(window, picture), "");
  if (picture) {
    EXPECT_EQ(picture->width * 3, picture->height * 4) << picture->width << " x " << picture->height;
    EXPECT_EQ(picture->width % 320, 0) << "a whole factor";
  }
  // A new size of the same shape is filled with the picture again.
  OutputOnDisplay(Display(), "xdotool windowsize --sync " + window + " 640 480");
  EXPECT_EQ(WaitForExpectedPicture(window, picture), "") << "after the resize";
  if (picture) {
    EXPECT_EQ(picture->width, 640);
  }

  int status = 0;
  EXPECT_EQ(::waitpid(morrit, &status, WNOHANG), 0) << "morrit ended before a key was pressed";
  OutputOnDisplay(Display(), "xdotool windowfocus --sync " + window + " key x");
  EXPECT_EQ(testing::WaitForChild(morrit, 10s), 0) << "morrit did not end with status 0 after the key";
  EXPECT_EQ(FindWindow(1), "") << "the window is still there";
  const testing::Bytes console = testing::ReadFile("window/console.txt");
  ExpectSameAsHeadless(std::string(console.begin(), console.end()));
}

#if GTIA_TEST_CLOSES_WINDOW
TEST_F(WindowInXvfb, ClosingTheWindowEndsTheWait) {
  const pid_t morrit = StartMorrit();
  ASSERT_GT(morrit, 0);
  const std::string window = WindowOf(morrit);
  ASSERT_NE(window, "") << "no window named morrit appeared";
  std::optional<WindowPicture> picture;
  EXPECT_EQ(WaitForExpectedPicture(window, picture), "") << "the wait has begun";
  EXPECT_TRUE(testing::AskToClose(Display(), window));
  EXPECT_EQ(testing::WaitForChild(morrit, 10s), 0);
  const testing::Bytes console = testing::ReadFile("window/console.txt");
  ExpectSameAsHeadless(std::string(console.begin(), console.end()));
}
#endif

TEST_F(WindowInXvfb, AKeyTypedInTheTerminalEndsTheWaitToo) {
  if (const std::string why = testing::WhyNoPseudoTerminal(); !why.empty()) GTEST_SKIP() << why;
  int status = -1;
  const std::string printed = testing::RunOnTerminal(
      folder_.Path() / "window", Display(), 100, [&](const std::string&) { return !FindWindow(1).empty(); }, status);
  EXPECT_EQ(status, 0);
  // With a window there is no terminal view: the terminal shows the console text alone.
  ExpectSameAsHeadless(printed);
}

}  // namespace
}  // namespace gtia
