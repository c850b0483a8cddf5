/*
 * Runs the slicer in-process and collects what it leaves behind. Keys are queued in a pipe before
 * the program starts, and RunSlicerHere reads the output files back after it has ended.
 * RunSlicerOn writes both inputs first and sends no keys.
 */
#include "morrit/tests/morrit_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "morrit/driver.h"
#include "tests/support/capturing_options.h"

namespace gtia::testing {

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
  // With the write end closed, the reader meets end of input after the last key instead of
  // blocking.
  close(pipeEnds[1]);

  SlicerRun run;
  {
    // The display is destroyed before the program, and both before the files are read, while `run`
    // outlives them.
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
