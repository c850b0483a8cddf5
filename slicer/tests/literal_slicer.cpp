#include "slicer/tests/literal_slicer.h"

#include <algorithm>
#include <cstdlib>

namespace gtia::testing {

// Works from the end of the list upwards, folding entries into earlier ones, and loosens the
// threshold by 2 for each new pass. targetCount must be at least protectedCount and at least 1,
// because no pass removes entries below that and the loop would not end.
int16_t LiteralMerge(ColourList& list, int16_t protectedCount, int16_t targetCount,
                     std::span<int16_t> linePixels, const DistanceTable& distances) {
  auto colour = [&](int i) -> int16_t& { return list.colours[static_cast<size_t>(i)]; };
  auto count = [&](int i) -> int16_t& { return list.counts[static_cast<size_t>(i)]; };
  int length = list.length;
  int32_t threshold = 9;
  while (length > targetCount) {
    const int passLength = length;
    for (int h = passLength - 1; h >= std::max(int{protectedCount}, 1); --h) {
      const int16_t c = colour(h);
      // Distances are whole numbers, so this accepts anything up to the threshold itself: 9 merges
      // in the first pass, 10 only in the second, at threshold 11. The first match wins, even if a
      // later entry is closer.
      int l = 0;
      while (l < h && distances.At(c, colour(l)) >= threshold + 1) ++l;
      if (l == h) continue;
      --length;
      for (int16_t& pixel : linePixels) {
        if (pixel == c) pixel = colour(l);
      }
      count(l) = static_cast<int16_t>(count(l) + count(h));
      for (int p = h; p < length; ++p) {
        colour(p) = colour(p + 1);
        count(p) = count(p + 1);
      }
      // Strictly greater, so equal counts keep their order. With none protected, counts 9, 5, 4, 3
      // whose last merges into the third become 9, 5, 7 and then 9, 7, 5.
      while (l > protectedCount && count(l) > count(l - 1)) {
        std::swap(colour(l), colour(l - 1));
        std::swap(count(l), count(l - 1));
        --l;
      }
      if (length <= targetCount) break;
    }
    threshold += 2;
  }
  list.length = static_cast<int16_t>(length);
  return list.length;
}

namespace {

void WriteAt(Bytes& file, size_t offset, int value) {
  if (file.size() <= offset) file.resize(offset + 1, 0);
  file[offset] = static_cast<uint8_t>(value);
}

}  // namespace

LiteralSlice SliceLiterally(const Palette& palette, const Bytes& indexedPicture) {
  LiteralSlice out;
  // A picture cut short reads as zeros, so its absent pixels count as colour 0.
  const auto byteAt = [&](size_t offset) -> int { return offset < indexedPicture.size() ? indexedPicture[offset] : 0; };
  const int width = static_cast<int16_t>(byteAt(0) | byteAt(1) << 8);
  const int height = static_cast<int16_t>(byteAt(2) | byteAt(3) << 8);

  DistanceTable distances;
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 128; ++j) {
      const Colour& a = palette.entries[static_cast<size_t>(i)];
      const Colour& b = palette.entries[static_cast<size_t>(j)];
      const int32_t db = std::abs(b.blue - a.blue), dg = std::abs(b.green - a.green), dr = std::abs(b.red - a.red);
      distances.Set(i, j, db * db + dg * dg + dr * dr);
    }
  }

  std::vector<int16_t> line(192, 0), output(192, 0), census(128, 0);
  std::vector<int16_t> registers(16, 0), previous(16, 0);
  ColourList ranked, candidates;
  size_t next = 4;
  for (int y = 0; y < height; ++y) {
    std::fill(census.begin(), census.end(), 0);
    candidates.counts.fill(0);
    for (int x = 0; x < width; ++x) {
      line[static_cast<size_t>(x)] = static_cast<int16_t>(byteAt(next++));
      ++census[static_cast<size_t>(line[static_cast<size_t>(x)])];
    }
    int16_t n = 0;
    // Ranks by falling count, ties by rising palette index. No count can pass 192, the widest
    // line, and unused colours are left out.
    for (int k = 192; k >= 1; --k) {
      for (int i = 0; i < 128; ++i) {
        if (census[static_cast<size_t>(i)] == k) {
          ranked.colours[static_cast<size_t>(n)] = static_cast<int16_t>(i);
          ranked.counts[static_cast<size_t>(n)] = static_cast<int16_t>(k);
          ++n;
        }
      }
    }
    ranked.length = n;
    const std::span<int16_t> pixels(line.data(), static_cast<size_t>(width));

    if (y == 0) {
      LiteralMerge(ranked, 0, 9, pixels, distances);
      std::fill(registers.begin(), registers.end(), -1);
      for (int i = 0; i < ranked.length; ++i) registers[static_cast<size_t>(i)] = ranked.colours[static_cast<size_t>(i)];
      for (int x = 0; x < width; ++x) {
        int r = 0;
        while (r < ranked.length && registers[static_cast<size_t>(r)] != line[static_cast<size_t>(x)]) ++r;
        if (r < ranked.length) {
          output[static_cast<size_t>(x)] = static_cast<int16_t>(r);
        } else {
          out.console += "line  0   " + std::to_string(line[static_cast<size_t>(x)]) + " is missing\r\n";
        }
      }
      // A free register, -1, comes out as byte 2, while palette index 20 comes out as 40.
      for (int r = 0; r < 9; ++r) out.initialRegisters.push_back(static_cast<uint8_t>(std::abs(registers[static_cast<size_t>(r)] * 2)));
    } else {
      for (int r = 0; r < 16; ++r) {
        previous[static_cast<size_t>(r)] = registers[static_cast<size_t>(r)];
        registers[static_cast<size_t>(r)] = -1;
      }
      int16_t carried = 0;
      // Carries colours over in rank order, each into the lowest register that held it. Stopping
      // at 7 leaves two of the nine registers for new colours.
      for (int i = 0; i < ranked.length; ++i) {
        bool held = false;
        for (int r = 0; r < 16 && !held; ++r) {
          if (previous[static_cast<size_t>(r)] == ranked.colours[static_cast<size_t>(i)]) {
            candidates.colours[static_cast<size_t>(carried)] = ranked.colours[static_cast<size_t>(i)];
            candidates.counts[static_cast<size_t>(carried)] = 0;
            registers[static_cast<size_t>(r)] = ranked.colours[static_cast<size_t>(i)];
            ++carried;
            held = true;
          }
        }
        if (carried == 7) break;
      }
      int16_t length = carried;
      for (int i = 0; i < ranked.length; ++i) {
        bool listed = false;
        for (int j = 0; j < length; ++j) listed = listed || candidates.colours[static_cast<size_t>(j)] == ranked.colours[static_cast<size_t>(i)];
        if (!listed) {
          candidates.colours[static_cast<size_t>(length)] = ranked.colours[static_cast<size_t>(i)];
          candidates.counts[static_cast<size_t>(length)] = ranked.counts[static_cast<size_t>(i)];
          ++length;
        }
      }
      candidates.length = length;
      // At most two new colours: with 3 carried, the target is 5. This keeps the register changes
      // within the two records a line has.
      const int16_t target = static_cast<int16_t>(std::min(carried + 2, 9));
      if (candidates.length > target) LiteralMerge(candidates, carried, target, pixels, distances);
      for (int i = carried; i < candidates.length; ++i) {
        int r = 0;
        while (r < 16 && registers[static_cast<size_t>(r)] != -1) ++r;
        if (r == 16) {
          out.console += "bakana\r\n";
          out.status = 1;
          return out;
        }
        registers[static_cast<size_t>(r)] = candidates.colours[static_cast<size_t>(i)];
      }
      for (int x = 0; x < width; ++x) {
        int r = 0;
        while (r < 16 && registers[static_cast<size_t>(r)] != line[static_cast<size_t>(x)]) ++r;
        if (r == 16) {
          out.console += "WTF.\r\n";
          out.status = 1;
          return out;
        }
        output[static_cast<size_t>(x)] = static_cast<int16_t>(r);
      }
      // Must follow the placing of new colours, which looks for -1. A refilled register equals its
      // old value, so it causes no change record.
      for (int r = 0; r < 9; ++r) {
        if (registers[static_cast<size_t>(r)] == -1) registers[static_cast<size_t>(r)] = previous[static_cast<size_t>(r)];
      }
      const auto record = [&](int k, int r, int colourByte) {
        WriteAt(out.changeTable, static_cast<size_t>(k * 512 + y - 1), r);
        if (colourByte < 0) return false;
        WriteAt(out.changeTable, static_cast<size_t>(k * 512 + 256 + y - 1), colourByte);
        return true;
      };
      int k = 0;
      for (int r = 0; r < 9 && k < 2; ++r) {
        if (registers[static_cast<size_t>(r)] != -1 && registers[static_cast<size_t>(r)] != previous[static_cast<size_t>(r)]) {
          record(k++, r, registers[static_cast<size_t>(r)] * 2);
        }
      }
      for (; k < 2; ++k) {
        if (!record(k, 0, registers[0] * 2)) {
          out.status = 1;  // "Illegal function call"
          return out;
        }
      }
    }
    for (int x = 0; x < width; ++x) {
      const int c = registers[static_cast<size_t>(output[static_cast<size_t>(x)])];
      for (int d = 0; d < 4; ++d) {
        // Pixels are drawn 4 wide, so pixel 79 fills columns 316 to 319 and later ones are
        // clipped.
        if (4 * x + d < 320 && y < 200) out.screen[static_cast<size_t>(y * 320 + 4 * x + d)] = static_cast<uint8_t>(c & 0xFF);
      }
    }
    // The left pixel goes into the high four bits: registers 1 and 0 give 16. An odd last pixel is
    // not packed.
    for (int i = 0; i < width / 2; ++i) {
      out.packedPixels.push_back(static_cast<uint8_t>(output[static_cast<size_t>(2 * i)] * 16 + output[static_cast<size_t>(2 * i + 1)]));
    }
  }
  return out;
}

}  // namespace gtia::testing
