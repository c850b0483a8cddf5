// The slicer's output files. None has a header; every value is one byte. A register number is
// 0..8, a colour byte is palette index * 2 (the value of a colour register).
//
// sliced.bin, packed pixels: width / 2 bytes per line (an odd width drops the line's last
// pixel), lines 0 .. height - 1 one after another, height * (width / 2) bytes in all.
//   offset y * (width / 2) + i   register number of pixel 2i * 16 + that of pixel 2i + 1
//                                (left pixel in the high four bits)
//
// sliced.pal, initial registers: nine bytes, registers 0..8 as line 0 leaves them.
//   offset r                     |register colour r * 2|: the colour byte, 2 for a free register
//
// sliced.dli, change tables: for each of the two change slots k a block of 512 bytes at k * 512,
// a register table and a colour table of 256 entries each, indexed by line - 1 (line 0 has none;
// its registers are in sliced.pal). Line L's record k says: from line L on, that register holds
// that colour.
//   offset       L - 1           slot 0: register number of line L's first change
//   offset 256 + L - 1           slot 0: its colour byte
//   offset 512 + L - 1           slot 1: register number of line L's second change
//   offset 768 + L - 1           slot 1: its colour byte
// A slot without a change holds a fill record: register 0 with the colour it already holds.
// Only lines 1 .. height - 1 are written, so the file is 767 + height bytes for a height of
// 2..257, empty below that; the unwritten entries of the first three tables are zero.
#include "slicer/output_files.h"

#include <cstdlib>

namespace gtia {

OutputFiles OpenOutputFiles(Program& program) {
  OutputFiles files;
  files.packedPixels = &OpenReplacing(program, PackedPixelFileName);
  files.initialRegisters = &OpenReplacing(program, InitialRegisterFileName);
  files.changeTable = &OpenReplacing(program, ChangeTableFileName);
  return files;
}

void WriteInitialRegisterFile(Program& program, OutputFiles& files,
                              const RegisterColours& registerColours) {
  for (int r = 0; r < MaxLineColours; ++r) {
    WriteByte(*files.initialRegisters, std::abs(registerColours[static_cast<size_t>(r)] * 2));
  }
  Close(program, *files.initialRegisters);
  files.initialRegisters = nullptr;
}

void WriteChangeRecord(OutputFiles& files, int16_t slot, int16_t line, int16_t registerNumber,
                       int16_t colourByte) {
  const int32_t index = slot * 512 + (line - 1);
  WriteByte(*files.changeTable, registerNumber, index);
  WriteByte(*files.changeTable, colourByte, index + 256);
}

void WritePackedLine(OutputFiles& files, const OutputPixels& outputPixels, int16_t width) {
  for (int i = 0; i < width / 2; ++i) {
    WriteByte(*files.packedPixels, outputPixels[static_cast<size_t>(2 * i)] * 16 +
                                       outputPixels[static_cast<size_t>(2 * i + 1)]);
  }
}

}  // namespace gtia
