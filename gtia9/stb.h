// The stb decoders, writer and resampler, whose headers are compiled here as system headers
// so that their own warnings stay theirs.
#pragma once

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
