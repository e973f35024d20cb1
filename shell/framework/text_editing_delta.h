// One change of a field's text as the framework's delta model takes it: the
// text before, and the range of it (UTF-16 offsets) that `text` replaced.
// A change of selection or composing range alone has no range (-1, -1).
#pragma once

#include <string>
#include <string_view>

namespace rumo {

struct TextEditingDelta {
  std::u16string old_text;
  std::u16string text;
  int start = -1;
  int end = -1;
  bool operator==(const TextEditingDelta&) const = default;
};

// The smallest replacement that turns `before` into `after`, widened so that
// neither end splits a surrogate pair.
TextEditingDelta DeltaBetween(std::u16string_view before, std::u16string_view after);

}  // namespace rumo
