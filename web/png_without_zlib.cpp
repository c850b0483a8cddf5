// formats/png.h where there is no zlib: the WebAssembly build, which has none (emscripten's
// ports are downloaded at build time). It encodes nothing, which the conversion reports as
// "preview.png: cannot be encoded"; the page asks for no preview.png and makes it itself with
// the canvas, from the same pixels (convert/preview.h, WidePixelPicture).
#include "formats/png.h"

namespace gtia {

std::vector<uint8_t> EncodePng(int, int, std::span<const uint8_t>, std::optional<PixelAspect>) { return {}; }
std::vector<uint8_t> EncodeIndexedPng(int, int, std::span<const uint8_t>, std::span<const uint8_t>) { return {}; }
std::vector<uint8_t> EncodeIndexedPngRows(int, int, const std::function<const uint8_t*(int)>&, std::span<const uint8_t>) { return {}; }

}  // namespace gtia
