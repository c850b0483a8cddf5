/*
 * Wraps another face, or none, and saves the screen as a PNG on the way. Notifications pass
 * through to the wrapped face. The picture is written at the key wait or, if none took place, at
 * Closed, which gets no screen of its own and relies on the address that Opened stored.
 */
#include "preview/screenshot_face.h"

#include <cstdio>

#include "preview/screen_png.h"

namespace gtia {
namespace {

class ScreenshotFace : public PreviewFace {
 public:
  ScreenshotFace(std::unique_ptr<PreviewFace> shown, std::string path)
      : shown_(std::move(shown)), path_(std::move(path)) {}

  void Opened(const Screen& screen) override {
    screen_ = &screen;
    if (shown_) shown_->Opened(screen);
  }
  void ColourChanged(const Screen& screen, int entry) override {
    if (shown_) shown_->ColourChanged(screen, entry);
  }
  void LineDrawn(const Screen& screen, int row) override {
    if (shown_) shown_->LineDrawn(screen, row);
  }
  bool WaitForKey(Program& program, const Screen& screen) override {
    Write(screen);
    return shown_ ? shown_->WaitForKey(program, screen) : PreviewFace::WaitForKey(program, screen);
  }
  void Closed() noexcept override {
    // Without Opened there is no screen to save, and a picture already attempted at the key wait
    // is not written again.
    if (screen_ != nullptr && !written_) Write(*screen_);
    screen_ = nullptr;
    if (shown_) shown_->Closed();
  }

 private:
  void Write(const Screen& screen) noexcept {
    // Set before the attempt, so that a failed write is reported once and not repeated by Closed.
    written_ = true;
    try {
      if (const Status written = WriteScreenPng(screen, path_); !written) {
        std::fprintf(stderr, "morrit: cannot write the screenshot %s: %s\n", PrintableText(path_).c_str(),
                     written.error().reason.c_str());
      }
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "morrit: cannot write the screenshot %s: out of memory\n", PrintableText(path_).c_str());
    }
  }

  std::unique_ptr<PreviewFace> shown_;
  std::string path_;
  const Screen* screen_ = nullptr;  // the display's screen, from Opened until Closed
  bool written_ = false;
};

}  // namespace

std::unique_ptr<PreviewFace> MakeScreenshotFace(std::unique_ptr<PreviewFace> shown, std::string path) {
  return std::make_unique<ScreenshotFace>(std::move(shown), std::move(path));
}

}  // namespace gtia
