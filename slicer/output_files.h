// The three display files that the slicer leaves in the current folder. Their byte layouts are
// given at the top of output_files.cpp.
#pragma once

#include <cstdint>
#include <span>

#include "common/file_access.h"
#include "formats/display_files.h"
#include "slicer/working_data.h"

namespace gtia {

struct OutputFiles {
  OpenFile* packedPixels = nullptr;      // sliced.bin
  OpenFile* initialRegisters = nullptr;  // sliced.pal, closed (nullptr) once line 0 is written
  OpenFile* changeTable = nullptr;       // sliced.dli, left to the program end to close
};

// Opens sliced.bin, sliced.pal and sliced.dli in that order, each emptied first.
OutputFiles OpenOutputFiles(Program& program);

// Line 0's nine register colours as colour bytes (a free register gives 2), then closes the file.
void WriteInitialRegisterFile(Program& program, OutputFiles& files, const RegisterColours& registerColours);

// Change record `slot` of line `line` (1..256). `colourByte` is written as it comes: a free
// register 0 gives -2, which the byte write refuses with the fatal error report.
void WriteChangeRecord(OutputFiles& files, int16_t slot, int16_t line, int16_t registerNumber,
                       int16_t colourByte);

// Appends the line's width / 2 bytes, two register numbers each; an odd width drops the last pixel.
void WritePackedLine(OutputFiles& files, const OutputPixels& outputPixels, int16_t width);

}  // namespace gtia
