// Display files for the viewer's tests, and the Atari's memory as ANTIC reads it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/display_files.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {

// A picture whose pixels and records all come from `seed`. Each line from line 1 on changes one
// or two random registers to random colour bytes, or none (fill records); when it changes two,
// slot 0 holds the lower register. With `stripes`, pixel x of every line has the value
// x * 9 / width instead, so every line shows all nine registers in order.
DisplayFiles RandomDisplayFiles(int width, int height, uint32_t seed, bool stripes = false);

// The nine register colours in force on every line, replayed from the files as the decoder
// does: found by decoding a copy whose every line shows the nine registers.
std::vector<std::array<uint8_t, 9>> LineRegisters(const DisplayFiles& files);

using Memory = std::array<uint8_t, 65536>;
void Load(Memory& memory, const ViewerImage& image);

// What ANTIC makes of the display list at `displayList`: the blank lines before the first mode
// line, which instruction asks for the interrupt, the lines that reload the memory scan, and
// the bytes of every mode F line. Fails the test on anything the viewer never writes.
struct AnticView {
  int blankLines = 0;
  int interruptAfterBlankLines = -1;  // blank lines seen when the interrupt's instruction ends
  int interruptCount = 0;
  std::vector<int> memoryScanLines;
  std::vector<uint16_t> lineAddresses;
  std::vector<std::vector<uint8_t>> lines;
  size_t listBytes = 0;
};
AnticView WalkDisplayList(const Memory& memory, uint16_t displayList, int lineBytes);

}  // namespace gtia::testing
