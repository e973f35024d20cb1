/*
 * Finds the changed range by trimming the common prefix and then the common suffix; equal texts
 * keep the range -1, -1.
 */
#include "shell/framework/text_editing_delta.h"

#include <algorithm>

#include "shell/base/unicode.h"

namespace rumo {

TextEditingDelta DeltaBetween(std::u16string_view before, std::u16string_view after) {
  TextEditingDelta delta;
  delta.old_text = before;
  if (before == after) return delta;
  size_t shorter = std::min(before.size(), after.size());
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // A shared high surrogate whose low halves differ belongs to the change.
  if (prefix > 0 && IsHighSurrogate(before[prefix - 1])) --prefix;
  // The suffix may not reach into the prefix: "aa" to "aaa" has prefix 2, so suffix stays 0 and
  // the result inserts "a" at 2..2.
  size_t suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  if (suffix > 0 && IsLowSurrogate(before[before.size() - suffix])) --suffix;
  delta.start = static_cast<int>(prefix);
  delta.end = static_cast<int>(before.size() - suffix);
  delta.text = after.substr(prefix, after.size() - suffix - prefix);
  return delta;
}

}  // namespace rumo
