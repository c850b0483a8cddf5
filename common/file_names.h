// The files by which the programs meet. Their layouts are documented where they are written
// and read: bc128.bin in the quantizer and the slicer, the three display files in the slicer's
// output files and in the display files' reader.
#pragma once

namespace gtia {

inline constexpr const char* IndexedPictureName = "bc128.bin";
inline constexpr const char* PackedPixelFileName = "sliced.bin";
inline constexpr const char* InitialRegisterFileName = "sliced.pal";
inline constexpr const char* ChangeTableFileName = "sliced.dli";

}  // namespace gtia
