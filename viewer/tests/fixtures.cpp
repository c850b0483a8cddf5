/*
 * Makes the inputs the viewer's tests share and reads back what ANTIC would show of them. Random
 * display files come from a seed, an image's blocks are copied into a 64 KiB memory, and the
 * display list is walked there. An image must be loaded before the walk, which sees nothing but
 * that memory.
 */
#include "viewer/tests/fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace gtia::testing {

DisplayFiles RandomDisplayFiles(int width, int height, uint32_t seed, bool stripes) {
  std::mt19937 random(seed);
  // The standard fixes std::mt19937's sequence but not the output of its distributions; with a
  // plain remainder a seed gives the same files everywhere.
  const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const auto colourByte = [&below] { return static_cast<uint8_t>(2 * below(128)); };

  DisplayFiles files;
  files.width = width;
  files.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      // Stripes at width 80: x = 0 gives 0, x = 79 gives 711 / 80 = 8. The width must be even, or
      // the last right pixel becomes 9.
      const int left = stripes ? x * 9 / width : below(9), right = stripes ? (x + 1) * 9 / width : below(9);
      files.packed.push_back(static_cast<uint8_t>(left * 16 + right));
    }
  }
  std::array<uint8_t, 9> registers{};
  for (auto& colour : registers) colour = colourByte();
  files.initial = registers;
  files.changes.assign(1024, 0);
  for (int line = 1; line < height; ++line) {
    const size_t at = static_cast<size_t>(line - 1);
    const int changes = below(3);
    const int first = below(8), second = first + 1 + below(8 - first);  // first < second <= 8
    const auto record = [&](size_t slot, int changed, bool isChange) {
      const int reg = isChange ? changed : 0;
      if (isChange) registers[static_cast<size_t>(reg)] = colourByte();
      files.changes[slot * 512 + at] = static_cast<uint8_t>(reg);
      files.changes[slot * 512 + 256 + at] = registers[static_cast<size_t>(reg)];
    };
    // Slot 0 goes first: if it changes register 0, a fill in slot 1 then repeats the new colour
    // instead of undoing it.
    record(0, changes == 1 ? below(9) : first, changes >= 1);
    record(1, second, changes == 2);
  }
  return files;
}

std::vector<std::array<uint8_t, 9>> LineRegisters(const DisplayFiles& files) {
  DisplayFiles shown = files;
  shown.width = 18;
  shown.packed.clear();
  for (int y = 0; y < files.height; ++y) {
    // Both pixels of a byte name register r: 0x33 makes pixels 6 and 7 show register 3, hence
    // column 2 * r below.
    for (int r = 0; r < 9; ++r) shown.packed.push_back(static_cast<uint8_t>(r * 16 + r));
  }
  const DecodedPicture picture = DecodeDisplayFiles(shown);
  std::vector<std::array<uint8_t, 9>> lines(static_cast<size_t>(files.height));
  for (size_t y = 0; y < lines.size(); ++y) {
    for (size_t r = 0; r < 9; ++r) lines[y][r] = picture.colourBytes[y * 18 + 2 * r];
  }
  return lines;
}

void Load(Memory& memory, const ViewerImage& image) {
  for (const MemoryBlock& block : image.blocks) {
    // A failed ASSERT_LE leaves only this function; the caller goes on with the blocks copied so
    // far.
    ASSERT_LE(block.address + block.bytes.size(), memory.size());
    std::copy(block.bytes.begin(), block.bytes.end(), memory.begin() + block.address);
  }
}

AnticView WalkDisplayList(const Memory& memory, uint16_t displayList, int lineBytes) {
  AnticView view;
  uint16_t at = displayList, scan = 0;
  for (int instructions = 0; instructions < 1000; ++instructions) {
    const uint8_t instruction = memory[at];
    // ANTIC's display-list counter counts in 10 bits: a list must not cross a 1 KiB boundary.
    EXPECT_EQ(at >> 10, displayList >> 10) << "the display list crosses a 1 KiB boundary at " << at;
    at = static_cast<uint16_t>(at + 1);
    const bool interrupt = (instruction & 0x80) != 0;
    if (instruction == 0x41) {
      EXPECT_EQ(memory[at] | memory[at + 1] << 8, displayList) << "the jump goes elsewhere";
      view.listBytes = static_cast<size_t>(at + 2 - displayList);
      return view;
    }
    if ((instruction & 0x0F) == 0) {
      EXPECT_TRUE(view.lines.empty()) << "blank lines inside the picture";
      view.blankLines += ((instruction >> 4) & 7) + 1;
    } else {
      EXPECT_EQ(instruction & 0x7F & ~0x40, 0x0F) << "instruction " << int(instruction) << " is not mode F";
      if (instruction & 0x40) {
        scan = static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
        at = static_cast<uint16_t>(at + 2);
        view.memoryScanLines.push_back(static_cast<int>(view.lines.size()));
      }
      // ANTIC's memory scan counts in 12 bits: 40 bytes from 0x4FE0 would need 0x5007 but wrap to
      // 0x4000.
      EXPECT_EQ(scan >> 12, (scan + lineBytes - 1) >> 12) << "line " << view.lines.size() << " crosses 4 KiB";
      view.lineAddresses.push_back(scan);
      view.lines.emplace_back(memory.begin() + scan, memory.begin() + scan + lineBytes);
      scan = static_cast<uint16_t>(scan + lineBytes);
    }
    if (interrupt) {
      ++view.interruptCount;
      EXPECT_TRUE(view.lines.empty()) << "an interrupt inside the picture";
      view.interruptAfterBlankLines = view.blankLines;
    }
  }
  ADD_FAILURE() << "the display list never jumps back";
  return view;
}

}  // namespace gtia::testing
