// The dither as the user names it. One word reaches every slicer; what it does is the slicer's
// own (each slicer's header says how it reads it).
#pragma once

namespace gtia {

enum class Dither {
  Default,  // None for artwork (convert/dither_choice.h), else the slicer's own: eye Diffuse, morrit None
  None,     // every pixel the nearest colour: of its line's nine (eye), of all 128 (morrit)
  Diffuse,  // error diffusion: within the line's colours (eye), Floyd-Steinberg over all 128 (morrit)
  Ordered,  // an ordered pattern: of two of the line's colours (eye), a Bayer threshold (morrit)
};

}  // namespace gtia
