// What gtia9 convert says about each picture: the line of figures on standard output and the
// CSV report of every line.
#pragma once

#include <string>
#include <vector>

#include "gtia9/convert.h"

namespace gtia9 {

// "photo.jpg -> atari/photo: sliced MSE 598.63, PSNR 20.36 dB, blurred 61.20, CIEDE2000 7.91;
// 128 colours MSE 502.70, PSNR 21.12 dB, blurred 180.33, CIEDE2000 7.50"
std::string FiguresLine(const PictureResult& result);
// "  decode 210.54 ms, fit 39.49 ms, map 4.96 ms, slice 0.90 ms, write 33.29 ms"
std::string TimingsLine(const StageTimes& times);

// The CSV report: a header line, then for each converted picture a line per display line and
// one for the whole picture (line "all").
std::string FormatReport(const std::vector<PictureResult>& results);

// "27.31" dB, or "inf" for a perfect match.
std::string FormatPsnr(double psnr);

}  // namespace gtia9
