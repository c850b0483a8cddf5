// Fixtures for running the slicer behind each face: a small picture whose lines hold the same
// four colours, so every line keeps its colours exactly and the expected screen is known.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "preview/screen_colours.h"

namespace gtia::testing {

inline constexpr int FixtureColours[4] = {5, 40, 77, 120};

struct SlicerFixture {
  int width = 0, height = 0;
  std::vector<int> indices;  // palette index of pixel (x, y) at y * width + x
  int At(int x, int y) const { return indices[static_cast<size_t>(y * width + x)]; }
};

// Pixel (x, y) is FixtureColours[(x / blockWidth + y / blockHeight) % 4].
SlicerFixture BlockFixture(int width, int height, int blockWidth, int blockHeight);

// colors3.bmp of SpreadPalette() and bc128.bin of the fixture, in `folder`.
void WriteSlicerInputs(const std::filesystem::path& folder, const SlicerFixture& fixture);

// The colour a palette index is shown in: its components / 4 in the colour table, widened.
Rgb ShownPaletteColour(int index);

// The three output files of a run in `folder`, in the order sliced.bin, sliced.pal, sliced.dli.
std::vector<std::vector<uint8_t>> SlicedFiles(const std::filesystem::path& folder);

// Runs morrit in `folder` with no display, no terminal, standard input empty and the console
// in console.txt; returns its exit status.
int RunHeadless(const std::filesystem::path& folder);

// Why no pseudo-terminal can be opened here (a container without /dev/pts); empty when one can.
std::string WhyNoPseudoTerminal();

// Runs morrit in `folder` on a pseudo-terminal `columns` wide, with DISPLAY set to `display`
// (unset when empty), and types one key as soon as `readyForKey` says so of what it printed.
// Returns everything it printed; `status` gets its exit status (-1: it had to be killed).
std::string RunOnTerminal(const std::filesystem::path& folder, const std::string& display, int columns,
                          const std::function<bool(const std::string& printed)>& readyForKey, int& status);

// For a child about to run morrit: LeakSanitizer leaves out the leaks of the system libraries
// behind the window (lsan.supp), and reports every other.
void AllowSystemLibraryLeaks();

// Where a program is, searched along PATH; empty when it is not installed.
std::filesystem::path FindOnPath(const std::string& program);

// Waits for a child process; kills it when it has not ended within `limit`. Returns the exit
// status, or -1 when it had to be killed.
int WaitForChild(pid_t child, std::chrono::milliseconds limit);

}  // namespace gtia::testing
