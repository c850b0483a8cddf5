// The preview in a terminal, for a run with no graphical display: at the key wait the screen
// is printed once, in 24-bit colour, as half-block characters.
#pragma once

#include <memory>
#include <string>

#include "preview/preview_display.h"

namespace gtia {

// The top of the screen as terminal text: `lines` (0..100) lines of `columns` (1..80) cells. Cell (c, k) stands for screen
// columns 4c..4c+3 and rows 2k and 2k+1, which is one picture pixel of two lines: an upper
// half block (U+2580) whose foreground is the shown colour of screen pixel (4c, 2k) and whose
// background is that of (4c, 2k+1). Colours are set with "ESC[38;2;R;G;Bm" and
// "ESC[48;2;R;G;Bm" only where they change along a line. Every line ends with "ESC[0m" and
// CR LF; the cursor is hidden while the view is printed and shown again at its end, so the
// terminal is left with plain attributes at the start of a new line.
std::string TerminalView(const Screen& screen, int columns, int lines);

// The face that prints TerminalView to standard output at the key wait, then waits as a run
// without a display does. The view is as wide as the terminal allows, so a narrow one does not
// wrap the picture, and ends with the lowest screen row a line was drawn on: the empty rest of
// the screen would only scroll a short picture out of sight.
std::unique_ptr<PreviewFace> MakeTerminalFace();

}  // namespace gtia
