// The indexed picture file bc128.bin is written by the quantizer and read by the slicer; its
// layout is documented where each side handles it.
#pragma once

namespace gtia {

inline constexpr const char* IndexedPictureName = "bc128.bin";

}  // namespace gtia
