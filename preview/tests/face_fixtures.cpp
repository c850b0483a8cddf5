/*
 * Prepares a folder with input for morrit, runs the program there and collects what it leaves
 * behind. A fixture from BlockFixture goes through WriteSlicerInputs into the folder, RunHeadless
 * or RunOnTerminal then starts morrit in it, and SlicedFiles reads the results, so runs with and
 * without a terminal can be compared. RunOnTerminal changes the environment only in its forked
 * child, never in the test process.
 */
#include "preview/tests/face_fixtures.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/test_support.h"

namespace gtia::testing {

SlicerFixture BlockFixture(int width, int height, int blockWidth, int blockHeight) {
  SlicerFixture fixture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) fixture.indices.push_back(FixtureColours[(x / blockWidth + y / blockHeight) % 4]);
  }
  return fixture;
}

void WriteSlicerInputs(const std::filesystem::path& folder, const SlicerFixture& fixture) {
  WriteFile(folder / "colors3.bmp", MakeChart(SpreadPalette()));
  // Width and height come first, 16 bits each with the low byte leading, so a width of 320 is
  // written as 64, 1. One byte for each pixel follows.
  Bytes picture{static_cast<uint8_t>(fixture.width), static_cast<uint8_t>(fixture.width >> 8),
                static_cast<uint8_t>(fixture.height), static_cast<uint8_t>(fixture.height >> 8)};
  for (const int index : fixture.indices) picture.push_back(static_cast<uint8_t>(index));
  WriteFile(folder / "bc128.bin", picture);
}

Rgb ShownPaletteColour(int index) {
  const Colour entry = SpreadPalette().entries[static_cast<size_t>(index)];
  return WidenColour(DisplayColour{static_cast<uint8_t>(entry.red / 4), static_cast<uint8_t>(entry.green / 4),
                                   static_cast<uint8_t>(entry.blue / 4)});
}

std::vector<std::vector<uint8_t>> SlicedFiles(const std::filesystem::path& folder) {
  return {ReadFile(folder / "sliced.bin"), ReadFile(folder / "sliced.pal"), ReadFile(folder / "sliced.dli")};
}

int RunHeadless(const std::filesystem::path& folder) {
  // With empty standard input a wait for a key meets the end of input at once. The variables are
  // removed so that the caller's own display or screenshot setting cannot change the run.
  return RunCommand("cd '" + folder.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u MORRIT_SCREENSHOT '" +
                    BuiltProgram("morrit").string() + "' </dev/null >console.txt 2>&1");
}

std::string WhyNoPseudoTerminal() {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    return std::string("no pseudo-terminal can be opened here (") + std::strerror(errno) + "; /dev/pts is not mounted?)";
  }
  ::close(master);
  ::close(slave);
  return {};
}

std::string RunOnTerminal(const std::filesystem::path& folder, const std::string& display, int columns,
                          const std::function<bool(const std::string& printed)>& readyForKey, int& status) {
  winsize size{};
  size.ws_row = 30;
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return status = -1, std::string();
  if (child == 0) {
    // Output as written, without the terminal's own LF to CR LF, and no echo of a key typed
    // before the program reads it, so the bytes can be compared with a run without a terminal.
    termios mode{};
    ::tcgetattr(STDOUT_FILENO, &mode);
    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
    mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
    if (display.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("MORRIT_SCREENSHOT");
    AllowSystemLibraryLeaks();
    // If the folder cannot be entered or the program cannot be started, the child ends with 127,
    // which reaches the caller as the exit status.
    if (::chdir(folder.c_str()) == 0) {
      const std::string program = BuiltProgram("morrit").string();
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  std::string printed;
  bool keySent = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    // The 100 ms limit lets the loop check the deadline and ask readyForKey again even while the
    // program prints nothing.
    if (::poll(&ready, 1, 100) < 0) break;
    // A hang-up is read too: output may still be held in the terminal, and the failing read after
    // it ends the loop.
    if ((ready.revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // EIO: the program has ended and closed the terminal
      printed.append(buffer, static_cast<size_t>(got));
    }
    // The key counts as sent only when its byte was written; otherwise the next round tries again.
    if (!keySent && readyForKey(printed)) keySent = ::write(master, "x", 1) == 1;
  }
  // The master stays open until the child has ended, since closing it would hang up the terminal
  // under a program still running.
  status = WaitForChild(child, std::chrono::seconds(5));
  ::close(master);
  return printed;
}

void AllowSystemLibraryLeaks() {
  std::string options = std::getenv("LSAN_OPTIONS") != nullptr ? std::getenv("LSAN_OPTIONS") : "";
  // Options already set by the caller are kept, with a colon as separator.
  if (!options.empty()) options += ':';
  options += "print_suppressions=0:suppressions=" GTIA_FACES_LSAN_SUPPRESSIONS;
  ::setenv("LSAN_OPTIONS", options.c_str(), 1);
}

std::filesystem::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    // Without a further colon, find gives npos and the minimum makes the end of the string the
    // limit. The last folder is then still tried, and start = end + 1 ends the loop.
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / program;
    // An empty PATH element is passed over, not taken as the current folder.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

int WaitForChild(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    // Death by a signal is reported as a shell does it: SIGKILL, 9, gives 137.
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    // After the kill a blocking wait collects the child, so that no zombie is left.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace gtia::testing
