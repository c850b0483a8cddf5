// stb_image, compiled into this library with only its GIF, BMP, TGA and PNM decoders, static to
// stb_build.cpp so that its names meet no other copy of it. Every buffer it allocates starts
// zeroed, so that a pixel it leaves unwritten can never show what the memory held before.
#pragma once

#include <cstdint>

#include "pictures/pictures.h"

namespace gtia::stb {

struct Callbacks {
  int (*read)(void* user, char* into, int size);  // the bytes read; 0 at the end
  void (*skip)(void* user, int count);
  int (*eof)(void* user);  // nonzero at the end
};

// stb_image's reading of each format reads more bytes at once in this size; a read of any other
// size asks for bytes the picture needs.
inline constexpr int RefillSize = 128;

// The size, components (1..4) and bits per component (8 or 16) of the picture whose first bytes
// are `first`, if stb's decoder of `format` takes it; false with FailureReason() otherwise.
bool Info(PictureFormat format, const uint8_t* first, int length, int& width, int& height, int& components,
          int& bits);

// Decodes the picture read through `callbacks` into 8-bit components as the file holds them
// (`components`, 1..4: grey, grey and alpha, colour, colour and alpha), row by row from the top.
// stb's own conversion between component counts is not used: it misreads 16-bit samples.
// Returns nothing with FailureReason() on failure; free with Free.
uint8_t* Load(const Callbacks& callbacks, void* user, int& width, int& height, int& components);
void Free(void* pixels);

// The reason for the last failure of this thread's call.
const char* FailureReason();

}  // namespace gtia::stb
