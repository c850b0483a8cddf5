#include "quality/quality.h"

#include <gtest/gtest.h>

TEST(Quality, Builds) {}
