// Where the input method's candidate window goes: a rectangle the framework
// gave in the text field's own coordinates, carried through the field's
// transform into the view, scaled to pixels and placed on the screen.
#pragma once

#include <array>
#include <optional>

namespace rumo {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// A 4x4 matrix in column-major order, as "TextInput.setEditableSizeAndTransform" sends it.
using Transform = std::array<double, 16>;

// The screen rectangle (whole pixels, outward) around the four mapped
// corners of `local`, or none when the transform is singular, not finite or
// puts a corner at or behind the eye (w <= 0).
std::optional<Rect> MapCandidateRect(const Transform& transform, const Rect& local, double pixel_ratio,
                                     double window_x, double window_y);

}  // namespace rumo
