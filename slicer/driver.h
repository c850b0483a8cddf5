// The slicer: reads bc128.bin and the palette chart, gives every line at most nine colour
// registers of which at most two change from the line above, writes sliced.bin, sliced.pal and
// sliced.dli, and shows the result on the preview screen until a key is pressed.
#pragma once

#include "colour/palette.h"
#include "common/program.h"
#include "formats/indexed_picture.h"
#include "slicer/output_files.h"
#include "preview/preview_display.h"
#include "slicer/working_data.h"

namespace gtia {

// Runs the slicer in the current folder, from start-up to the program end, and returns the
// exit status: 0 after a normal end, 1 after a refusal, "bakana", "WTF." or a fatal error
// report. `display` holds the screen afterwards; it must not outlive `program`.
int RunSlicer(Program& program, PreviewDisplay& display);

// The squared distance between every two entries of the palette.
void BuildDistanceTable(const Palette& palette, DistanceTable& distances);

// The line loop: slices every line of `picture` with the palette and distances of `data`,
// writes the three files and draws each line on `display` when there is one. Leaves the files
// open, as the slicer's end closes them.
void SliceLines(Program& program, SlicerData& data, const IndexedPicture& picture, OutputFiles& files,
                PreviewDisplay* display);

}  // namespace gtia
