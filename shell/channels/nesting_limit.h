// How deep lists and maps may nest in a message from the Flutter side, in
// the standard codec and the JSON one alike: deeper ones are refused instead
// of exhausting the stack of whatever walks them recursively.
#pragma once

namespace rumo {

inline constexpr int kMaxNestingDepth = 256;

}  // namespace rumo
