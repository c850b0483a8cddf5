// GIF (its first frame), BMP, TGA and binary PNM with stb_image, which decodes a picture whole.
// stb_image reads past the end of a file as zeros and says nothing, so the reading here counts
// what it asked for: a picture that needed bytes the file does not have is damaged. Before it
// starts, a file too short for the pixels its header declares is refused, so that a header
// alone allocates nothing.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "pictures/decoders.h"
#include "pictures/limits.h"
#include "pictures/stb_build.h"

namespace gtia {

namespace {

// stb's headers lie in the first bytes of the file; a PNM's may hold comments.
constexpr size_t HeaderBytes = 64 * 1024;
// stb's formats are decoded whole: a picture that would need more than this is refused.
constexpr int64_t MaxWholeBytes = int64_t{2} << 30;

struct StbReading {
  ByteSource* source = nullptr;
  bool starved = false;  // stb asked for bytes past the end of the file
  bool ended = false;    // a read came back short: nothing is left
};

int ReadForStb(void* user, char* into, int size) {
  auto* reading = static_cast<StbReading*>(user);
  if (size <= 0) return 0;
  const size_t got = reading->source->Read(reinterpret_cast<uint8_t*>(into), static_cast<size_t>(size));
  // A refill of stb's buffer is short at the end of the file; an empty one, or any other short
  // read, asked for bytes the picture needs.
  if (got == 0 || (got < static_cast<size_t>(size) && size != stb::RefillSize)) reading->starved = true;
  if (got < static_cast<size_t>(size)) reading->ended = true;
  return static_cast<int>(got);
}

void SkipForStb(void* user, int count) {
  auto* reading = static_cast<StbReading*>(user);
  if (count > 0) reading->source->Skip(static_cast<uint64_t>(count));
}

int EndForStb(void* user) {
  const auto* reading = static_cast<const StbReading*>(user);
  return reading->ended ? 1 : 0;
}

uint16_t U16(std::span<const uint8_t> bytes, size_t at) {
  return at + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

// The fewest bytes a file of this header can hold its pixels in: no more than stb would read.
uint64_t FewestBytes(const PictureHeader& header, std::span<const uint8_t> first) {
  const auto width = static_cast<uint64_t>(header.width), height = static_cast<uint64_t>(header.height);
  switch (header.format) {
    case PictureFormat::Bmp: {
      const uint64_t bits = U16(first, 28);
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
    if (digits == 0) return "damaged: its PNM header is not three numbers";
  }
  if (numbers[2] < 1 || numbers[2] > 65535) return "damaged: its PNM header's largest value is not 1..65535";
  return {};
}

}  // namespace

Result<PictureHeader> StbHeader(ByteSource& source, PictureFormat format) {
  const std::span<const uint8_t> first = source.Peek(HeaderBytes);
  if (format == PictureFormat::Pnm) {
    if (const std::string refusal = PnmRefusal(first); !refusal.empty()) return Fail(refusal);
  }
  PictureHeader header;
  header.format = format;
  if (!stb::Info(format, first.data(), static_cast<int>(first.size()), header.width, header.height,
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
  const uint64_t fewest = FewestBytes(header, source.Peek(HeaderBytes));
  if (const auto size = source.Size(); size && *size < fewest) {
    return Fail("damaged: the file ends early, " + std::to_string(*size) + " bytes where a " + FormatName(format) +
                " of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                " pixels needs at least " + std::to_string(fewest));
  }
  source.SetLimit(LongestFile(header));

  StbReading reading{&source};
  const stb::Callbacks callbacks{ReadForStb, SkipForStb, EndForStb};
  int width = 0, height = 0, components = 0;
  const std::unique_ptr<uint8_t, void (*)(void*)> pixels(stb::Load(callbacks, &reading, width, height, components),
                                                         stb::Free);
  if (reading.starved || source.HitLimit()) return Fail("damaged: the file ends before its picture does");
  if (!pixels) {
    if (source.ReadError() != 0) return Fail(std::string("cannot be read (") + std::strerror(source.ReadError()) + ")");
    return Fail(std::string("damaged (") + stb::FailureReason() + ")");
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
