#include "slicer/slice_picture.h"

#include <memory>
#include <string>

#include "slicer/slice_lines.h"
#include "slicer/working_data.h"

namespace gtia {

namespace {

// Collects what the line loop produces as the display files' bytes.
class DisplayFilesSink final : public SliceSink {
 public:
  explicit DisplayFilesSink(DisplayFiles& files) : files_(files) {}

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
  void LineSliced(int16_t, int16_t width, const OutputPixels& outputPixels, const RegisterColours&) override {
    line_.resize(static_cast<size_t>(width));
    for (size_t x = 0; x < line_.size(); ++x) line_[x] = static_cast<uint8_t>(outputPixels[x]);
    AppendPackedLine(files_, line_);
  }

  const std::string& Problem() const { return problem_; }

 private:
  DisplayFiles& files_;
  std::vector<uint8_t> line_;
  std::string problem_;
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
  const auto working = std::make_unique<SlicerData>();
  working->palette = palette;
  working->border = border;
  BuildDistanceTable(palette, working->distances);
  DisplayFiles files = NewDisplayFiles(picture.width / 2 * 2, picture.height);
  DisplayFilesSink sink(files);
  const SliceEnding ending = SliceLines(*working, picture, sink);
  if (ending == SliceEnding::NoFreeRegister) return Fail("the slicer stopped: a new colour found no free register");
  if (ending == SliceEnding::PixelWithoutRegister) return Fail("the slicer stopped: a pixel's colour is in no register");
  if (!sink.Problem().empty()) return Fail("the slicer stopped: " + sink.Problem());
  return files;
}

}  // namespace gtia
