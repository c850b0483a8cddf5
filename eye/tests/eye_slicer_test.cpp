#include "eye/eye_slicer.h"

#include <gtest/gtest.h>

TEST(EyeSlicer, Builds) {}
