/*
 * Checks DecodePng on the project's own icon and on input it must refuse, reading the icon from
 * the source tree under RUMO_SOURCE_DIR.
 */
#include "cmd/icon_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace rumo {
namespace {

// A file that cannot be opened gives an empty vector, so DecodesOurIconToRgba then fails at
// decoding.
std::vector<uint8_t> ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(RUMO_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IconProvider, DecodesOurIconToRgba) {
  auto image = DecodePng(ReadSourceFile("cmd/assets/icon.png"));
  ASSERT_TRUE(image.ok()) << image.error().message();
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 64);
  EXPECT_EQ(image->rgba.size(), 64u * 64u * 4u);
}

TEST(IconProvider, RefusesWhatIsNotPng) {
  // A JPEG's opening bytes, which lack the PNG signature.
  const std::vector<uint8_t> jpeg_start = {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
  EXPECT_FALSE(DecodePng(jpeg_start).ok());
  EXPECT_FALSE(DecodePng({}).ok());
  auto png = ReadSourceFile("cmd/assets/icon.png");
  png.resize(png.size() / 2);  // cut inside the image data
  EXPECT_FALSE(DecodePng(png).ok());
}

}  // namespace
}  // namespace rumo
