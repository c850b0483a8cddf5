#include "formats/png.h"

#include <zlib.h>

#include <cstdlib>
#include <limits>
#include <string_view>

namespace gtia {
namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigEndian32(out, static_cast<uint32_t>(crc));
}

// Each row with the filter that leaves the smallest sum of absolute byte values, the usual
// way of choosing one that deflate compresses well.
std::vector<uint8_t> FilteredRows(int width, int height, std::span<const uint8_t> rgb) {
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  std::vector<uint8_t> rows;
  rows.reserve((rowBytes + 1) * static_cast<size_t>(height));
  std::vector<uint8_t> candidate(rowBytes), best(rowBytes);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const uint8_t* row = rgb.data() + y * rowBytes;
    const uint8_t* above = y > 0 ? row - rowBytes : nullptr;
    uint64_t bestCost = std::numeric_limits<uint64_t>::max();
    uint8_t bestFilter = 0;
    for (uint8_t filter = 0; filter <= 4; ++filter) {
      uint64_t cost = 0;
      for (size_t i = 0; i < rowBytes; ++i) {
        const int a = i >= 3 ? row[i - 3] : 0, b = above != nullptr ? above[i] : 0,
                  c = i >= 3 && above != nullptr ? above[i - 3] : 0;
        int predicted = 0;
        switch (filter) {
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          case 3: predicted = (a + b) / 2; break;
          case 4: {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
          }
          default: break;
        }
        candidate[i] = static_cast<uint8_t>(row[i] - predicted);
        cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(candidate[i])));
      }
      if (cost < bestCost) {
        bestCost = cost;
        bestFilter = filter;
        best.swap(candidate);
      }
    }
    rows.push_back(bestFilter);
    rows.insert(rows.end(), best.begin(), best.end());
  }
  return rows;
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb, std::optional<PixelAspect> aspect) {
  if (width <= 0 || height <= 0 || rgb.size() != 3 * static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  const std::vector<uint8_t> rows = FilteredRows(width, height, rgb);
  if (rows.size() > std::numeric_limits<uLong>::max() / 2) return {};
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(width));
  PutBigEndian32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutChunk(png, "IHDR", header);
  if (aspect) {
    std::vector<uint8_t> physical;
    PutBigEndian32(physical, aspect->across);
    PutBigEndian32(physical, aspect->down);
    physical.push_back(0);
    PutChunk(png, "pHYs", physical);
  }
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace gtia
