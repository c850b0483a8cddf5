#include "slicer/slice_picture.h"

#include <memory>
#include <optional>
#include <string>

#include "slicer/census_merge.h"
#include "slicer/slice_lines.h"
#include "slicer/working_data.h"

namespace gtia {

namespace {

// A fixed border's colour is the best of this many of the picture's most used colours.
constexpr size_t BorderCandidateCount = 2;

// Collects what the line loop produces as the display files' bytes, and how far the colours
// shown lie from the picture's.
class DisplayFilesSink final : public SliceSink {
 public:
  DisplayFilesSink(DisplayFiles& files, const IndexedPicture& picture, const DistanceTable& distances)
      : files_(files), picture_(picture), distances_(distances) {}

  void ColourMissing(int16_t, int16_t paletteIndex) override {
    if (problem_.empty()) problem_ = "palette index " + std::to_string(paletteIndex) + " of line 0 has no register";
  }
  void InitialRegisters(const RegisterColours& registerColours) override {
    for (int r = 0; r < MaxLineColours; ++r) {
      const int colourByte = registerColours[static_cast<size_t>(r)] * 2;
      SetInitialRegister(files_, r, static_cast<uint8_t>(colourByte < 0 ? -colourByte : colourByte));
    }
  }
  void ChangeRecord(int16_t slot, int16_t line, int16_t registerNumber, int16_t colourByte) override {
    if (colourByte < 0) {
      if (problem_.empty()) problem_ = "line 0 has no pixel, so register 0 has no colour";
      return;
    }
    SetChangeRecord(files_, slot, line, static_cast<uint8_t>(registerNumber), static_cast<uint8_t>(colourByte));
  }
  void LineSliced(int16_t y, int16_t width, const OutputPixels& outputPixels,
                  const RegisterColours& registerColours) override {
    line_.resize(static_cast<size_t>(width));
    for (size_t x = 0; x < line_.size(); ++x) line_[x] = static_cast<uint8_t>(outputPixels[x]);
    AppendPackedLine(files_, line_);
    const size_t start = static_cast<size_t>(y) * line_.size();
    for (size_t x = 0; x < line_.size(); ++x) {
      const int16_t shown = registerColours[line_[x] & 0x0F];
      if (shown >= 0) error_ += distances_.At(picture_.pixels[start + x], shown);
    }
  }

  const std::string& Problem() const { return problem_; }
  // The squared distance of every pixel's colour from the one it is shown in, summed.
  int64_t Error() const { return error_; }

 private:
  DisplayFiles& files_;
  const IndexedPicture& picture_;
  const DistanceTable& distances_;
  std::vector<uint8_t> line_;
  std::string problem_;
  int64_t error_ = 0;
};

}  // namespace

Result<DisplayFiles> SlicePicture(const IndexedPicture& picture, const Palette& palette, Border border) {
  if (const auto length = IndexedPictureLength(IndexedPictureHeader(picture.width, picture.height)); !length) {
    return Fail("a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " cannot be sliced (up to " + std::to_string(MaxDisplayWidth) + " x " +
                std::to_string(MaxDisplayHeight) + ")");
  } else if (*length - IndexedPictureHeaderBytes != picture.pixels.size()) {
    return Fail("a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " has " + std::to_string(picture.pixels.size()) + " pixels");
  }
  for (const uint8_t index : picture.pixels) {
    if (index >= PaletteSize) {
      return Fail("palette index " + std::to_string(index) + " is above " + std::to_string(PaletteSize - 1));
    }
  }
  DistanceTable distances;
  BuildDistanceTable(palette, distances);
  const auto slice = [&](int16_t borderColour) -> Result<std::pair<DisplayFiles, int64_t>> {
    const auto working = std::make_unique<SlicerData>();
    working->palette = palette;
    working->distances = distances;
    working->border = border;
    working->borderColour = borderColour;
    DisplayFiles files = NewDisplayFiles(picture.width / 2 * 2, picture.height);
    DisplayFilesSink sink(files, picture, distances);
    const SliceEnding ending = SliceLines(*working, picture, sink);
    if (ending == SliceEnding::NoFreeRegister) return Fail("the slicer stopped: a new colour found no free register");
    if (ending == SliceEnding::PixelWithoutRegister) return Fail("the slicer stopped: a pixel's colour is in no register");
    if (!sink.Problem().empty()) return Fail("the slicer stopped: " + sink.Problem());
    return std::pair{std::move(files), sink.Error()};
  };
  if (border == Border::Changing) {
    auto sliced = slice(FreeRegister);
    if (!sliced) return sliced.error();
    return std::move(sliced->first);
  }
  // Which colour serves best as the border shows only in the slicing around it, so each of the
  // most used few is tried; the one whose pixels lie nearest the colours they are shown in wins.
  std::optional<std::pair<DisplayFiles, int64_t>> best;
  for (const int16_t colour : MostUsedColours(picture, BorderCandidateCount)) {
    auto sliced = slice(colour);
    if (!sliced) return sliced.error();
    if (!best || sliced->second < best->second) best = std::move(*sliced);
  }
  return std::move(best->first);
}

}  // namespace gtia
