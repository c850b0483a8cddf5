/*
 * Tries the faces in order of preference, going on to the terminal only while no window has been
 * made.
 */
#include "preview/preview_faces.h"

#include <unistd.h>

#include <cstdlib>

#include "preview/screenshot_face.h"
#include "preview/terminal_view.h"
#include "preview/window_face.h"

namespace gtia {

std::unique_ptr<PreviewFace> MakePreviewFace() {
  std::unique_ptr<PreviewFace> face;
#if GTIA_WINDOW_FACE
  face = MakeWindowFace();
#endif
  if (!face && ::isatty(STDOUT_FILENO) == 1) face = MakeTerminalFace();
  const char* screenshot = std::getenv(ScreenshotVariable);
  // An empty variable counts as unset. The screenshot wraps whatever was chosen, even no face.
  if (screenshot != nullptr && *screenshot != '\0') face = MakeScreenshotFace(std::move(face), screenshot);
  return face;
}

}  // namespace gtia
