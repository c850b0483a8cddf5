// The window in a real X server: Xvfb, with xdotool to find the window and press a key and
// ImageMagick's `import` to take its picture. Skipped where they are not installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if GTIA_TEST_CLOSES_WINDOW
#include <X11/Xlib.h>
#endif

#include "preview/tests/face_fixtures.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using namespace std::chrono_literals;

// A virtual X server on a display number it picks itself; stopped with the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int numberPipe[2];
    if (::pipe(numberPipe) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(numberPipe[0]);
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDOUT_FILENO);
      ::dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(numberPipe[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(numberPipe[1]);
    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{numberPipe[0], POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(numberPipe[0], &c, 1) != 1) break;
      number += c;
    }
    ::close(numberPipe[0]);
    if (const size_t end = number.find('\n'); end != std::string::npos) name_ = std::string(":").append(number, 0, end);
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      testing::WaitForChild(pid_, 5s);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& Name() const { return name_; }  // empty when the server did not start

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Runs a command on the display and returns its standard output.
std::string Output(const std::string& display, const std::string& command) {
  std::string text;
  std::FILE* pipe = ::popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  ::pclose(pipe);
  return text;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

// A binary PPM (P6, maximum 255), as `import` writes it.
std::optional<Picture> ReadPpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  Picture picture;
  int maximum = 0;
  in >> magic >> picture.width >> picture.height >> maximum;
  if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  in.get();
  picture.rgb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  if (!in) return std::nullopt;
  return picture;
}

// The differences between the window's picture and the expected screen, sampled at the middle
// of picture pixels (4 screen columns, 1 screen row each) across the whole screen.
std::string Mismatches(const Picture& picture, const testing::SlicerFixture& fixture) {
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
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (testing::FindOnPath(tool).empty()) {
        GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool imagemagick)";
      }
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
    const std::string found = Output(Display(), "timeout " + std::to_string(limit) +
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
  std::string WaitForExpectedPicture(const std::string& window, std::optional<Picture>& picture) const {
    std::string mismatches = "no picture taken";
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !mismatches.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
      // Bounded: import given no window waits for a click that never comes.
      picture = ReadPpm(Output(Display(), "timeout 10 import -window " + window + " -depth 8 ppm:-"));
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

  std::optional<Picture> picture;
  EXPECT_EQ(WaitForExpectedPicture(window, picture), "");
  if (picture) {
    EXPECT_EQ(picture->width * 3, picture->height * 4) << picture->width << " x " << picture->height;
    EXPECT_EQ(picture->width % 320, 0) << "a whole factor";
  }
  // A new size of the same shape is filled with the picture again.
  Output(Display(), "xdotool windowsize --sync " + window + " 640 480");
  EXPECT_EQ(WaitForExpectedPicture(window, picture), "") << "after the resize";
  if (picture) {
    EXPECT_EQ(picture->width, 640);
  }

  int status = 0;
  EXPECT_EQ(::waitpid(morrit, &status, WNOHANG), 0) << "morrit ended before a key was pressed";
  Output(Display(), "xdotool windowfocus --sync " + window + " key x");
  EXPECT_EQ(testing::WaitForChild(morrit, 10s), 0) << "morrit did not end with status 0 after the key";
  EXPECT_EQ(FindWindow(1), "") << "the window is still there";
  const testing::Bytes console = testing::ReadFile("window/console.txt");
  ExpectSameAsHeadless(std::string(console.begin(), console.end()));
}

#if GTIA_TEST_CLOSES_WINDOW
// What a window manager sends when the user clicks the window's close button.
bool AskToClose(const std::string& display, const std::string& window) {
  ::Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event) != 0;
  XCloseDisplay(connection);
  return sent;
}

TEST_F(WindowInXvfb, ClosingTheWindowEndsTheWait) {
  const pid_t morrit = StartMorrit();
  ASSERT_GT(morrit, 0);
  const std::string window = WindowOf(morrit);
  ASSERT_NE(window, "") << "no window named morrit appeared";
  std::optional<Picture> picture;
  EXPECT_EQ(WaitForExpectedPicture(window, picture), "") << "the wait has begun";
  EXPECT_TRUE(AskToClose(Display(), window));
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
