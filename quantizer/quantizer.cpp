#include "quantizer/quantizer.h"

#include <algorithm>
#include <array>
#include <barrier>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "common/file_access.h"
#include "common/threads.h"
#include "common/palette_chart_file.h"
#include "colour/nearest_colour.h"

namespace gtia {

namespace {

// Source picture header fields (BMP, little-endian). Only the signature, width and height drive
// the conversion; the others are checked so that nothing is converted from a layout read wrongly.
constexpr int32_t SignatureOffset = 0;
constexpr int32_t PixelDataOffsetField = 10;
constexpr int32_t WidthOffset = 18;
constexpr int32_t HeightOffset = 22;
constexpr int32_t BitsPerPixelOffset = 28;
constexpr int32_t CompressionOffset = 30;
constexpr int32_t PixelDataStart = 54;
constexpr int32_t CopiedHeaderBytes = 55;  // the header and the first pixel byte
constexpr int16_t BmpSignature = 19778;    // "BM"

constexpr int32_t BlockBytes = 4 << 20;
constexpr int64_t PixelsPerThread = 1 << 16;

// Maps blocks of scan lines in place: each pixel of `block` (rows scan lines, bottom-up) is
// replaced by its palette colour and `indices` receives the palette indices, top row first.
// Large blocks are split between a fixed crew of threads that live as long as the mapper.
class RowMapper {
 public:
  RowMapper(NearestColourCache& nearest, const Palette& palette, int64_t totalPixels)
      : nearest_(nearest),
        parts_(static_cast<int32_t>(std::clamp<int64_t>(
            std::min<int64_t>(totalPixels / PixelsPerThread, UsableProcessors()), 1, 16))),
        crew_(parts_) {
    for (size_t i = 0; i < PaletteSize; ++i) {
      colours_[i] = {static_cast<uint8_t>(palette.entries[i].blue), static_cast<uint8_t>(palette.entries[i].green),
                     static_cast<uint8_t>(palette.entries[i].red)};
    }
    workers_ = StartThreads(parts_ - 1, [this](int t) {
      for (;;) {
        crew_.arrive_and_wait();  // a job is set, or the mapper is closing
        if (closing_) return;
        MapSlice(t);
        crew_.arrive_and_wait();
      }
    });
    // Where the system gave fewer threads, the crew is the ones that started, and the barrier
    // stops counting on the others.
    const auto started = static_cast<int32_t>(workers_.size()) + 1;
    for (int32_t missing = started; missing < parts_; ++missing) crew_.arrive_and_drop();
    parts_ = started;
  }
  ~RowMapper() {
    closing_ = true;
    if (!workers_.empty()) crew_.arrive_and_wait();
  }
  RowMapper(const RowMapper&) = delete;
  RowMapper& operator=(const RowMapper&) = delete;

  void Map(uint8_t* block, uint8_t* indices, int32_t rows, int32_t width, int32_t stride) {
    job_ = Job{block, indices, rows, width, stride};
    if (workers_.empty()) {
      MapSlice(0);
      return;
    }
    crew_.arrive_and_wait();
    MapSlice(0);
    crew_.arrive_and_wait();
  }

 private:
  struct Job {
    uint8_t* block;
    uint8_t* indices;
    int32_t rows, width, stride;
  };

  void MapSlice(int32_t part) {
    const Job job = job_;
    for (int32_t row = job.rows * part / parts_; row < job.rows * (part + 1) / parts_; ++row) {
      uint8_t* pixel = job.block + static_cast<size_t>(job.rows - 1 - row) * static_cast<size_t>(job.stride);
      uint8_t* index = job.indices + static_cast<size_t>(row) * static_cast<size_t>(job.width);
      for (int32_t x = 0; x < job.width; ++x, pixel += 3) {
        const int entry = nearest_.Nearest(pixel[0], pixel[1], pixel[2]);
        index[x] = static_cast<uint8_t>(entry);
        std::memcpy(pixel, colours_[static_cast<size_t>(entry)].data(), 3);
      }
    }
  }

  NearestColourCache& nearest_;
  std::array<std::array<uint8_t, 3>, PaletteSize> colours_{};
  int32_t parts_;  // the calling thread and parts_ - 1 workers
  std::barrier<> crew_;
  Job job_{};
  bool closing_ = false;
  std::vector<std::jthread> workers_;
};

// A block of mapped scan lines: `pixels` bottom-up as in the file, `indices` top row first.
struct Block {
  std::vector<uint8_t> pixels, indices;
};

// Writes a mapped block as the conversion visits it: rows from the top, and for each pixel its
// index, then its colour; then the row's padding.
void WriteInConversionOrder(OpenFile& indexed, OpenFile& preview, const Block& block, int32_t rows, int32_t width,
                            int32_t stride, int64_t blockOffset, size_t previewBytes) {
  for (int32_t row = 0; row < rows; ++row) {
    const size_t inBlock = static_cast<size_t>(rows - 1 - row) * static_cast<size_t>(stride);
    const uint8_t* index = block.indices.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      WriteByte(indexed, index[x]);
      const size_t at = inBlock + 3 * static_cast<size_t>(x);
      WriteBytes(preview, blockOffset + static_cast<int64_t>(at), std::span<const uint8_t>(block.pixels.data() + at, 3));
    }
    const size_t padding = inBlock + 3 * static_cast<size_t>(width);
    const size_t rowEnd = std::min(inBlock + static_cast<size_t>(stride), previewBytes);
    if (rowEnd > padding) {
      WriteBytes(preview, blockOffset + static_cast<int64_t>(padding),
                 std::span<const uint8_t>(block.pixels.data() + padding, rowEnd - padding));
    }
  }
}

void PrintSizeLine(Program& program, const char* label, int16_t value) {
  PrintText(program, label);
  PrintNumber(program, value);
  EndLine(program);
}

// Refuses what would be converted wrongly: the line names the file and the value.
void CheckSourceHeader(OpenFile& source, const std::string& name) {
  const int32_t width = ReadInt32(source, WidthOffset);
  const int32_t height = ReadInt32(source, HeightOffset);
  const int16_t bitsPerPixel = ReadInt16(source, BitsPerPixelOffset);
  const int32_t compression = ReadInt32(source, CompressionOffset);
  const int32_t dataOffset = ReadInt32(source, PixelDataOffsetField);
  const std::string prefix = name + ": ";
  if (height < 0) {
    Refuse(prefix + "height " + std::to_string(height) + " is a top-down picture; only bottom-up pictures are converted");
  }
  if (width < 0 || width > MaxSourceWidth) {
    Refuse(prefix + "width " + std::to_string(width) + " is not supported (0 to " + std::to_string(MaxSourceWidth) + ")");
  }
  if (height > MaxSourceHeight) {
    Refuse(prefix + "height " + std::to_string(height) + " is not supported (0 to " + std::to_string(MaxSourceHeight) + ")");
  }
  if (bitsPerPixel != 0 && bitsPerPixel != 24) {
    Refuse(prefix + std::to_string(bitsPerPixel) + " bits per pixel is not supported (24 only)");
  }
  if (compression != 0) {
    Refuse(prefix + "compression " + std::to_string(compression) + " is not supported (uncompressed only)");
  }
  if (dataOffset != 0 && dataOffset != PixelDataStart) {
    Refuse(prefix + "pixel data at offset " + std::to_string(dataOffset) +
           " is not supported (54 only: a 40-byte header without colour masks)");
  }
}

void ConvertPicture(Program& program, const std::string& sourcePath) {
  const Palette palette = ReadPaletteChart(program);
  OpenFile& source = OpenExisting(program, sourcePath);
  OpenFile& preview = OpenReplacing(program, PreviewPictureName);
  OpenFile& indexed = OpenReplacing(program, IndexedPictureName);

  std::vector<uint8_t> header(CopiedHeaderBytes);
  ReadBytes(source, 0, header);
  WriteBytes(preview, 0, header);

  if (ReadInt16(source, SignatureOffset) != BmpSignature) Refuse("infile is not a 'BM'");
  const int16_t width = ReadInt16(source, WidthOffset);
  PrintSizeLine(program, "width:  ", width);
  const int16_t height = ReadInt16(source, HeightOffset);
  PrintSizeLine(program, "height: ", height);
  CheckSourceHeader(source, sourcePath);

  WriteInt16(indexed, width);
  WriteInt16(indexed, height);

  // Checked above: 0 <= width <= 10921 and 0 <= height <= 32767, so the stride and every offset
  // fit their types without the wrap-around of wider pictures.
  const int32_t stride = 4 * ((3 * width + 3) / 4);
  const int32_t pixelBytes = 3 * width;
  const int64_t sourceLength = Length(source);
  NearestColourCache nearest(palette);
  RowMapper mapper(nearest, palette, int64_t{width} * height);

  // Rows go through in blocks of consecutive scan lines, mapped by several threads at once and
  // written on a thread of their own while the next block is read and mapped. Two sets of
  // buffers take turns; a block's buffers are reused only after its write has finished.
  const int32_t rowsPerBlock = std::max<int32_t>(1, BlockBytes / std::max<int32_t>(stride, 1));
  const int32_t blockRows = std::min(rowsPerBlock, int32_t{height});
  std::array<Block, 2> blocks;
  for (Block& block : blocks) {
    block.pixels.resize(static_cast<size_t>(blockRows) * static_cast<size_t>(stride));
    block.indices.resize(static_cast<size_t>(blockRows) * static_cast<size_t>(width));
  }
  std::future<void> pendingWrite;  // declared after the buffers: it is waited for before they go
  for (int32_t top = 0, turn = 0; top < height; top += rowsPerBlock, turn ^= 1) {
    Block& block = blocks[static_cast<size_t>(turn)];
    const int32_t rows = std::min(rowsPerBlock, height - top);
    // Image rows run from the top; the file stores the bottom row first, so the block's lowest
    // offset holds its bottom row.
    const int64_t blockOffset = PixelDataStart + int64_t{height - top - rows} * stride;
    const size_t blockSize = static_cast<size_t>(rows) * static_cast<size_t>(stride);
    const size_t found = ReadBytes(source, blockOffset, std::span<uint8_t>(block.pixels.data(), blockSize));
    mapper.Map(block.pixels.data(), block.indices.data(), rows, width, stride);
    // The converted pixels, and the row padding as far as the source has it. Only the block's
    // top row needs cutting where the source ends: the padding of the rows below it lies before
    // pixels of the block's top row, which the preview holds in any case, and there the source's
    // missing bytes and the file's gap bytes are the same zeros.
    const size_t beforeTopRow = static_cast<size_t>(rows - 1) * static_cast<size_t>(stride);
    const size_t topRowFound = found > beforeTopRow ? found - beforeTopRow : 0;
    const size_t previewBytes = beforeTopRow + std::max(static_cast<size_t>(pixelBytes), topRowFound);
    const size_t indexBytes = static_cast<size_t>(rows) * static_cast<size_t>(width);
    if (pendingWrite.valid()) pendingWrite.get();  // passes on a failed write
    if (!WillTake(indexed, indexed.LogicalLength() + static_cast<int64_t>(indexBytes)) ||
        !WillTake(preview, blockOffset + static_cast<int64_t>(previewBytes))) {
      // Near a size limit or a full disk: pixel by pixel, index then colour, so the conversion
      // stops at the very pixel whose write fails.
      WriteInConversionOrder(indexed, preview, block, rows, width, stride, blockOffset, previewBytes);
      continue;
    }
    const auto write = [&indexed, &preview, &block, blockOffset, previewBytes, indexBytes] {
      WriteBytes(indexed, std::span<const uint8_t>(block.indices.data(), indexBytes));
      WriteBytes(preview, blockOffset, std::span<const uint8_t>(block.pixels.data(), previewBytes));
    };
    try {
      pendingWrite = std::async(std::launch::async, write);
    } catch (const std::system_error&) {
      write();  // no thread to be had: write it now
    }
  }
  if (pendingWrite.valid()) pendingWrite.get();

  // Whatever follows the pixel rows in the source stays in the preview too.
  std::vector<uint8_t> chunk(64 * 1024);
  for (int64_t at = std::max<int64_t>(CopiedHeaderBytes, PixelDataStart + int64_t{height} * stride);
       at < sourceLength;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(sourceLength - at, static_cast<int64_t>(chunk.size())));
    ReadBytes(source, at, std::span<uint8_t>(chunk.data(), n));
    WriteBytes(preview, at, std::span<const uint8_t>(chunk.data(), n));
    at += static_cast<int64_t>(n);
  }
  Close(program, source);
}

}  // namespace

int RunQuantizer(Program& program, const std::string& sourcePath) {
  return RunProgram(program, [&] { ConvertPicture(program, sourcePath); });
}

}  // namespace gtia
