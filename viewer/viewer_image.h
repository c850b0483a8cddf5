// The picture laid out in the Atari's memory for the viewer (viewer/asm/viewer.s), and the two
// files that carry it there.
//
// Memory, as the program expects it (addresses from viewer_bytes.h):
//   $4000  the program
//   $4400  the display list: blank lines above the picture, the last of them with the
//          display-list interrupt; one mode F line per picture line, a load-memory-scan at the
//          first line of every 4 KiB block of the screen; a jump back on vertical blank
//   $4800  sliced.dli as it is, zero-extended to 1024 bytes
//   $4C00  the line count, the DMACTL value ($22 normal playfield, $23 wide), sliced.pal
//   screen 4 KiB blocks of whole lines, 40 bytes (or 48 for pictures wider than 80 pixels), the
//          picture's packed line centred in each and padded with pixel value 8 (the border's
//          register); 102 lines (or 85) to a block, since ANTIC cannot fetch a line across a
//          4 KiB boundary
//
// picture.xex, the DOS binary-load format: $FF $FF, then segments of first address, last
// address (both inclusive, low byte first) and the bytes. The first segment is the memory check
// (at $0600) and the second sets INITAD ($2E2) to it, so that DOS runs it before loading the
// rest: under a DOS whose MEMLO is above the program's first byte ($4000) it prints that DOS
// uses that memory, and on a machine whose MEMTOP is below the .xex's last address that the
// picture needs 32K or 48K, and returns to DOS. Then the memory of the picture, its screen at
// $5000; the last segment sets RUNAD ($2E0) to the program.
//
// picture.car, a standard 16 KiB cartridge ($8000-$BFFF) behind the usual 16-byte header:
// "CART", the type 2 (standard 16K) and the sum of the 16384 bytes, each 4 bytes high byte
// first, then 4 zero bytes. The screen is shown from ROM at $8000; at $B000 a start routine
// copies the program, display list and tables into RAM (the line loop patches itself) and
// runs it. $BFFA run address, $BFFC 0 (a cartridge is present), $BFFD $04 (start it, boot no
// disk), $BFFE init address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "formats/display_files.h"

namespace gtia {

// The largest picture the viewer shows. ANTIC shows 240 scan lines, and the line above the
// picture is the one whose interrupt starts the line loop.
inline constexpr int MaxViewerWidth = 96;
inline constexpr int MaxViewerLines = 239;
inline constexpr uint16_t XexScreenStart = 0x5000;
inline constexpr uint16_t CartridgeScreenStart = 0x8000;
inline constexpr size_t CartridgeBytes = 16384;

// MEMTOP of a 32 KiB machine: the last byte below the operating system's text screen, which
// starts with its display list at $7C20.
inline constexpr uint16_t MemoryTop32K = 0x7C1F;

struct MemoryBlock {
  uint16_t address = 0;
  std::vector<uint8_t> bytes;
};

// Everything the viewer needs in memory, in address order: program, display list, change
// table, picture header, screen.
struct ViewerImage {
  std::vector<MemoryBlock> blocks;
};

// Whether the viewer shows a picture of width x height display pixels; the reason names no file.
Status CheckViewerSize(int width, int height);

// Lays out `files` with the screen from `screenStart` (a multiple of 4096). Refuses, naming the
// display file at fault, what CheckDisplayFiles refuses and pictures wider than MaxViewerWidth
// or taller than MaxViewerLines.
Result<ViewerImage> BuildViewerImage(const DisplayFiles& files, uint16_t screenStart);

// The bytes of picture.xex and picture.car; a picture is refused as above.
Result<std::vector<uint8_t>> BuildXex(const DisplayFiles& files);
Result<std::vector<uint8_t>> BuildCartridge(const DisplayFiles& files);

// The last address that the picture's .xex loads, and whether that is above MemoryTop32K, so
// that the .xex needs a machine of 48 KiB (one of 32 KiB refuses it); the cartridge never does.
// Both follow from the picture's size alone, for any size that BuildXex accepts.
uint16_t XexLastAddress(const DisplayFiles& files);
bool XexNeeds48K(const DisplayFiles& files);

}  // namespace gtia
