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

}  // namespace

Result<PictureHeader> StbHeader(ByteSource& source, PictureFormat format) {
  const std::span<const uint8_t> first = source.Peek(HeaderBytes);
  PictureHeader header;
  header.format = format;
  if (!stb::Info(format, first.data(), static_cast<int>(first.size()), header.width, header.height,
                 header.components, header.bits)) {
    return Fail(std::string("damaged: its ") + FormatName(format) + " header cannot be read (" +
                stb::FailureReason() + ")");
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

  // Grey with alpha and colour with alpha are laid over black; the rest is read as it is.
  const bool alpha = header.components == 2 || header.components == 4;
  const int wanted = alpha ? 4 : 3;
  StbReading reading{&source};
  const stb::Callbacks callbacks{ReadForStb, SkipForStb, EndForStb};
  int width = 0, height = 0;
  const std::unique_ptr<uint8_t, void (*)(void*)> pixels(stb::Load(callbacks, &reading, width, height, wanted),
                                                         stb::Free);
  if (reading.starved || source.HitLimit()) return Fail("damaged: the file ends before its picture does");
  if (!pixels) {
    if (source.ReadError() != 0) return Fail(std::string("cannot be read (") + std::strerror(source.ReadError()) + ")");
    return Fail(std::string("damaged (") + stb::FailureReason() + ")");
  }
  if (width != header.width || height != header.height) return Fail("damaged: its header disagrees with itself");

  const Status begun = sink.begin(width, height);
  if (!begun) return begun.error();
  const size_t stride = static_cast<size_t>(wanted) * static_cast<size_t>(width);
  std::vector<uint8_t> rgb(alpha ? 3 * static_cast<size_t>(width) : 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels.get() + stride * static_cast<size_t>(y);
    if (alpha) {
      LayOverBlack(row, width, rgb.data());
      row = rgb.data();
    }
    sink.row(row);
  }
  return std::string();
}

}  // namespace gtia
