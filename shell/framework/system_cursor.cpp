/*
 * Maps the framework's cursor kind names to shell cursors with a linear scan of a fixed table,
 * where several kinds may share one shape.
 */
#include "shell/framework/system_cursor.h"

#include <utility>

namespace rumo {

SystemCursor CursorForKind(std::string_view kind) {
  static constexpr std::pair<std::string_view, SystemCursor> kKinds[] = {
      {"basic", SystemCursor::kArrow},
      {"text", SystemCursor::kIBeam},
      {"click", SystemCursor::kHand},
      {"precise", SystemCursor::kCrosshair},
      {"resizeLeftRight", SystemCursor::kResizeLeftRight},
      {"resizeColumn", SystemCursor::kResizeLeftRight},
      {"resizeUpDown", SystemCursor::kResizeUpDown},
      {"resizeRow", SystemCursor::kResizeUpDown},
      {"forbidden", SystemCursor::kNotAllowed},
      {"move", SystemCursor::kResizeAll},
      {"grab", SystemCursor::kHand},
      {"grabbing", SystemCursor::kHand},
      {"none", SystemCursor::kHidden},
  };
  // Names are compared exactly, case included. "grabbing" yields kHand like "click" does, while an
  // empty or unlisted kind falls through to the arrow.
  for (const auto& [name, cursor] : kKinds) {
    if (name == kind) return cursor;
  }
  return SystemCursor::kArrow;
}

}  // namespace rumo
