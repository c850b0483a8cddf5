#include "slicer/tests/slicer_fixture.h"

#include <filesystem>

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "slicer/driver.h"

namespace gtia::testing {

Bytes MakeIndexedPicture(int16_t width, int16_t height, const Bytes& pixels) {
  Bytes bytes(4 + pixels.size());
  bytes[0] = static_cast<uint8_t>(width & 0xFF);
  bytes[1] = static_cast<uint8_t>((width >> 8) & 0xFF);
  bytes[2] = static_cast<uint8_t>(height & 0xFF);
  bytes[3] = static_cast<uint8_t>((height >> 8) & 0xFF);
  std::copy(pixels.begin(), pixels.end(), bytes.begin() + 4);
  return bytes;
}

Bytes MakeIndexedPicture(int16_t width, int16_t height, const std::function<uint8_t(int, int)>& index) {
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(index(x, y));
  }
  return MakeIndexedPicture(width, height, pixels);
}

Palette FarApartPalette() {
  Palette palette;
  // Components 0, 40, ..., 240 (7 levels) cover 343 colours; take 128 of them spread out.
  for (int i = 0; i < PaletteSize; ++i) {
    const int code = (i * 83) % 343;
    palette.entries[static_cast<size_t>(i)] = Colour{static_cast<int16_t>((code % 7) * 40),
                                                     static_cast<int16_t>((code / 7 % 7) * 40),
                                                     static_cast<int16_t>((code / 49) * 40)};
  }
  return palette;
}

namespace {

class ClosingFace : public PreviewFace {
 public:
  explicit ClosingFace(bool& closed) : closed_(closed) {}
  void Closed() noexcept override { closed_ = true; }

 private:
  bool& closed_;
};

// Only an ordinary file: a test may put a device in an output's place.
Bytes ReadIfThere(const char* name) {
  return std::filesystem::is_regular_file(name) ? ReadFile(name) : Bytes{};
}

}  // namespace

SlicerRun RunSlicerHere(const std::string& keys) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  if (!keys.empty() && write(pipeEnds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("pipe write failed");
  }
  close(pipeEnds[1]);

  SlicerRun run;
  {
    Program program(CapturingOptions("MORRIT", 40, run.console, pipeEnds[0]));
    PreviewDisplay display(std::make_unique<ClosingFace>(run.previewWasClosed));
    run.status = RunSlicer(program, display);
    run.screen = display.GetScreen();
  }
  close(pipeEnds[0]);
  run.packedPixels = ReadIfThere("sliced.bin");
  run.initialRegisters = ReadIfThere("sliced.pal");
  run.changeTable = ReadIfThere("sliced.dli");
  return run;
}

SlicerRun RunSlicerOn(const Palette& palette, const Bytes& indexedPicture) {
  WriteFile("colors3.bmp", MakeChart(palette));
  WriteFile("bc128.bin", indexedPicture);
  return RunSlicerHere();
}

}  // namespace gtia::testing
