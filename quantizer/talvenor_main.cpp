// talvenor PICTURE.BMP: writes bc128.bin and bc128.bmp into the current folder.
#include <csignal>

#include "quantizer/quantizer.h"

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit is reported as "Disk full", not a kill
  gtia::Program program(gtia::StandardOptions("TALVENOR", 80));
  return gtia::RunQuantizer(program, gtia::TypedTail(argc, argv));
}
