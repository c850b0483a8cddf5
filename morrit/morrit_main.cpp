// morrit: slices bc128.bin in the current folder into sliced.bin, sliced.pal and sliced.dli.
#include "morrit/driver.h"
#include "preview/preview_faces.h"

int main() {
  gtia::KeepStandardStreamsOpen();
  gtia::Program program(gtia::StandardOptions("MORRIT", 40));
  gtia::PreviewDisplay display(gtia::MakePreviewFace());
  return gtia::RunSlicer(program, display);
}
