/*
 * Turns the figures and stage times of converted pictures into text, as single lines to read and
 * as a CSV table. The functions only build strings; printing or saving them is left to the caller.
 */
#include "gtia9/report.h"

#include <cmath>
#include <cstdio>

#include "common/result.h"

namespace gtia9 {

namespace {

std::string FormatNumber(double value) {
  char text[32];
  // A number that needs more than 31 characters is cut short, not written past the array.
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Quotes are added only around a field with a comma, quote or line break, and inner quotes are
// doubled: a,"b" becomes "a,""b""".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// Infinity is caught first because printf may spell it "inf" or "infinity", depending on the C
// library.
std::string FormatPsnr(double psnr) { return std::isinf(psnr) ? std::string("inf") : FormatNumber(psnr); }

namespace {

// The order must match the four column names that FormatReport's header gives after each of
// sliced_ and mapped_.
std::string CsvFields(const gtia::QualityFigures& figures) {
  return FormatNumber(figures.meanSquaredError) + "," + FormatPsnr(figures.psnr) + "," +
         FormatNumber(figures.blurredError) + "," + FormatNumber(figures.meanDeltaE);
}

}  // namespace

std::string FiguresLine(const PictureResult& result) {
  return gtia::PrintableText(result.picture) + " -> " + gtia::PrintableText(result.folder.string()) + ": sliced " +
         gtia::DescribeFigures(result.figures.sliced) + "; 128 colours " + gtia::DescribeFigures(result.figures.mapped);
}

// The times come in seconds, hence the factor: 0.0335 prints as 33.50 ms.
std::string TimingsLine(const StageTimes& t) {
  return "  decode " + FormatNumber(1000 * t.decode) + " ms, fit " + FormatNumber(1000 * t.fit) + " ms, map " +
         FormatNumber(1000 * t.map) + " ms, slice " + FormatNumber(1000 * t.slice) + " ms, write " +
         FormatNumber(1000 * t.write) + " ms";
}

std::string FormatReport(const std::vector<PictureResult>& results) {
  std::string csv =
      "picture,line,sliced_mse,sliced_psnr_db,sliced_blurred,sliced_ciede2000,"
      "mapped_mse,mapped_psnr_db,mapped_blurred,mapped_ciede2000\n";
  const auto row = [&](const PictureResult& result, const std::string& line, const gtia::Figures& figures) {
    csv += CsvField(result.picture) + "," + line + "," + CsvFields(figures.sliced) + "," + CsvFields(figures.mapped) + "\n";
  };
  for (const PictureResult& result : results) {
    // A picture that failed gets no rows at all; one with two lines gets rows 0, 1 and all.
    if (!result.ok) continue;
    for (size_t y = 0; y < result.lines.size(); ++y) row(result, std::to_string(y), result.lines[y]);
    row(result, "all", result.figures);
  }
  return csv;
}

}  // namespace gtia9
