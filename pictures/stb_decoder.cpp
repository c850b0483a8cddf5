// GIF (its first frame), BMP, TGA and binary PNM with stb_image, which decodes a picture whole.
// stb_image reads past the end of a file as zeros and says nothing, so the reading here counts
// what it asked for: a picture that needed bytes the file does not have is damaged. Before it
// starts, a file too short for the pixels its header declares is refused, so that a header
// alone allocates nothing.
//
// Where stb reads a header wrongly or leaves a colour table partly unset, it is given a header
// of its own in place of the file's, followed by the file's pixels:
//   BMP  with a colour table (1, 4 or 8 bits a pixel) or the 12-byte header of OS/2: a 40-byte
//        header and a table of all 256 entries, black past the file's own (stb keeps the table
//        on its stack and never clears it), the 12-byte header's 3-byte entries made 4;
//   TGA  with a colour map: the map from entry 0 (stb skips the number of the first entry as
//        bytes), black before the file's first entry and past its last; a map in a true-colour
//        or grey TGA, which stb would read as one that indexes it, is left out.
// So an index past a table always shows black.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "pictures/decoders.h"
#include "pictures/limits.h"
#include "pictures/stb_build.h"

namespace gtia {

namespace {

// stb's headers lie in the first bytes of the file; a PNM's may hold comments, up to a limit.
constexpr size_t HeaderBytes = 64 * 1024;
constexpr size_t PnmHeaderBytes = 1024 * 1024;
// stb's formats are decoded whole: a picture that would need more than this is refused.
constexpr int64_t MaxWholeBytes = int64_t{2} << 30;

struct StbReading {
  ByteSource* source = nullptr;
  std::span<const uint8_t> front;  // given before the file's bytes: a header of our own
  size_t frontAt = 0;
  bool starved = false;  // stb asked for bytes past the end of the file
  bool ended = false;    // a read came back short: nothing is left
};

int ReadForStb(void* user, char* into, int size) {
  auto* reading = static_cast<StbReading*>(user);
  if (size <= 0) return 0;
  const size_t fromFront = std::min(static_cast<size_t>(size), reading->front.size() - reading->frontAt);
  if (fromFront > 0) std::memcpy(into, reading->front.data() + reading->frontAt, fromFront);
  reading->frontAt += fromFront;
  const size_t got = fromFront + reading->source->Read(reinterpret_cast<uint8_t*>(into) + fromFront,
                                                       static_cast<size_t>(size) - fromFront);
  // A refill of stb's buffer is short at the end of the file; an empty one, or any other short
  // read, asked for bytes the picture needs.
  if (got == 0 || (got < static_cast<size_t>(size) && size != stb::RefillSize)) reading->starved = true;
  if (got < static_cast<size_t>(size)) reading->ended = true;
  return static_cast<int>(got);
}

void SkipForStb(void* user, int count) {
  auto* reading = static_cast<StbReading*>(user);
  if (count <= 0) return;
  const size_t fromFront = std::min(static_cast<size_t>(count), reading->front.size() - reading->frontAt);
  reading->frontAt += fromFront;
  reading->source->Skip(static_cast<uint64_t>(count) - fromFront);
}

int EndForStb(void* user) {
  const auto* reading = static_cast<const StbReading*>(user);
  return reading->ended ? 1 : 0;
}

uint16_t U16(std::span<const uint8_t> bytes, size_t at) {
  return at + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

uint32_t U32(std::span<const uint8_t> bytes, size_t at) {
  return at + 4 <= bytes.size() ? static_cast<uint32_t>(U16(bytes, at) | uint32_t{U16(bytes, at + 2)} << 16) : 0;
}

void Put(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A BMP's bits a pixel: after the 12-byte header of OS/2, or the longer ones.
unsigned BmpBits(std::span<const uint8_t> first) { return U32(first, 14) == 12 ? U16(first, 24) : U16(first, 28); }

// The header and colour table that stb is given in place of the file's (see the top of this
// file), and where in the file the pixels that follow it start. No front: the file as it is.
struct StbFront {
  std::vector<uint8_t> front;
  uint64_t pixelsAt = 0;
};

// The bytes a TGA may hold before its pixels: the header, an identification of up to 255
// bytes and a colour map of up to 65535 entries of 4 bytes.
constexpr size_t TgaHeadBytes = 18 + 255 + 65535 * 4;

Result<StbFront> BmpFront(std::span<const uint8_t> first) {
  const uint32_t offset = U32(first, 10), headerSize = U32(first, 14);
  const bool os2 = headerSize == 12;
  const unsigned bits = BmpBits(first);
  const bool indexed = bits == 1 || bits == 4 || bits == 8;
  // Any other header, compression or depth is stb's own to read, or refuse.
  if (!os2 && (!indexed || U32(first, 30) != 0 || (headerSize != 40 && headerSize != 56 && headerSize != 108 &&
                                                    headerSize != 124))) {
    return StbFront{};
  }
  const size_t tableAt = 14 + size_t{headerSize}, entryBytes = os2 ? 3 : 4;
  if (first.size() < tableAt) return Fail("damaged: the file ends inside its BMP header");
  if (offset < tableAt) return Fail("damaged: its BMP header says its pixels start inside the header");
  const size_t entries = indexed ? std::min<size_t>((offset - tableAt) / entryBytes, size_t{1} << bits) : 0;
  if (indexed && entries == 0) return Fail("damaged: a BMP of " + std::to_string(bits) + "-bit colour indices without a colour table");
  if (first.size() < tableAt + entries * entryBytes) return Fail("damaged: the file ends inside its BMP colour table");

  StbFront made;
  made.front.assign(54 + (indexed ? 256 * 4 : 0), 0);
  std::vector<uint8_t>& h = made.front;
  h[0] = 'B';
  h[1] = 'M';
  Put(h, 2, static_cast<uint32_t>(h.size()), 4);
  Put(h, 10, static_cast<uint32_t>(h.size()), 4);
  Put(h, 14, 40, 4);
  // OS/2's sides are unsigned 16 bits, its rows always bottom-up.
  Put(h, 18, os2 ? U16(first, 18) : U32(first, 18), 4);
  Put(h, 22, os2 ? U16(first, 20) : U32(first, 22), 4);
  Put(h, 26, 1, 2);
  Put(h, 28, bits, 2);
  for (size_t i = 0; i < entries; ++i) std::memcpy(h.data() + 54 + 4 * i, first.data() + tableAt + entryBytes * i, 3);
  made.pixelsAt = offset;
  return made;
}

Result<StbFront> TgaFront(std::span<const uint8_t> first) {
  if (first.size() < 18 || first[1] != 1) return StbFront{};
  const size_t idBytes = first[0], firstEntry = U16(first, 3), entries = U16(first, 5);
  const size_t entryBytes = (size_t{first[7]} + 7) / 8, indexBits = first[16];
  const size_t mapAt = 18 + idBytes, mapBytes = entries * entryBytes;
  StbFront made;
  made.front.assign(first.begin(), first.begin() + 18);
  std::vector<uint8_t>& h = made.front;
  h[0] = 0;  // no identification
  made.pixelsAt = mapAt + mapBytes;
  if ((first[2] & 7) != 1) {
    // A true-colour or grey picture that carries a map it does not use.
    h[1] = 0;
    std::fill(h.begin() + 3, h.begin() + 8, uint8_t{0});
    return made;
  }
  if (first.size() < mapAt + mapBytes) return Fail("damaged: the file ends inside its TGA colour map");
  // Every index the pixels can hold has an entry, up to the 65535 that the header can count.
  const size_t indices = indexBits == 8 ? 256 : 65535;
  const size_t length = std::min<size_t>(std::max(firstEntry + entries, indices), 65535);
  const size_t kept = std::min(entries, length - std::min(firstEntry, length));
  Put(h, 3, 0, 2);
  Put(h, 5, static_cast<uint32_t>(length), 2);
  h.resize(18 + length * entryBytes, 0);
  if (kept > 0) std::memcpy(h.data() + 18 + firstEntry * entryBytes, first.data() + mapAt, kept * entryBytes);
  return made;
}

Result<StbFront> FrontOf(PictureFormat format, std::span<const uint8_t> first) {
  switch (format) {
    case PictureFormat::Bmp: return BmpFront(first);
    case PictureFormat::Tga: return TgaFront(first);
    default: return StbFront{};
  }
}

// The fewest bytes a file of this header can hold its pixels in: no more than stb would read.
uint64_t FewestBytes(const PictureHeader& header, std::span<const uint8_t> first) {
  const auto width = static_cast<uint64_t>(header.width), height = static_cast<uint64_t>(header.height);
  switch (header.format) {
    case PictureFormat::Bmp: {
      const uint64_t bits = BmpBits(first);
      const uint64_t stride = (width * bits + 31) / 32 * 4;
      // The last row's padding is often left out.
      return stride * (height - 1) + (width * bits + 7) / 8;
    }
    case PictureFormat::Tga: {
      const uint64_t bytesPerPixel = (uint64_t{first.size() > 16 ? first[16] : 8u} + 7) / 8;
      const uint64_t mapBytes = first.size() > 7 && first[1] == 1 ? U16(first, 5) * ((uint64_t{first[7]} + 7) / 8) : 0;
      const uint64_t head = 18 + (first.empty() ? 0 : first[0]) + mapBytes;
      const bool packed = first.size() > 2 && (first[2] & 8) != 0;
      // A run-length packet holds at most 128 pixels in one byte and one pixel's bytes.
      return head + (packed ? (width * height + 127) / 128 * (1 + bytesPerPixel) : width * height * bytesPerPixel);
    }
    case PictureFormat::Pnm:
      return width * height * static_cast<uint64_t>(header.components) * (header.bits > 8 ? 2 : 1);
    default:
      // A GIF's LZW code of 3 bits or more stands for at most 4096 pixels.
      return 13 + width * height / 16384;
  }
}

// A PNM header: "P5" or "P6", then width, height and the largest sample value as decimal
// numbers between whitespace and comments ("#" to the end of the line). stb reads the numbers
// into an int without a bound, so they are checked here first: at most 9 digits each, and a
// largest value of 1..65535.
std::string PnmRefusal(std::span<const uint8_t> first) {
  size_t at = 2;
  uint64_t numbers[3] = {};
  for (uint64_t& number : numbers) {
    for (;;) {
      while (at < first.size() && std::strchr(" \t\r\n\v\f", first[at]) != nullptr && first[at] != 0) ++at;
      if (at < first.size() && first[at] == '#') {
        while (at < first.size() && first[at] != '\n' && first[at] != '\r') ++at;
        continue;
      }
      break;
    }
    size_t digits = 0;
    for (; at < first.size() && first[at] >= '0' && first[at] <= '9'; ++at, ++digits) {
      if (digits == 9) return "damaged: a number in its PNM header is too long";
      number = number * 10 + (first[at] - '0');
    }
    if (digits == 0 && at == first.size()) {
      return first.size() < PnmHeaderBytes ? "damaged: the file ends inside its PNM header"
                                           : "its PNM header, comments included, is longer than " +
                                                 std::to_string(PnmHeaderBytes >> 20) + " MiB";
    }
    if (digits == 0) return "damaged: its PNM header is not three numbers";
  }
  if (numbers[2] < 1 || numbers[2] > 65535) return "damaged: its PNM header's largest value is not 1..65535";
  return {};
}

std::span<const uint8_t> FirstBytes(ByteSource& source, PictureFormat format) {
  switch (format) {
    case PictureFormat::Tga: return source.Peek(TgaHeadBytes);
    case PictureFormat::Pnm: return source.Peek(PnmHeaderBytes);
    default: return source.Peek(HeaderBytes);
  }
}

}  // namespace

Result<PictureHeader> StbHeader(ByteSource& source, PictureFormat format) {
  const std::span<const uint8_t> first = FirstBytes(source, format);
  if (format == PictureFormat::Pnm) {
    if (const std::string refusal = PnmRefusal(first); !refusal.empty()) return Fail(refusal);
  }
  const auto front = FrontOf(format, first);
  if (!front) return front.error();
  const std::span<const uint8_t> seen = front->front.empty() ? first : std::span<const uint8_t>(front->front);
  PictureHeader header;
  header.format = format;
  if (!stb::Info(format, seen.data(), static_cast<int>(seen.size()), header.width, header.height,
                 header.components, header.bits)) {
    return Fail(std::string("not a ") + FormatName(format) + " that can be read (" + stb::FailureReason() + ")");
  }
  return header;
}

Result<std::string> DecodeWithStb(ByteSource& source, PictureFormat format, const RowSink& sink) {
  const auto read = StbHeader(source, format);
  if (!read) return read.error();
  const PictureHeader& header = *read;
  if (const std::string refusal = SizeRefusal(header.width, header.height); !refusal.empty()) return Fail(refusal);
  const int64_t need = DecodeMemory(header, {});
  if (need > MaxWholeBytes) {
    return Fail(std::string("a ") + FormatName(format) + " of " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels needs " + std::to_string(need >> 20) +
                " MiB to decode, more than " + std::to_string(MaxWholeBytes >> 20) + " MiB");
  }
  // stb decodes a picture in one call: of a file whose length is not known, the bytes that its
  // pixels need are read ahead first.
  const int64_t pixelCount = int64_t{header.width} * header.height;
  std::optional<uint64_t> fileBytes = source.Size();
  if (!fileBytes && TooManyPixelsFor(pixelCount, 0)) {
    const size_t needed = static_cast<size_t>(pixelCount / PixelsPerByte) + 1;
    if (const size_t got = source.Peek(needed).size(); got < needed) fileBytes = got;
  }
  if (fileBytes) {
    if (const std::string refusal = CompressionRefusal(header.width, header.height, *fileBytes); !refusal.empty()) {
      return Fail(refusal);
    }
  }
  const std::span<const uint8_t> first = FirstBytes(source, format);
  const uint64_t fewest = FewestBytes(header, first);
  if (const auto size = source.Size(); size && *size < fewest) {
    return Fail("damaged: the file ends early, " + std::to_string(*size) + " bytes where a " + FormatName(format) +
                " of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                " pixels needs at least " + std::to_string(fewest));
  }
  source.SetLimit(LongestFile(header));
  auto front = FrontOf(format, first);
  if (!front) return front.error();
  if (source.Skip(front->pixelsAt) < front->pixelsAt) return Fail("damaged: the file ends before its pixels start");

  StbReading reading{&source, front->front};
  const stb::Callbacks callbacks{ReadForStb, SkipForStb, EndForStb};
  int width = 0, height = 0, components = 0;
  const std::unique_ptr<uint8_t, void (*)(void*)> pixels(stb::Load(callbacks, &reading, width, height, components),
                                                         stb::Free);
  if (reading.starved || source.HitLimit()) return Fail("damaged: the file ends before its picture does");
  if (!pixels) {
    if (source.ReadError() != 0) return Fail(std::string("cannot be read (") + std::strerror(source.ReadError()) + ")");
    const std::string reason = stb::FailureReason() != nullptr ? stb::FailureReason() : "";
    if (reason == "Out of memory") return Fail("out of memory");
    // stb's GIF reading gives no reason when the file ends with no picture in it.
    if (reason.empty() && format == PictureFormat::Gif) return Fail("damaged: the GIF holds no picture");
    return Fail("damaged (" + reason + ")");
  }
  if (width != header.width || height != header.height || components < 1 || components > 4) {
    return Fail("damaged: its header disagrees with itself");
  }

  const Status begun = sink.begin(width, height);
  if (!begun) return begun.error();
  const auto count = static_cast<size_t>(components);
  const size_t stride = count * static_cast<size_t>(width);
  std::vector<uint8_t> rgb(3 * static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels.get() + stride * static_cast<size_t>(y);
    // Grey is made colour; grey with alpha and colour with alpha are laid over black.
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      const uint8_t* p = row + count * x;
      const unsigned alpha = count == 2 || count == 4 ? p[count - 1] : 255u;
      for (size_t c = 0; c < 3; ++c) {
        const unsigned value = count <= 2 ? p[0] : p[c];
        rgb[3 * x + c] = static_cast<uint8_t>((value * alpha + 127) / 255);
      }
    }
    sink.row(rgb.data());
  }
  return std::string();
}

}  // namespace gtia
