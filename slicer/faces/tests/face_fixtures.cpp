/*
 * Prepares a folder with slicer inputs, runs a built program there without a display, and reads
 * back the sliced files. The inputs must be written before the run, and the outputs read after it.
 * The chart and the expected screen colours come from the same spread palette, so they can be
 * compared. The remaining helpers find a program on the search path and wait for a child process
 * with a time limit.
 */
#include "slicer/faces/tests/face_fixtures.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/support/test_support.h"

namespace gtia::testing {

// Neighbouring blocks step through four colours, giving diagonal bands: with 8 by 8 blocks, pixel
// (17, 9) takes entry (2 + 1) % 4 = 3. Block sizes must not be zero.
SlicerFixture BlockFixture(int width, int height, int blockWidth, int blockHeight) {
  SlicerFixture fixture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) fixture.indices.push_back(FixtureColours[(x / blockWidth + y / blockHeight) % 4]);
  }
  return fixture;
}

void WriteSlicerInputs(const std::filesystem::path& folder, const SlicerFixture& fixture) {
  WriteFile(folder / "colors3.bmp", MakeChart(SpreadPalette()));
  // Width and height are 16-bit values, low byte first: 320 becomes 64, 1.
  Bytes picture{static_cast<uint8_t>(fixture.width), static_cast<uint8_t>(fixture.width >> 8),
                static_cast<uint8_t>(fixture.height), static_cast<uint8_t>(fixture.height >> 8)};
  for (const int index : fixture.indices) picture.push_back(static_cast<uint8_t>(index));
  WriteFile(folder / "bc128.bin", picture);
}

Rgb ShownPaletteColour(int index) {
  const Colour entry = SpreadPalette().entries[static_cast<size_t>(index)];
  // Dividing by 4 brings a byte into 0..63 before widening, so 203 becomes 50 and its low two bits
  // are lost.
  return WidenColour(DisplayColour{static_cast<uint8_t>(entry.red / 4), static_cast<uint8_t>(entry.green / 4),
                                   static_cast<uint8_t>(entry.blue / 4)});
}

std::vector<std::vector<uint8_t>> SlicedFiles(const std::filesystem::path& folder) {
  return {ReadFile(folder / "sliced.bin"), ReadFile(folder / "sliced.pal"), ReadFile(folder / "sliced.dli")};
}

int RunHeadless(const std::filesystem::path& folder) {
  return RunCommand("cd '" + folder.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u MORRIT_SCREENSHOT '" +
                    BuiltProgram("morrit").string() + "' </dev/null >console.txt 2>&1");
}

std::filesystem::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    // Without another colon the end is the string's length, so the last folder is still tried and
    // the next start ends the loop.
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Returns the exit status, 128 plus the signal number for a child killed by a signal, or -1 on a
// failed wait or a timeout.
int WaitForChild(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    // After the kill, a blocking wait collects the child so that no zombie remains.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace gtia::testing
