#include "pictures/fitted_picture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "pictures/pictures.h"
#include "pictures/tests/fixtures.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

double MeanSquaredError(const RgbPicture& a, const RgbPicture& b) {
  double squares = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) squares += (a.rgb[i] - b.rgb[i]) * (a.rgb[i] - b.rgb[i]);
  return squares / static_cast<double>(a.rgb.size());
}

// A JPEG much larger than the display is decoded shrunk, and the fit hardly notices: also
// where the shrunk sides are rounded up (1021 x 803 at 2/8 is 256 x 201, of which the picture
// covers 255.25 x 200.75), which would stretch the picture, and narrow a padded one by a
// column (612 x 459 padded is 75 columns wide, 459 x 345 would be 74), were the fit to take
// the rounded size for the picture's.
TEST(ReadFittedPicture, AShrunkJpegFitsAsTheWholeOne) {
  gtia::testing::ScratchFolder folder;
  const struct {
    int width, height;
    FitRequest request;
    int orientation = 1;
  } cases[] = {
      {1600, 1200, {80, 192, Fit::Crop, NtscPixelAspect}},
      {1600, 1200, {160, 100, Fit::Pad, PalPixelAspect}},
      {612, 459, {80, 192, Fit::Pad, NtscPixelAspect}},
      {1021, 803, {80, 192, Fit::Stretch, NtscPixelAspect}},
      {803, 1021, {40, 100, Fit::Crop, PalPixelAspect}},
      {803, 1021, {40, 100, Fit::Crop, PalPixelAspect}, 6},  // turned upright once shrunk
  };
  for (const auto& c : cases) {
    gtia::testing::JpegShape shape;
    shape.quality = 92;
    shape.orientation = c.orientation;
    gtia::testing::WriteFile("photo.jpg", gtia::testing::MakeJpeg(gtia::testing::Detailed(c.width, c.height), shape));
    const auto whole = gtia::ReadPicture("photo.jpg");
    ASSERT_TRUE(whole);
    const RgbPicture expected = FitPicture(whole->picture, c.request);
    const auto fitted = ReadFittedPicture("photo.jpg", c.request);
    ASSERT_TRUE(fitted) << fitted.error().Message();
    EXPECT_LE(MeanSquaredError(fitted->picture, expected), 2.0)
        << c.width << " x " << c.height << " turned " << c.orientation << " into " << c.request.width << " x "
        << c.request.height;
  }
}

TEST(ReadFittedPicture, GivesTheWarningAndNamesTheFile) {
  gtia::testing::ScratchFolder folder;
  const RgbPicture source = gtia::testing::Detailed(256, 192);
  gtia::testing::Bytes png = gtia::testing::MakePng({2, 8, true}, &source);
  png.resize(png.size() * 3 / 4);
  gtia::testing::WriteFile("cut.png", png);
  const auto fitted = ReadFittedPicture("cut.png", FitRequest{});
  ASSERT_TRUE(fitted) << fitted.error().Message();
  EXPECT_NE(fitted->warning.find("interlacing"), std::string::npos);
  const auto missing = ReadFittedPicture("missing.png", FitRequest{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().file, "missing.png");
}

// The memory a picture will take is known from its header: a vast PNG that is fitted as it
// is decoded needs little; the same picture interlaced is held whole.
TEST(PictureMemoryNeed, FollowsTheHeader) {
  gtia::testing::ScratchFolder folder;
  const auto header = [](int width, int height, bool interlaced) {
    gtia::testing::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const int v : {width, height}) {
      for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
    }
    png.insert(png.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0), 0, 0, 0, 0});
    return png;
  };
  gtia::testing::WriteFile("flat.png", header(20000, 20000, false));
  gtia::testing::WriteFile("interlaced.png", header(20000, 20000, true));
  const auto flat = PictureMemoryNeed("flat.png", FitRequest{});
  const auto interlaced = PictureMemoryNeed("interlaced.png", FitRequest{});
  ASSERT_TRUE(flat) << flat.error().Message();
  ASSERT_TRUE(interlaced) << interlaced.error().Message();
  EXPECT_LT(*flat, int64_t{16} << 20);
  EXPECT_GT(*interlaced, int64_t{4} * 20000 * 20000);
}

// A pipe can be read once: its need is told without opening it, and the picture then comes
// whole through the one reading.
TEST(PictureMemoryNeed, AStreamIsNotReadAhead) {
  gtia::testing::ScratchFolder folder;
  ASSERT_EQ(mkfifo("pipe.png", 0600), 0);
  // With no writer, an open to read would wait for one: then a writer that writes nothing
  // lets it go, and the test fails.
  auto need = std::async(std::launch::async, [] { return PictureMemoryNeed("pipe.png", FitRequest{}); });
  if (need.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ::close(::open("pipe.png", O_WRONLY));
    FAIL() << "the pipe was opened to tell its need";
  }
  const auto told = need.get();
  ASSERT_TRUE(told) << told.error().Message();
  EXPECT_EQ(*told, 0);

  const gtia::testing::Bytes png = gtia::testing::MakePng({2, 8, false});
  std::thread writer([&] {
    std::ofstream pipe("pipe.png", std::ios::binary);
    pipe.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  });
  const auto fitted = ReadFittedPicture("pipe.png", FitRequest{});
  writer.join();
  ASSERT_TRUE(fitted) << fitted.error().Message();
  EXPECT_EQ(fitted->picture.width, FitRequest{}.width);
}

}  // namespace
}  // namespace gtia
