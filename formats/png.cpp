#include "formats/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <queue>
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

// The pictures written here are made of wide pixels, each row often drawn several times: a row
// like the one above takes the filter "up" and becomes all zeros, any other row the filter
// "sub" (each byte less the one a pixel to its left), which turns a run of one colour into zeros.
std::vector<uint8_t> FilteredRows(int width, int height, std::span<const uint8_t> pixels, size_t pixelBytes) {
  constexpr uint8_t Sub = 1, Up = 2;
  const size_t rowBytes = pixelBytes * static_cast<size_t>(width);
  std::vector<uint8_t> rows((rowBytes + 1) * static_cast<size_t>(height));
  uint8_t* out = rows.data();
  for (size_t y = 0; y < static_cast<size_t>(height); ++y, out += rowBytes + 1) {
    const uint8_t* row = pixels.data() + y * rowBytes;
    if (y > 0 && std::equal(row, row + rowBytes, row - rowBytes)) {
      out[0] = Up;  // the rest stays zero
      continue;
    }
    out[0] = Sub;
    std::copy(row, row + std::min(pixelBytes, rowBytes), out + 1);
    for (size_t i = pixelBytes; i < rowBytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - row[i - pixelBytes]);
  }
  return rows;
}

// The zlib stream of the filtered rows; empty when zlib fails.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& rows) {
  if (rows.size() > std::numeric_limits<uInt>::max() / 2) return {};
  // Filtered rows are mostly runs of zeros, which run-length matching packs about as tightly as
  // a full search, in a fraction of the time.
  z_stream stream{};
  // The memory level these pictures have always been packed with, so that they keep their bytes.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) return {};
  std::vector<uint8_t> packed(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = const_cast<Bytef*>(rows.data());
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  const int done = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (done != Z_STREAM_END) return {};
  return packed;
}

// The indexed pictures written here are a display's wide pixels, each line drawn several times
// over: rows of runs of one byte, most of them the row above again. Their zlib stream is made
// here rather than by zlib, which would look for matches at every byte of every row: each row
// that differs from the one above is read once, each of its runs becomes its byte and a copy of
// it at distance 1, and each row like the one above one copy of that row, all in one block of
// Huffman codes made for what it holds (RFC 1950, 1951). No filter: a run stays a run.
namespace deflate {

constexpr size_t MaxLength = 258, MaxDistance = 32768;
// The first length of each length code (257 + i) and its extra bits; the same for distances.
constexpr std::array<uint16_t, 29> LengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> DistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                                   193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> DistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths' own code lengths are written.
constexpr std::array<uint8_t, 19> CodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr uint16_t EndOfBlock = 256;

// The code of a length or distance: the last whose base is not above it.
template <size_t N>
constexpr size_t CodeOf(const std::array<uint16_t, N>& base, size_t value) {
  size_t code = 0;
  while (code + 1 < N && base[code + 1] <= value) ++code;
  return code;
}
constexpr auto LengthCodes = [] {
  std::array<uint8_t, MaxLength + 1> codes{};
  for (size_t length = 3; length <= MaxLength; ++length) codes[length] = static_cast<uint8_t>(CodeOf(LengthBase, length));
  return codes;
}();
// Distances of 1..256 by themselves, longer ones by 128ths (their codes change no more often).
constexpr auto NearDistanceCodes = [] {
  std::array<uint8_t, 256> codes{};
  for (size_t distance = 1; distance <= 256; ++distance) codes[distance - 1] = static_cast<uint8_t>(CodeOf(DistanceBase, distance));
  return codes;
}();
constexpr auto FarDistanceCodes = [] {
  std::array<uint8_t, 256> codes{};
  for (size_t step = 2; step < 256; ++step) codes[step] = static_cast<uint8_t>(CodeOf(DistanceBase, step * 128 + 1));
  return codes;
}();
constexpr size_t DistanceCode(size_t distance) {
  return distance <= 256 ? NearDistanceCodes[distance - 1] : FarDistanceCodes[(distance - 1) >> 7];
}
// Right on either side of every code's first distance, so everywhere.
static_assert([] {
  for (size_t code = 0; code < DistanceBase.size(); ++code) {
    if (DistanceCode(DistanceBase[code]) != code) return false;
    if (code > 0 && DistanceCode(DistanceBase[code] - 1u) != code - 1) return false;
  }
  return DistanceCode(MaxDistance) == DistanceBase.size() - 1;
}());

// A literal byte, or a copy of `length` bytes from `distance` back.
struct Token {
  uint16_t length;    // the byte when distance is 0
  uint16_t distance;  // 1 .. 32768, or 0 for a literal
};

void AddCopy(std::vector<Token>& tokens, size_t length, size_t distance) {
  while (length > 0) {
    size_t part = std::min(length, MaxLength);
    if (length - part > 0 && length - part < 3) part = length - 3;  // every copy at least 3 long
    tokens.push_back({static_cast<uint16_t>(part), static_cast<uint16_t>(distance)});
    length -= part;
  }
}

// `count` bytes of `value`, the first one already written before them.
void AddRepeats(std::vector<Token>& tokens, uint8_t value, size_t count) {
  if (count < 3) {
    for (size_t i = 0; i < count; ++i) tokens.push_back({value, 0});
    return;
  }
  AddCopy(tokens, count, 1);
}

// Huffman code lengths for the symbols' frequencies, none longer than `limit` (the frequencies
// halved until they fit); 0 for a symbol of none. Ties go to the lower symbol, so the lengths
// are the same on every build.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> frequencies, int limit) {
  const size_t symbols = frequencies.size();
  for (;;) {
    std::vector<uint8_t> lengths(symbols, 0);
    using Node = std::pair<uint64_t, size_t>;  // weight, node
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    std::vector<size_t> parent(symbols, 0);
    for (size_t i = 0; i < symbols; ++i)
      if (frequencies[i] > 0) queue.push({frequencies[i], i});
    if (queue.size() == 1) lengths[queue.top().second] = 1;
    while (queue.size() > 1) {
      const Node first = queue.top();
      queue.pop();
      const Node second = queue.top();
      queue.pop();
      const size_t joined = parent.size();
      parent.push_back(0);
      parent[first.second] = parent[second.second] = joined;
      queue.push({first.first + second.first, joined});
    }
    // A node's depth is its parent's plus one; parents come after their children.
    const size_t root = parent.size() - 1;
    std::vector<int> depth(parent.size(), 0);
    int longest = 0;
    for (size_t node = root; node-- > 0;) {
      if (node >= symbols || frequencies[node] > 0) depth[node] = depth[parent[node]] + 1;
      if (node < symbols && frequencies[node] > 0) longest = std::max(longest, depth[node]);
    }
    if (longest <= limit) {
      if (parent.size() > symbols)
        for (size_t i = 0; i < symbols; ++i) lengths[i] = frequencies[i] > 0 ? static_cast<uint8_t>(depth[i]) : 0;
      return lengths;
    }
    for (uint32_t& frequency : frequencies)
      if (frequency > 0) frequency = std::max<uint32_t>(1, frequency / 2);
  }
}

// The canonical codes of the lengths, each with its bits reversed, as deflate writes them.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint16_t, 16> count{}, next{};
  for (const uint8_t length : lengths) ++count[length];
  count[0] = 0;
  for (size_t bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = static_cast<uint16_t>(code);
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] == 0) continue;
    const uint16_t code = next[lengths[i]]++;
    uint16_t reversed = 0;
    for (int bit = 0; bit < lengths[i]; ++bit) reversed = static_cast<uint16_t>(reversed << 1 | (code >> bit & 1));
    codes[i] = reversed;
  }
  return codes;
}

// Bits written from the lowest up, as deflate packs them.
struct BitWriter {
  std::vector<uint8_t>& out;
  uint64_t bits = 0;
  int count = 0;
  void Put(uint32_t value, int width) {
    bits |= uint64_t{value} << count;
    count += width;
    if (count >= 32) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
      bits >>= 32;
      count -= 32;
    }
  }
  void Finish() {
    for (; count > 0; count -= 8, bits >>= 8) out.push_back(static_cast<uint8_t>(bits));
    count = 0;
  }
};

// Where the run of row[x] ends: the first byte after x that differs, or `end`. Eight at a time.
size_t RunEnd(const uint8_t* row, size_t x, size_t end) {
  const uint64_t run = uint64_t{row[x]} * 0x0101010101010101u;
  size_t at = x + 1;
  for (; at + 8 <= end; at += 8) {
    uint64_t eight;
    std::memcpy(&eight, row + at, 8);
    if (const uint64_t differ = eight ^ run; differ != 0) {
      // The lowest differing byte is the first in memory on a little-endian machine.
      if constexpr (std::endian::native == std::endian::little) return at + static_cast<size_t>(std::countr_zero(differ)) / 8;
      break;
    }
  }
  while (at < end && row[at] == row[x]) ++at;
  return at;
}

// The Adler-32 checksum of a row from its runs: a run of n bytes of value v adds n v to the sum
// of the bytes and n times that sum plus v n (n + 1) / 2 to the sum of the sums, both taken
// modulo 65521 once, at the row's end. Rows of up to MaxRunsRow bytes keep them within 64 bits.
constexpr size_t MaxRunsRow = size_t{1} << 20;
struct RunsAdler {
  uint64_t sum = 1, sums = 0;  // the checksum of no bytes
  void Add(uint8_t value, uint64_t count) {
    sums += count * sum + value * (count * (count + 1) / 2);
    sum += count * value;
  }
  uint32_t Checksum() const { return static_cast<uint32_t>((sums % 65521) << 16 | (sum % 65521)); }
};

// The zlib stream of the rows, each written with filter byte 0 (none) before its pixels; empty
// when a pixel is not below `colours`.
std::vector<uint8_t> RowsOfRuns(int width, int height, const std::function<const uint8_t*(int y)>& rowAt, size_t colours) {
  const auto rowBytes = static_cast<size_t>(width);
  const bool copies = rowBytes + 1 >= 3 && rowBytes + 1 <= MaxDistance;
  std::vector<Token> tokens;
  tokens.reserve(16 * static_cast<size_t>(height));
  std::vector<uint8_t> above(rowBytes);
  uint8_t highest = 0;
  uLong adler = adler32(0, nullptr, 0), rowAdler = adler;
  constexpr uint8_t None = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rowAt(y);
    if (copies && y > 0 && std::equal(row, row + rowBytes, above.begin())) {
      AddCopy(tokens, rowBytes + 1, rowBytes + 1);
      adler = adler32_combine(adler, rowAdler, static_cast<z_off_t>(rowBytes + 1));
      continue;
    }
    tokens.push_back({None, 0});
    RunsAdler runsAdler;
    runsAdler.Add(None, 1);
    for (size_t x = 0; x < rowBytes;) {
      const size_t end = RunEnd(row, x, rowBytes);
      highest = std::max(highest, row[x]);
      tokens.push_back({row[x], 0});
      AddRepeats(tokens, row[x], end - x - 1);
      runsAdler.Add(row[x], end - x);
      x = end;
    }
    rowAdler = rowBytes <= MaxRunsRow ? runsAdler.Checksum()
                                      : adler32(adler32(adler32(0, nullptr, 0), &None, 1), row, static_cast<uInt>(rowBytes));
    adler = adler32_combine(adler, rowAdler, static_cast<z_off_t>(rowBytes + 1));
    std::copy(row, row + rowBytes, above.begin());
  }
  // Every pixel is a literal or a copy of one.
  if (highest >= colours) return {};

  std::vector<uint32_t> literalFrequencies(286, 0), distanceFrequencies(30, 0);
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      ++literalFrequencies[token.length];
    } else {
      ++literalFrequencies[257 + LengthCodes[token.length]];
      ++distanceFrequencies[DistanceCode(token.distance)];
    }
  }
  ++literalFrequencies[EndOfBlock];
  // Two distance codes at least, so that the code is whole for every reader.
  for (size_t i = 0; i < 2 && std::count(distanceFrequencies.begin(), distanceFrequencies.end(), 0u) > 28; ++i) {
    distanceFrequencies[i] = std::max<uint32_t>(distanceFrequencies[i], 1);
  }
  const std::vector<uint8_t> literalLengths = CodeLengths(literalFrequencies, 15);
  const std::vector<uint8_t> distanceLengths = CodeLengths(distanceFrequencies, 15);
  const std::vector<uint16_t> literalCodes = CanonicalCodes(literalLengths), distanceCodes = CanonicalCodes(distanceLengths);
  size_t literalCount = 286, distanceCount = 30;
  while (literalLengths[literalCount - 1] == 0) --literalCount;
  while (distanceLengths[distanceCount - 1] == 0) --distanceCount;

  // The code lengths, runs of zeros shortened (symbol 17: 3..10 of them, 18: 11..138).
  std::vector<uint8_t> lengths(literalLengths.begin(), literalLengths.begin() + static_cast<std::ptrdiff_t>(literalCount));
  lengths.insert(lengths.end(), distanceLengths.begin(), distanceLengths.begin() + static_cast<std::ptrdiff_t>(distanceCount));
  std::vector<std::pair<uint8_t, uint8_t>> lengthSymbols;  // symbol, its extra bits' value
  for (size_t i = 0; i < lengths.size();) {
    size_t zeros = 0;
    while (i + zeros < lengths.size() && lengths[i + zeros] == 0) ++zeros;
    if (zeros == 0) {
      lengthSymbols.push_back({lengths[i++], 0});
      continue;
    }
    i += zeros;
    while (zeros >= 11) {
      const size_t run = std::min<size_t>(zeros, 138);
      lengthSymbols.push_back({18, static_cast<uint8_t>(run - 11)});
      zeros -= run;
    }
    if (zeros >= 3) lengthSymbols.push_back({17, static_cast<uint8_t>(zeros - 3)}), zeros = 0;
    for (; zeros > 0; --zeros) lengthSymbols.push_back({0, 0});
  }
  std::vector<uint32_t> lengthFrequencies(19, 0);
  for (const auto& [symbol, extra] : lengthSymbols) ++lengthFrequencies[symbol];
  // Two symbols at least: a code of one is not whole.
  if (std::count(lengthFrequencies.begin(), lengthFrequencies.end(), 0u) == 18) {
    ++lengthFrequencies[lengthFrequencies[0] == 0 ? 0 : 1];
  }
  const std::vector<uint8_t> lengthLengths = CodeLengths(lengthFrequencies, 7);
  const std::vector<uint16_t> lengthCodes = CanonicalCodes(lengthLengths);
  size_t lengthCount = 19;
  while (lengthCount > 4 && lengthLengths[CodeLengthOrder[lengthCount - 1]] == 0) --lengthCount;

  std::vector<uint8_t> out = {0x78, 0x01};  // deflate with a 32 KiB window; check bits
  out.reserve(tokens.size() + 1024);
  BitWriter bits{out};
  bits.Put(1, 1);  // the last block
  bits.Put(2, 2);  // of Huffman codes of its own
  bits.Put(static_cast<uint32_t>(literalCount - 257), 5);
  bits.Put(static_cast<uint32_t>(distanceCount - 1), 5);
  bits.Put(static_cast<uint32_t>(lengthCount - 4), 4);
  for (size_t i = 0; i < lengthCount; ++i) bits.Put(lengthLengths[CodeLengthOrder[i]], 3);
  for (const auto& [symbol, extra] : lengthSymbols) {
    bits.Put(lengthCodes[symbol], lengthLengths[symbol]);
    if (symbol == 17) bits.Put(extra, 3);
    if (symbol == 18) bits.Put(extra, 7);
  }
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      bits.Put(literalCodes[token.length], literalLengths[token.length]);
      continue;
    }
    const size_t length = LengthCodes[token.length], distance = DistanceCode(token.distance);
    bits.Put(literalCodes[257 + length], literalLengths[257 + length]);
    bits.Put(static_cast<uint32_t>(token.length - LengthBase[length]), LengthExtra[length]);
    bits.Put(distanceCodes[distance], distanceLengths[distance]);
    bits.Put(static_cast<uint32_t>(token.distance - DistanceBase[distance]), DistanceExtra[distance]);
  }
  bits.Put(literalCodes[EndOfBlock], literalLengths[EndOfBlock]);
  bits.Finish();
  PutBigEndian32(out, static_cast<uint32_t>(adler));
  return out;
}

}  // namespace deflate

std::vector<uint8_t> AssembledPng(int width, int height, uint8_t colourType, std::span<const uint8_t> palette,
                                  const std::vector<uint8_t>& packed, std::optional<PixelAspect> aspect) {
  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(width));
  PutBigEndian32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, colourType, 0, 0, 0});

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutChunk(png, "IHDR", header);
  if (!palette.empty()) PutChunk(png, "PLTE", {palette.begin(), palette.end()});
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

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb, std::optional<PixelAspect> aspect) {
  if (width <= 0 || height <= 0 || rgb.size() != 3 * static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  const std::vector<uint8_t> packed = Deflated(FilteredRows(width, height, rgb, 3));
  if (packed.empty()) return {};
  return AssembledPng(width, height, 2, {}, packed, aspect);
}

namespace {

bool IndexedPngFits(int width, int height, std::span<const uint8_t> palette) {
  return width > 0 && height > 0 && !palette.empty() && palette.size() % 3 == 0 && palette.size() <= 3 * 256;
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPngRows(int width, int height, const std::function<const uint8_t*(int y)>& rowAt,
                                          std::span<const uint8_t> palette) {
  if (!IndexedPngFits(width, height, palette)) return {};
  const std::vector<uint8_t> packed = deflate::RowsOfRuns(width, height, rowAt, palette.size() / 3);
  if (packed.empty()) return {};
  return AssembledPng(width, height, 3, palette, packed, std::nullopt);
}

std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const uint8_t> palette) {
  if (!IndexedPngFits(width, height, palette) || indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {};
  }
  const auto rowBytes = static_cast<size_t>(width);
  return EncodeIndexedPngRows(width, height, [&](int y) { return &indices[static_cast<size_t>(y) * rowBytes]; }, palette);
}

}  // namespace gtia
