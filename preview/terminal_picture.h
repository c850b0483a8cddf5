// A whole picture printed in the terminal, for gtia9 show --terminal: unlike morrit's terminal
// view of its fixed screen, any picture, scaled to the terminal's width.
#pragma once

#include <string>

#include "common/rgb_picture.h"

namespace gtia {

// `picture`, whose pixels are square (a picture already drawn at the machine's pixel shape), as
// lines of half-block cells (preview/half_blocks.h) `columns` cells wide, or as wide as the
// picture when it is narrower: the terminal shows it shrunk, never enlarged. The cells are about
// as wide as half a cell is tall, so each stands for two square picture areas one above the
// other; the count of those rows is the one that keeps the picture's shape best, rounded to an
// even count (1 line at least). Each pixel is the picture pixel nearest the middle of its area.
// Every line ends with "ESC[0m" and a line feed. Empty for an empty picture.
std::string TerminalPicture(const RgbPicture& picture, int columns);

// How many columns wide the terminal on `fd` is (TIOCGWINSZ); where `fd` is not a terminal, the
// COLUMNS variable when it holds a positive count, else 80.
int TerminalWidth(int fd);

}  // namespace gtia
