// morrit, the slicer program: reads bc128.bin and the palette chart, gives every line at most
// nine colour registers of which at most two change from the line above, writes sliced.bin,
// sliced.pal and sliced.dli, and shows the result on the preview screen until a key is pressed.
#pragma once

#include "common/program.h"
#include "preview/preview_display.h"

namespace gtia {

// Runs the slicer in the current folder, from start-up to the program end, and returns the
// exit status: 0 after a normal end, 1 after a refusal, "bakana", "WTF." or a fatal error
// report. `display` holds the screen afterwards; it must not outlive `program`.
int RunSlicer(Program& program, PreviewDisplay& display);

}  // namespace gtia
