// A decoded raster image, as icons and pictures travel between layers.
#pragma once

#include <cstdint>
#include <vector>

namespace rumo {

// 8-bit RGBA, not premultiplied, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

}  // namespace rumo
