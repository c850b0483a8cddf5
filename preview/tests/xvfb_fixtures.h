// A real X server for the window tests: Xvfb, with xdotool to find windows and press keys and
// ImageMagick's `import` to take their picture. Shared by morrit's window test and gtia9 show's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "preview/screen_colours.h"

namespace gtia::testing {

// A virtual X server of 1280 x 1024 on a display number it picks itself; stopped with the object.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& Name() const { return name_; }  // empty when the server did not start

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Why the window tests cannot run here (a tool of `tools` not installed); empty when they can.
std::string WhyNoWindowTools(const std::vector<std::string>& tools);

// Runs a shell command on the display and returns its standard output.
std::string OutputOnDisplay(const std::string& display, const std::string& command);

struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

// A binary PPM (P6, maximum 255), as `import` writes it.
std::optional<WindowPicture> ReadPpm(const std::string& bytes);
// The picture of a window as it is now; nullopt when none could be taken.
std::optional<WindowPicture> TakeWindowPicture(const std::string& display, const std::string& window);

// Sends what a window manager sends when the user clicks the window's close button. False when
// it could not be sent, or when the tests were built without Xlib (GTIA_TEST_CLOSES_WINDOW 0).
bool AskToClose(const std::string& display, const std::string& window);

}  // namespace gtia::testing
