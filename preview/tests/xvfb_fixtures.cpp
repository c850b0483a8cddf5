/*
 * Gives window tests a private X server, a way to run shell commands against it, and the pictures
 * those commands return. A VirtualDisplay starts Xvfb and yields its name once clients can
 * connect. That name is then passed as a string to the other functions, which keep no state
 * between calls. A window picture travels from `import` through a pipe as binary PPM text and is
 * checked before it is handed over.
 */
#include "preview/tests/xvfb_fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#if GTIA_TEST_CLOSES_WINDOW
#include <X11/Xlib.h>
#endif

#include "preview/tests/face_fixtures.h"

namespace gtia::testing {

using namespace std::chrono_literals;

// When the pipe or fork fails, or Xvfb exits or stays silent for 15 s, name_ is not set here, so
// callers must check Name() before using the display.
VirtualDisplay::VirtualDisplay() {
  int numberPipe[2];
  if (::pipe(numberPipe) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(numberPipe[0]);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    // pipe() sets no close-on-exec flag, so this descriptor stays open in Xvfb under the same
    // number.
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
    // Waiting in slices of 100 ms lets the loop test the deadline even when Xvfb writes nothing.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(numberPipe[0], &c, 1) != 1) break;
    number += c;
  }
  ::close(numberPipe[0]);
  // The newline is left out: "99\n" becomes ":99".
  if (const size_t end = number.find('\n'); end != std::string::npos) name_ = std::string(":").append(number, 0, end);
}

VirtualDisplay::~VirtualDisplay() {
  // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    WaitForChild(pid_, 5s);
  }
}

std::string WhyNoWindowTools(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (FindOnPath(tool).empty()) return tool + " is not installed (apt-get install xvfb xdotool imagemagick)";
  }
  return {};
}

std::string OutputOnDisplay(const std::string& display, const std::string& command) {
  std::string text;
  std::FILE* pipe = ::popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  ::pclose(pipe);
  return text;
}

std::optional<WindowPicture> ReadPpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  WindowPicture picture;
  int maximum = 0;
  in >> magic >> picture.width >> picture.height >> maximum;
  if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  // Extraction stops right after the maximum, so this drops the single whitespace byte before the
  // pixels; otherwise every colour would shift by one byte.
  in.get();
  picture.rgb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  if (!in) return std::nullopt;
  return picture;
}

std::optional<WindowPicture> TakeWindowPicture(const std::string& display, const std::string& window) {
  // Bounded: import given no window waits for a click that never comes.
  return ReadPpm(OutputOnDisplay(display, "timeout 10 import -window " + window + " -depth 8 ppm:-"));
}

#if GTIA_TEST_CLOSES_WINDOW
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
  // The result tells only that the event was queued, not that the window closed; XCloseDisplay
  // then flushes it to the server.
  const bool sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event) != 0;
  XCloseDisplay(connection);
  return sent;
}
#else
bool AskToClose(const std::string&, const std::string&) { return false; }
#endif

}  // namespace gtia::testing
