// Boundaries between user-perceived characters (Unicode extended grapheme
// clusters): "e" with a combining accent, an emoji with its skin tone, a
// flag, a ZWJ sequence each count as one. Offsets are UTF-16 code units.
// The segmentation is ICU's character break iterator.
#pragma once

#include <string_view>

namespace rumo {

// The last boundary before `offset`; 0 when there is none.
int PreviousGraphemeBoundary(std::u16string_view text, int offset);
// The first boundary after `offset`; the text's length when there is none.
int NextGraphemeBoundary(std::u16string_view text, int offset);

}  // namespace rumo
