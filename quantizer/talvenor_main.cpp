// talvenor PICTURE.BMP: writes bc128.bin and bc128.bmp into the current folder.
#include "quantizer/quantizer.h"

int main(int argc, char** argv) {
  gtia::KeepStandardStreamsOpen();
  gtia::Program program(gtia::StandardOptions("TALVENOR", 80));
  return gtia::RunQuantizer(program, gtia::TypedTail(argc, argv));
}
