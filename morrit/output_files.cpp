/*
 * Puts the slicer's results on disk and, where a display is given, on the preview screen. The line
 * loop reports to OutputFilesSink, whose methods pass registers, records and packed pixels to free
 * functions, each writing to its own file in the shared OutputFiles. OpenOutputFiles must come
 * first, and the register file takes one write, since its pointer is null afterwards.
 */
#include "morrit/output_files.h"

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
    // A free register holds -1, so doubling gives -2 and the absolute value stores 2, while index
    // 50 stores 100.
    WriteByte(*files.initialRegisters, std::abs(registerColours[static_cast<size_t>(r)] * 2));
  }
  Close(program, *files.initialRegisters);
  files.initialRegisters = nullptr;
}

void WriteChangeRecord(OutputFiles& files, int16_t slot, int16_t line, int16_t registerNumber,
                       int16_t colourByte) {
  const ChangeRecordPlace place = ChangeRecordOffsets(slot, line);
  // The register number goes first, so a refused colour byte leaves the number already in the
  // file.
  WriteByte(*files.changeTable, registerNumber, place.registerOffset);
  WriteByte(*files.changeTable, colourByte, place.colourOffset);
}

void WritePackedLine(OutputFiles& files, const OutputPixels& outputPixels, int16_t width) {
  // Width 5 runs i over 0 and 1, packing pixels 0 to 3.
  for (int i = 0; i < width / 2; ++i) {
    WriteByte(*files.packedPixels,
              PackedPair(outputPixels[static_cast<size_t>(2 * i)], outputPixels[static_cast<size_t>(2 * i + 1)]));
  }
}

void OutputFilesSink::ColourMissing(int16_t line, int16_t paletteIndex) {
  PrintText(program_, "line ");
  PrintNumber(program_, line);
  PrintText(program_, " ");
  PrintNumber(program_, paletteIndex);
  PrintText(program_, "is missing");
  EndLine(program_);
}

void OutputFilesSink::InitialRegisters(const RegisterColours& registerColours) {
  WriteInitialRegisterFile(program_, files_, registerColours);
}

void OutputFilesSink::ChangeRecord(int16_t slot, int16_t line, int16_t registerNumber, int16_t colourByte) {
  WriteChangeRecord(files_, slot, line, registerNumber, colourByte);
}

void OutputFilesSink::LineSliced(int16_t y, int16_t width, const OutputPixels& outputPixels,
                                 const RegisterColours& registerColours) {
  if (display_ != nullptr) DrawPreviewLine(*display_, y, width, outputPixels, registerColours);
  WritePackedLine(files_, outputPixels, width);
}

}  // namespace gtia
