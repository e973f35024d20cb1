/*
 * Checks the mapping with two tables of named cases: one where an exact rectangle must come back,
 * one where none may. Matrices are column-major, so index 12 is the x translation and index 3 the
 * weight of x in w.
 */
#include "shell/framework/candidate_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rumo {
namespace {

constexpr Transform kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Transform Translation(double x, double y) {
  Transform t = kIdentity;
  t[12] = x;
  t[13] = y;
  return t;
}

TEST(CandidateRect, MapsThroughTheTransformScaleAndWindowPosition) {
  // Maps (x, y) to (100 - y, x): x 10 to 14 and y 20 to 22 land on x 78 to 80 and y 10 to 14, so
  // width and height swap.
  Transform rotated = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};  // 90 degrees, then x + 100
  Transform scaled_w = kIdentity;
  scaled_w[15] = 2;  // w = 2 halves everything
  Transform perspective = kIdentity;
  // At x = 100 w is 2, so the right edge maps to 50, while the corner (0, 10) keeps y = 10 and
  // sets the height.
  perspective[3] = 0.01;  // w = 1 + x / 100
  struct Case {
    const char* name;
    Transform transform;
    Rect local;
    double ratio;
    double wx, wy;
    Rect expected;
  };
  // In the pixel ratio case x is 100 + (10 + 30) * 2 = 180 and y is 200 + (20 + 40) * 2 = 320.
  const Case cases[] = {
      {"identity", kIdentity, {10, 20, 2, 16}, 1, 0, 0, {10, 20, 2, 16}},
      {"translated field", Translation(30, 40), {10, 20, 2, 16}, 1, 0, 0, {40, 60, 2, 16}},
      {"pixel ratio and window position", Translation(30, 40), {10, 20, 2, 16}, 2, 100, 200, {180, 320, 4, 32}},
      {"rotation takes all four corners", rotated, {10, 20, 4, 2}, 1, 0, 0, {78, 10, 2, 4}},
      {"perspective divide", scaled_w, {10, 20, 4, 2}, 1, 0, 0, {5, 10, 2, 1}},
      {"perspective grows with x", perspective, {0, 0, 100, 10}, 1, 0, 0, {0, 0, 50, 10}},
      {"fractions round outward", kIdentity, {0.5, 0.5, 1, 1}, 1, 0, 0, {0, 0, 2, 2}},
  };
  for (const auto& c : cases) {
    std::optional<Rect> r = MapCandidateRect(c.transform, c.local, c.ratio, c.wx, c.wy);
    // Stops the test here on an empty result, which the next line would otherwise dereference.
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(*r, c.expected) << c.name << ": " << r->x << "," << r->y << " " << r->width << "x" << r->height;
  }
}

TEST(CandidateRect, NoPlaceForSingularOrNonFiniteInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Transform zero{};
  Transform flat = kIdentity;
  flat[5] = 0;  // y collapses
  Transform with_nan = kIdentity;
  with_nan[12] = nan;
  Transform with_inf = kIdentity;
  with_inf[0] = inf;
  Transform behind = kIdentity;
  // The determinant is -1, not 0, so this case passes the singular check and is refused by the w
  // test.
  behind[15] = -1;
  struct Case {
    const char* name;
    Transform transform;
    Rect local;
    double ratio;
  };
  const Case cases[] = {
      {"all zero", zero, {0, 0, 1, 1}, 1},
      {"singular", flat, {0, 0, 1, 1}, 1},
      {"NaN in the matrix", with_nan, {0, 0, 1, 1}, 1},
      {"infinity in the matrix", with_inf, {0, 0, 1, 1}, 1},
      {"behind the eye", behind, {0, 0, 1, 1}, 1},
      {"NaN rectangle", kIdentity, {nan, 0, 1, 1}, 1},
      {"no pixel ratio", kIdentity, {0, 0, 1, 1}, 0},
  };
  for (const auto& c : cases) EXPECT_FALSE(MapCandidateRect(c.transform, c.local, c.ratio, 0, 0)) << c.name;
}

}  // namespace
}  // namespace rumo
