/*
 * Maps a rectangle through a 4x4 homogeneous transform and returns the pixel-aligned box around
 * the result. Input is first screened for non-finite numbers and a zero determinant. Each corner
 * is then projected and divided by its w while a running minimum and maximum grow, and last the
 * box is scaled, moved by the window position and rounded outward.
 */
#include "shell/framework/candidate_rect.h"

#include <algorithm>
#include <cmath>

namespace rumo {

namespace {

double At(const Transform& m, int row, int column) { return m[column * 4 + row]; }

// Laplace expansion along the first row; a matrix this small needs nothing cleverer.
double Determinant(const Transform& m) {
  // The determinant of rows 1 to 3 without skip_column; c holds the kept columns, so skipping 1
  // gives c = {0, 2, 3}.
  auto minor = [&m](int skip_column) {
    int c[3];
    for (int i = 0, k = 0; i < 4; ++i) {
      if (i != skip_column) c[k++] = i;
    }
    auto a = [&m, &c](int r, int k) { return At(m, r, c[k]); };
    return a(1, 0) * (a(2, 1) * a(3, 2) - a(2, 2) * a(3, 1)) - a(1, 1) * (a(2, 0) * a(3, 2) - a(2, 2) * a(3, 0)) +
           a(1, 2) * (a(2, 0) * a(3, 1) - a(2, 1) * a(3, 0));
  };
  double det = 0;
  for (int column = 0; column < 4; ++column) {
    double term = At(m, 0, column) * minor(column);
    det += column % 2 == 0 ? term : -term;
  }
  return det;
}

}  // namespace

std::optional<Rect> MapCandidateRect(const Transform& transform, const Rect& local, double pixel_ratio,
                                     double window_x, double window_y) {
  if (!std::all_of(transform.begin(), transform.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  for (double v : {local.x, local.y, local.width, local.height, pixel_ratio, window_x, window_y}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  double det = Determinant(transform);
  if (det == 0 || !std::isfinite(det) || pixel_ratio <= 0) return std::nullopt;
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (double x : {local.x, local.x + local.width}) {
    for (double y : {local.y, local.y + local.height}) {
      // The point (x, y, 0, 1).
      double w = At(transform, 3, 0) * x + At(transform, 3, 1) * y + At(transform, 3, 3);
      // Written as a negation so that a NaN w, for which w <= 0 would be false, is refused as
      // well.
      if (!(w > 0)) return std::nullopt;
      double mx = (At(transform, 0, 0) * x + At(transform, 0, 1) * y + At(transform, 0, 3)) / w;
      double my = (At(transform, 1, 0) * x + At(transform, 1, 1) * y + At(transform, 1, 3)) / w;
      left = std::min(left, mx);
      right = std::max(right, mx);
      top = std::min(top, my);
      bottom = std::max(bottom, my);
    }
  }
  // Rounding the edges rather than the size keeps the whole area covered: 0.5 to 1.5 becomes 0 to
  // 2.
  double x0 = std::floor(window_x + left * pixel_ratio);
  double y0 = std::floor(window_y + top * pixel_ratio);
  double x1 = std::ceil(window_x + right * pixel_ratio);
  double y1 = std::ceil(window_y + bottom * pixel_ratio);
  // Finite inputs can still overflow in the products above, so the results are checked too.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace rumo
