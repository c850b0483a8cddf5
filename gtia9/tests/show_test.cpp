// gtia9 show --terminal and --window: the picture of preview.png, printed in the terminal and
// shown in a window of a virtual X server.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "common/rgb_picture.h"
#include "gtia9/commands.h"
#include "gtia9/tests/gtia9_run.h"
#include "preview/terminal_picture.h"
#include "preview/tests/face_fixtures.h"
#include "preview/tests/xvfb_fixtures.h"
#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

using namespace std::chrono_literals;
using gtia::RgbPicture;
using testing::Gtia9;
using testing::Outcome;

const std::string Folder = "out/astronaut_80x192";

// The sample converted into out/astronaut_80x192.
void ConvertSample() {
  const Outcome convert = Gtia9({"convert", (gtia::testing::DataFolder() / "astronaut_80x192.bmp").string(), "-o", "out"});
  ASSERT_EQ(convert.status, ExitOk) << convert.err;
}

// A PNG read back with stb's decoder; empty when it cannot be read.
RgbPicture ReadPng(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (pixels == nullptr) return {};
  RgbPicture picture{width, height, std::vector<uint8_t>(pixels, pixels + 3 * width * height)};
  stbi_image_free(pixels);
  return picture;
}

// The variable set for the object's life, restored after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (previous_) ::setenv(name_, previous_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// The terminal shows preview.png of each machine's pixel shape, as wide as the terminal.
TEST(ShowTerminal, PrintsThePreviewOfTheMachineAtTheTerminalWidth) {
  gtia::testing::ScratchFolder folder;
  ConvertSample();
  const ScopedVariable columns("COLUMNS", "60");
  // 60 unless the tests themselves print to a terminal: then its width.
  const int width = gtia::TerminalWidth(STDOUT_FILENO);
  std::vector<size_t> lines;
  for (const std::string machine : {"ntsc", "pal"}) {
    SCOPED_TRACE(machine);
    ASSERT_EQ(Gtia9({"show", Folder, "--machine", machine, "-o", machine + ".png"}).status, ExitOk);
    const RgbPicture preview = ReadPng(machine + ".png");
    ASSERT_GT(preview.width, 0);
    const Outcome run = Gtia9({"show", Folder, "--machine", machine, "--terminal"});
    EXPECT_EQ(run.status, ExitOk);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, gtia::TerminalPicture(preview, width));
    lines.push_back(static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')));
  }
  EXPECT_NE(lines[0], lines[1]) << "the two machines' pixels have different shapes";
}

TEST(ShowTerminal, ExcludesTheWindow) {
  gtia::testing::ScratchFolder folder;
  const Outcome run = Gtia9({"show", ".", "--terminal", "--window"});
  EXPECT_EQ(run.status, ExitUsage);
  EXPECT_EQ(run.out, "");
}

// gtia9 run as its own process with the shell's `variables` before it; its status, what it
// printed on standard error in err.txt.
int RunBuiltGtia9(const std::string& variables, const std::string& arguments) {
  const std::string program = gtia::testing::BuiltProgram("gtia9").string();
  return gtia::testing::RunCommand(variables + " '" + program + "' " + arguments + " > /dev/null 2> err.txt");
}

std::string Printed(const char* file) {
  const gtia::testing::Bytes bytes = gtia::testing::ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

// SDL2 is loaded only for a window: a start that opens none loads none of the libraries it
// brings (sound, X11, Wayland, D-Bus).
TEST(ShowWindowSdl, IsNotLoadedAtTheStart) {
  gtia::testing::ScratchFolder folder;
  ASSERT_EQ(RunBuiltGtia9("LD_DEBUG=libs", "--version"), 0);
  const std::string loaded = Printed("err.txt");
  ASSERT_NE(loaded.find("libc.so.6"), std::string::npos) << "the loader did not say what it loads";
  EXPECT_EQ(loaded.find("libSDL2"), std::string::npos);
}

// Where SDL2 cannot be loaded (not installed, or too old to have a function gtia9 calls), the
// window is refused with the loader's reason and what to do instead.
TEST(ShowWindowSdl, NotLoadableSaysWhatToInstallOrUseInstead) {
  if (!GTIA_WINDOW_FACE) GTEST_SKIP() << "gtia9 is built without SDL2, so without its window";
  gtia::testing::ScratchFolder folder;
  ConvertSample();
  const struct {
    const char* library;
    const char* reason;
  } cases[] = {
      {"/nonexistent/libSDL2-2.0.so.0", "/nonexistent/libSDL2-2.0.so.0: cannot open shared object file"},
      {"libz.so.1", "libz.so.1: undefined symbol: SDL_"},
  };
  for (const auto& [library, reason] : cases) {
    SCOPED_TRACE(library);
    // A display named, so that only SDL2 is missing.
    EXPECT_EQ(RunBuiltGtia9(std::string("DISPLAY=:99 GTIA9_SDL_LIBRARY=") + library, "show " + Folder + " --window"),
              ExitFailed);
    const std::string err = Printed("err.txt");
    EXPECT_EQ(err.rfind("gtia9: SDL2 could not be loaded (", 0), 0u) << err;
    EXPECT_NE(err.find(reason), std::string::npos) << err;
    const std::string advice = "): install libsdl2-2.0-0, or use --terminal / -o FILE.png\n";
    EXPECT_TRUE(err.size() > advice.size() && err.ends_with(advice)) << err;
  }
}

// Where SDL puts the picture in a window of `width` x `height`: as large as its shape allows,
// centred (SDL_RenderSetLogicalSize).
struct Placed {
  int x, y, width, height;
};
Placed PlacedIn(int width, int height, const RgbPicture& picture) {
  const float scale = std::min(static_cast<float>(width) / static_cast<float>(picture.width),
                               static_cast<float>(height) / static_cast<float>(picture.height));
  const int shownWidth = static_cast<int>(static_cast<float>(picture.width) * scale);
  const int shownHeight = static_cast<int>(static_cast<float>(picture.height) * scale);
  return {(width - shownWidth) / 2, (height - shownHeight) / 2, shownWidth, shownHeight};
}

// What is wrong with the window's picture, scaled from `preview` into `placed` and black
// around it; empty when nothing is. Each display pixel (10.3 x 3 pixels of preview.png) is
// looked at in its middle, where the nearest pixel of the scaled picture is that display pixel
// whichever way the scaling rounds; the 3 x 3 window pixels around the middle are accepted.
// Scaled by the nearest pixel, the picture has no colour that preview.png does not have.
std::string WrongInScaledPicture(const gtia::testing::WindowPicture& shown, const RgbPicture& preview,
                                 const Placed& placed) {
  std::string wrong;
  const auto note = [&wrong](const std::string& what) {
    if (wrong.size() < 300) wrong += what + "; ";
  };
  const auto key = [](const gtia::Rgb& c) { return c.red << 16 | c.green << 8 | c.blue; };
  std::set<int> colours;
  for (int y = 0; y < preview.height; ++y) {
    for (int x = 0; x < preview.width; ++x) {
      const uint8_t* p = preview.Pixel(x, y);
      colours.insert(key(gtia::Rgb{p[0], p[1], p[2]}));
    }
  }
  const gtia::Rgb black{};
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      // The rows and columns at the picture's edges may be either, as the scaling rounds.
      const bool outside = x < placed.x - 1 || x > placed.x + placed.width || y < placed.y - 1 ||
                           y > placed.y + placed.height;
      const bool inside = x > placed.x && x < placed.x + placed.width - 1 && y > placed.y &&
                          y < placed.y + placed.height - 1;
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      if (outside && shown.At(x, y) != black) note("not black at " + where);
      if (inside && !colours.contains(key(shown.At(x, y)))) note("a colour not in preview.png at " + where);
    }
  }
  for (int line = 1; line < 192; line += 7) {
    for (int column = 0; column < 80; column += 3) {
      const int px = (2 * column + 1) * preview.width / 160, py = (2 * line + 1) * preview.height / 384;
      const uint8_t* p = preview.Pixel(px, py);
      const gtia::Rgb expected{p[0], p[1], p[2]};
      const int wx = placed.x + px * placed.width / preview.width, wy = placed.y + py * placed.height / preview.height;
      bool found = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int sx = std::clamp(wx + dx, 0, shown.width - 1), sy = std::clamp(wy + dy, 0, shown.height - 1);
          found = found || shown.At(sx, sy) == expected;
        }
      }
      if (!found) note("display pixel " + std::to_string(column) + "," + std::to_string(line));
    }
  }
  return wrong;
}

class ShowWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GTIA_WINDOW_FACE) GTEST_SKIP() << "gtia9 is built without SDL2, so without its window";
    if (const std::string why = gtia::testing::WhyNoWindowTools({"Xvfb", "xdotool", "import"}); !why.empty()) {
      GTEST_SKIP() << why;
    }
    display_.emplace();
    ASSERT_NE(display_->Name(), "") << "Xvfb did not start";
    ConvertSample();
    preview_ = ReadPng(Folder + "/preview.png");
    ASSERT_EQ(preview_.width, 823);
  }
  void TearDown() override {
    if (show_ > 0) {
      ::kill(show_, SIGKILL);
      gtia::testing::WaitForChild(show_, 5s);
    }
  }

  const std::string& Display() const { return display_->Name(); }

  // Starts `gtia9 show --window` on the display, what it prints in show.txt, and returns its
  // window's id once it is shown; empty (and gtia9 stopped) when none appears.
  std::string StartShow() {
    show_ = ::fork();
    if (show_ == 0) {
      const int empty = ::open("/dev/null", O_RDONLY);
      const int printed = ::open("show.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(empty, STDIN_FILENO);
      ::dup2(printed, STDOUT_FILENO);
      ::dup2(printed, STDERR_FILENO);
      ::setenv("DISPLAY", Display().c_str(), 1);
      ::unsetenv("WAYLAND_DISPLAY");
      gtia::testing::AllowSystemLibraryLeaks();
      const std::string program = gtia::testing::BuiltProgram("gtia9").string();
      ::execl(program.c_str(), program.c_str(), "show", Folder.c_str(), "--window", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string found = gtia::testing::OutputOnDisplay(
        Display(), "timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(show_));
    return found.substr(0, found.find('\n'));
  }

  // Takes pictures of the window until `wrong` finds nothing wrong with one or 10 s have passed;
  // returns what was still wrong with the last one.
  template <typename Check>
  std::string WaitForPicture(const std::string& window, Check wrong) const {
    std::string found = "no picture taken";
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !found.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
      if (const auto shown = gtia::testing::TakeWindowPicture(Display(), window)) found = wrong(*shown);
    }
    return found;
  }

  // preview.png itself, pixel for pixel, in a window of its size.
  std::string WaitForPreview(const std::string& window) const {
    return WaitForPicture(window, [this](const gtia::testing::WindowPicture& shown) -> std::string {
      if (shown.width != preview_.width || shown.height != preview_.height) {
        return "the window is " + std::to_string(shown.width) + " x " + std::to_string(shown.height);
      }
      return shown.rgb == preview_.rgb ? "" : "other pixels than preview.png";
    });
  }

  // gtia9 ends with status 0 within 10 s, having printed nothing, and its window is gone.
  void ExpectEnded(const std::string& window) {
    EXPECT_EQ(gtia::testing::WaitForChild(show_, 10s), 0) << "gtia9 did not end with status 0";
    show_ = -1;
    EXPECT_EQ(gtia::testing::ReadFile("show.txt"), gtia::testing::Bytes{});
    EXPECT_EQ(gtia::testing::OutputOnDisplay(Display(), "xdotool getwindowname " + window), "") << "still there";
  }

  bool StillRunning() const {
    int status = 0;
    return ::waitpid(show_, &status, WNOHANG) == 0;
  }

  gtia::testing::ScratchFolder folder_;
  std::optional<gtia::testing::VirtualDisplay> display_;
  RgbPicture preview_;
  pid_t show_ = -1;
};

TEST_F(ShowWindow, IsTitledWithThePicturesNameShowsItsPreviewAndKeepsItsShapeWhenResized) {
  const std::string window = StartShow();
  ASSERT_NE(window, "") << "no window of gtia9 appeared";
  EXPECT_EQ(gtia::testing::OutputOnDisplay(Display(), "xdotool getwindowname " + window),
            "astronaut_80x192 \u2014 gtia9\n");
  // Window managers read a title that is not plain ASCII from the UTF-8 property.
  if (!gtia::testing::FindOnPath("xprop").empty()) {
    EXPECT_EQ(gtia::testing::OutputOnDisplay(Display(), "xprop -id " + window + " _NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"astronaut_80x192 \u2014 gtia9\"\n");
  }
  EXPECT_EQ(WaitForPreview(window), "");

  // Narrower and wider than the picture's shape: black bars above and below, then left and right.
  for (const std::pair<int, int>& size : {std::pair{600, 600}, std::pair{1000, 400}}) {
    const int width = size.first, height = size.second;
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    gtia::testing::OutputOnDisplay(Display(), "xdotool windowsize --sync " + window + " " + std::to_string(width) +
                                                  " " + std::to_string(height));
    const Placed placed = PlacedIn(width, height, preview_);
    EXPECT_EQ(WaitForPicture(window,
                             [&](const gtia::testing::WindowPicture& shown) -> std::string {
                               if (shown.width != width || shown.height != height) {
                                 return "the window is " + std::to_string(shown.width) + " x " +
                                        std::to_string(shown.height);
                               }
                               return WrongInScaledPicture(shown, preview_, placed);
                             }),
              "");
  }

  // A modifier alone types nothing; another key ends it.
  gtia::testing::OutputOnDisplay(Display(), "xdotool windowfocus --sync " + window + " key shift");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(StillRunning()) << "gtia9 ended at Shift";
  gtia::testing::OutputOnDisplay(Display(), "xdotool windowfocus --sync " + window + " key x");
  ExpectEnded(window);
}

TEST_F(ShowWindow, EscapeEndsIt) {
  const std::string window = StartShow();
  ASSERT_NE(window, "") << "no window of gtia9 appeared";
  EXPECT_EQ(WaitForPreview(window), "");
  gtia::testing::OutputOnDisplay(Display(), "xdotool windowfocus --sync " + window + " key Escape");
  ExpectEnded(window);
}

TEST_F(ShowWindow, ItsCloseButtonEndsIt) {
  if (!GTIA_TEST_CLOSES_WINDOW) GTEST_SKIP() << "the tests are built without Xlib, which closes the window";
  const std::string window = StartShow();
  ASSERT_NE(window, "") << "no window of gtia9 appeared";
  EXPECT_EQ(WaitForPreview(window), "");
  EXPECT_TRUE(gtia::testing::AskToClose(Display(), window));
  ExpectEnded(window);
}

}  // namespace
}  // namespace gtia9
