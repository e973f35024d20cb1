// The pointer shapes the shell can give the window, and which one each of
// the framework's system cursor kinds gets.
#pragma once

#include <string_view>

namespace rumo {

enum class SystemCursor {
  kArrow,
  kIBeam,
  kCrosshair,
  kHand,
  kResizeLeftRight,
  kResizeUpDown,
  kResizeAll,
  kNotAllowed,
  kHidden,
};

// The framework's kind ("basic", "text", "click", ...): the nearest shape;
// the arrow for kinds the window system has no shape for.
SystemCursor CursorForKind(std::string_view kind);

}  // namespace rumo
