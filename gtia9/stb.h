// The stb writer, whose header is compiled here as a system header so that its own warnings stay
// its own.
#pragma once

#include <stb_image_write.h>
