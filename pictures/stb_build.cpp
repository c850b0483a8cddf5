// The one place stb_image's code is compiled, with its own warnings silenced (CMakeLists.txt).
#include "pictures/stb_build.h"

#include <climits>
#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
// These three macros go together, as stb_image refuses to compile with only some of them, and must
// stand before its include.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#include <stb_image.h>

namespace gtia::stb {

bool Info(PictureFormat format, const uint8_t* first, int length, int& width, int& height, int& components,
          int& bits) {
  stbi__context context;
  stbi__start_mem(&context, first, length);
  // The reason outlives a call. Without this reset, an old one would hide a failure that sets none
  // from the test at the end.
  stbi__g_failure_reason = nullptr;
  int ok = 0;
  bits = 8;
  switch (format) {
    case PictureFormat::Gif:
      ok = stbi__gif_test(&context) && stbi__gif_info(&context, &width, &height, &components);
      break;
    case PictureFormat::Bmp:
      ok = stbi__bmp_test(&context) && stbi__bmp_info(&context, &width, &height, &components);
      // A top-down BMP gives its height as a negative number.
      if (ok && height < 0) height = height == INT_MIN ? 0 : -height;
      break;
    case PictureFormat::Tga:
      ok = stbi__tga_test(&context) && stbi__tga_info(&context, &width, &height, &components);
      break;
    case PictureFormat::Pnm:
      // For PNM the result is itself the bit depth, with 0 for failure. The other formats keep the
      // 8 set above.
      ok = stbi__pnm_test(&context) && (bits = stbi__pnm_info(&context, &width, &height, &components)) != 0;
      break;
    default:
      stbi__err("not for stb", "not one of stb's formats");
      return false;
  }
  if (!ok && stbi__g_failure_reason == nullptr) stbi__err("bad header", "the header is damaged");
  return ok != 0;
}

// No format is passed: stb_image tells it again from the bytes. Unlike Info, this clears no
// earlier reason; DecodeWithStb runs Info first.
uint8_t* Load(const Callbacks& callbacks, void* user, int& width, int& height, int& components) {
  const stbi_io_callbacks io{callbacks.read, callbacks.skip, callbacks.eof};
  return stbi_load_from_callbacks(&io, user, &width, &height, &components, 0);
}

void Free(void* pixels) { stbi_image_free(pixels); }

// Null if nothing has set a reason since Info cleared it, so DecodeWithStb tests for null before
// making a string of it.
const char* FailureReason() { return stbi_failure_reason(); }

}  // namespace gtia::stb
