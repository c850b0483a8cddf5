// morrit's three output files in the current folder (their layout is in
// formats/display_files.h), and the sink through which morrit's line loop writes them, prints
// its messages and draws its preview.
#pragma once

#include <cstdint>

#include "common/file_access.h"
#include "formats/display_files.h"
#include "preview/preview_display.h"
#include "slicer/slice_lines.h"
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

// What morrit does with each thing its line loop produces: a missing colour is the console
// line "line  0 <index> is missing", the registers and records go to the files as they come,
// and a settled line is drawn on `display` (when there is one) before it is packed.
class OutputFilesSink final : public SliceSink {
 public:
  OutputFilesSink(Program& program, OutputFiles& files, PreviewDisplay* display)
      : program_(program), files_(files), display_(display) {}
  void ColourMissing(int16_t line, int16_t paletteIndex) override;
  void InitialRegisters(const RegisterColours& registerColours) override;
  void ChangeRecord(int16_t slot, int16_t line, int16_t registerNumber, int16_t colourByte) override;
  void LineSliced(int16_t y, int16_t width, const OutputPixels& outputPixels,
                  const RegisterColours& registerColours) override;

 private:
  Program& program_;
  OutputFiles& files_;
  PreviewDisplay* display_;
};

}  // namespace gtia
