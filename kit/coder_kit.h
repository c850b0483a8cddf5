// The coder's kit: a picture's display files as a source folder that a demo coder assembles with
// ca65 and ld65 (cc65) into a program of their own, and the same data as a C header for cc65 C
// programs. docs/coder-kit.md describes the folder for its readers; in short:
//
//   hardware.inc     the hardware registers and operating-system locations (the viewer's)
//   line_kernel.inc  the display-list interrupt that makes the per-line colour changes (the
//                    viewer's own kernel, the same file)
//   show_picture.inc StartPicture, which puts the picture up and starts the kernel
//   picture.s        the picture: LineCount, PlayfieldDma, InitialColours, ChangeTable,
//                    DisplayList and Screen, each in the segment picture.cfg places
//   show.s           a minimal program that shows the picture (StartPicture, then a loop)
//   picture.cfg      ld65's configuration: an Atari .xex loading at $2000
//   picture.h        the picture's data for cc65 C programs, in the same segments
//
// The display list and the screen are those of the viewer (viewer/viewer_image.h), read back
// from the memory image it lays out, so the two cannot differ: the screen in 4 KiB blocks of
// whole lines, every line centred and padded with pixel value 8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "formats/display_files.h"

namespace gtia {

struct KitFile {
  std::string name;  // "picture.s", ...: the names above
  std::vector<uint8_t> bytes;
};

// The folder's files, in the order above. Refuses, naming the display file at fault, what the
// viewer refuses (BuildViewerImage): damaged files, pictures wider than 96 pixels or taller than
// 239 lines.
Result<std::vector<KitFile>> BuildCoderKit(const DisplayFiles& files);

}  // namespace gtia
