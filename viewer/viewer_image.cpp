#include "viewer/viewer_image.h"

#include <algorithm>

#include "viewer/viewer_bytes.h"

namespace gtia {
namespace {

constexpr int BlockBytes = 4096;
constexpr uint8_t BorderPixels = 0x88;  // two pixels of value 8, the register the border shows

// ANTIC display-list instructions.
constexpr uint8_t BlankLines8 = 0x70;    // (n - 1) << 4 for n blank lines
constexpr uint8_t Interrupt = 0x80;      // a display-list interrupt on the instruction's last line
constexpr uint8_t ModeF = 0x0F;
constexpr uint8_t LoadMemoryScan = 0x40;
constexpr uint8_t JumpOnVerticalBlank = 0x41;

void PutWord(std::vector<uint8_t>& bytes, uint16_t word) {
  bytes.push_back(static_cast<uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<uint8_t>(word >> 8));
}

struct ScreenShape {
  int lineBytes;      // 40, or 48 with the wide playfield
  int linesPerBlock;  // whole lines in 4 KiB
  uint8_t dma;        // DMACTL: display-list DMA and the playfield width
};

ScreenShape ShapeFor(int width) {
  const int lineBytes = width > 80 ? 48 : 40;
  return {lineBytes, BlockBytes / lineBytes, static_cast<uint8_t>(width > 80 ? 0x23 : 0x22)};
}

// The screen's bytes from its start: whole 4 KiB blocks, then the lines of the last one.
size_t ScreenBytes(int height, const ScreenShape& shape) {
  const int lastLine = height - 1;
  return static_cast<size_t>(lastLine / shape.linesPerBlock) * BlockBytes +
         static_cast<size_t>((lastLine % shape.linesPerBlock + 1) * shape.lineBytes);
}

uint16_t LineAddress(uint16_t screenStart, const ScreenShape& shape, int line) {
  return static_cast<uint16_t>(screenStart + (line / shape.linesPerBlock) * BlockBytes +
                               (line % shape.linesPerBlock) * shape.lineBytes);
}

std::vector<uint8_t> BuildDisplayList(int height, uint16_t screenStart, const ScreenShape& shape) {
  std::vector<uint8_t> list;
  // The picture is centred on the 240 lines ANTIC shows, scan lines 8..247; one that fits into
  // scan lines 15..246, which MAME and most television sets show, is kept inside them. At least
  // one blank line stays above it: its interrupt starts the line loop in time to end line 0.
  int top = 8 + (240 - height) / 2;
  if (height <= 232) top = std::clamp(top, 15, 247 - height);
  int blank = std::max(top, 9) - 8;
  while (blank > 8) {
    list.push_back(BlankLines8);
    blank -= 8;
  }
  list.push_back(static_cast<uint8_t>(((blank - 1) << 4) | (height >= 2 ? Interrupt : 0)));
  for (int line = 0; line < height; ++line) {
    if (line % shape.linesPerBlock == 0) {
      list.push_back(LoadMemoryScan | ModeF);
      PutWord(list, LineAddress(screenStart, shape, line));
    } else {
      list.push_back(ModeF);
    }
  }
  // A 239-line picture fills every scan line up to the vertical blank and never reaches the jump
  // back: ANTIC would start the next frame on it. The viewer's own vertical blank sets the
  // display-list pointer every frame instead.
  list.push_back(JumpOnVerticalBlank);
  PutWord(list, viewer_bytes::DisplayList);
  return list;
}

std::vector<uint8_t> BuildScreen(const DisplayFiles& files, const ScreenShape& shape) {
  const int pictureBytes = files.width / 2;
  const int pad = (shape.lineBytes - pictureBytes) / 2;
  std::vector<uint8_t> screen(ScreenBytes(files.height, shape), BorderPixels);
  for (int line = 0; line < files.height; ++line) {
    const auto from = files.packed.begin() + static_cast<ptrdiff_t>(line) * pictureBytes;
    const size_t at = static_cast<size_t>(LineAddress(0, shape, line) + pad);
    std::copy(from, from + pictureBytes, screen.begin() + static_cast<ptrdiff_t>(at));
  }
  return screen;
}

void PutBigEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

Status CheckViewerSize(int width, int height) {
  if (width > MaxViewerWidth) {
    return Fail("the picture is " + std::to_string(width) + " pixels wide; the Atari shows at most " +
                std::to_string(MaxViewerWidth));
  }
  if (height > MaxViewerLines) {
    return Fail("the picture has " + std::to_string(height) + " lines; the Atari shows at most " +
                std::to_string(MaxViewerLines));
  }
  return Success();
}

Result<ViewerImage> BuildViewerImage(const DisplayFiles& files, uint16_t screenStart) {
  if (Status checked = CheckDisplayFiles(files); !checked) return checked.error();
  if (Status shown = CheckViewerSize(files.width, files.height); !shown) {
    // The file that holds the size at fault: sliced.bin the width, sliced.dli the lines.
    return Fail(files.width > MaxViewerWidth ? PackedPixelFileName : ChangeTableFileName, shown.error().reason);
  }
  const ScreenShape shape = ShapeFor(files.width);

  ViewerImage image;
  image.blocks.push_back({viewer_bytes::ShowPicture,
                          {std::begin(viewer_bytes::Program), std::end(viewer_bytes::Program)}});
  image.blocks.push_back({viewer_bytes::DisplayList, BuildDisplayList(files.height, screenStart, shape)});
  image.blocks.push_back({viewer_bytes::ChangeTable, files.changes});
  std::vector<uint8_t> header(2 + files.initial.size());
  header[0] = static_cast<uint8_t>(files.height);
  header[1] = shape.dma;
  std::copy(files.initial.begin(), files.initial.end(), header.begin() + 2);
  image.blocks.push_back({viewer_bytes::PictureHeader, header});
  image.blocks.push_back({screenStart, BuildScreen(files, shape)});
  return image;
}

uint16_t XexLastAddress(const DisplayFiles& files) {
  const int height = std::clamp(files.height, 1, MaxViewerLines);
  return static_cast<uint16_t>(XexScreenStart + ScreenBytes(height, ShapeFor(files.width)) - 1);
}

bool XexNeeds48K(const DisplayFiles& files) { return XexLastAddress(files) > MemoryTop32K; }

Result<std::vector<uint8_t>> BuildXex(const DisplayFiles& files) {
  auto image = BuildViewerImage(files, XexScreenStart);
  if (!image) return image.error();
  std::vector<uint8_t> xex{0xFF, 0xFF};
  const auto segment = [&xex](uint16_t address, const std::vector<uint8_t>& bytes) {
    PutWord(xex, address);
    PutWord(xex, static_cast<uint16_t>(address + bytes.size() - 1));
    xex.insert(xex.end(), bytes.begin(), bytes.end());
  };

  std::vector<uint8_t> check(std::begin(viewer_bytes::MemoryCheckCode), std::end(viewer_bytes::MemoryCheckCode));
  const auto at = [&check](uint16_t address) { return check.begin() + (address - viewer_bytes::MemoryCheck); };
  const uint16_t last = XexLastAddress(files);
  at(viewer_bytes::MemoryCheckTop)[0] = static_cast<uint8_t>(last & 0xFF);
  at(viewer_bytes::MemoryCheckTop)[1] = static_cast<uint8_t>(last >> 8);
  const char* needed = XexNeeds48K(files) ? "48" : "32";
  std::copy(needed, needed + 2, at(viewer_bytes::MemoryNeeded));
  segment(viewer_bytes::MemoryCheck, check);
  segment(0x02E2, {viewer_bytes::MemoryCheck & 0xFF, viewer_bytes::MemoryCheck >> 8});  // INITAD

  for (const MemoryBlock& block : image->blocks) segment(block.address, block.bytes);
  segment(0x02E0, {viewer_bytes::ShowPicture & 0xFF, viewer_bytes::ShowPicture >> 8});  // RUNAD
  return xex;
}

Result<std::vector<uint8_t>> BuildCartridge(const DisplayFiles& files) {
  auto image = BuildViewerImage(files, CartridgeScreenStart);
  if (!image) return image.error();
  constexpr uint16_t RomStart = 0x8000;
  std::vector<uint8_t> rom(CartridgeBytes, 0xFF);
  const auto put = [&rom](uint16_t address, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), rom.begin() + (address - RomStart));
  };

  // The screen stays in ROM; the rest goes to RAM, in whole pages placed after the block table.
  std::vector<uint8_t> table;
  uint16_t source = static_cast<uint16_t>((viewer_bytes::BlockTable + 5 * (image->blocks.size() + 1) + 0xFF) & 0xFF00);
  for (const MemoryBlock& block : image->blocks) {
    if (block.address == CartridgeScreenStart) {
      put(block.address, block.bytes);
      continue;
    }
    const auto pages = static_cast<uint8_t>((block.bytes.size() + 0xFF) / 0x100);
    PutWord(table, source);
    PutWord(table, block.address);
    table.push_back(pages);
    put(source, block.bytes);
    source = static_cast<uint16_t>(source + pages * 0x100);
  }
  table.resize(table.size() + 5, 0);  // the end: a block of no pages
  put(viewer_bytes::CartridgeInit,
      {std::begin(viewer_bytes::CartridgeStart), std::end(viewer_bytes::CartridgeStart)});
  put(viewer_bytes::BlockTable, table);
  put(0xBFFA, {viewer_bytes::CartridgeRun & 0xFF, viewer_bytes::CartridgeRun >> 8, 0x00, 0x04,
               viewer_bytes::CartridgeInit & 0xFF, viewer_bytes::CartridgeInit >> 8});

  uint32_t sum = 0;
  for (uint8_t byte : rom) sum += byte;
  std::vector<uint8_t> car{'C', 'A', 'R', 'T'};
  PutBigEndian32(car, 2);  // standard 16K
  PutBigEndian32(car, sum);
  PutBigEndian32(car, 0);
  car.insert(car.end(), rom.begin(), rom.end());
  return car;
}

}  // namespace gtia
