#include "shell/framework/grapheme_breaks.h"

#include <unicode/ubrk.h>

#include <memory>

#include "shell/base/unicode.h"

namespace rumo {

namespace {

struct CloseBreakIterator {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, CloseBreakIterator>;

// A character break iterator over `text`, or null when ICU cannot make one
// (then the callers fall back to code-point boundaries).
BreakIterator CharacterBreaks(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: grapheme clusters do not depend on the language.
  BreakIterator it(ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
                             static_cast<int32_t>(text.size()), &status));
  if (U_FAILURE(status)) return nullptr;
  return it;
}

int Length(std::u16string_view text) { return static_cast<int>(text.size()); }

// Code-point steps, for when ICU is not there to ask.
int PreviousCodePoint(std::u16string_view text, int offset) {
  --offset;
  if (offset > 0 && IsLowSurrogate(text[offset]) && IsHighSurrogate(text[offset - 1])) --offset;
  return offset;
}

int NextCodePoint(std::u16string_view text, int offset) {
  ++offset;
  if (offset < Length(text) && IsLowSurrogate(text[offset]) && IsHighSurrogate(text[offset - 1])) ++offset;
  return offset;
}

}  // namespace

int PreviousGraphemeBoundary(std::u16string_view text, int offset) {
  if (offset <= 0) return 0;
  if (offset > Length(text)) return Length(text);
  BreakIterator it = CharacterBreaks(text);
  if (!it) return PreviousCodePoint(text, offset);
  // ICU takes an offset inside a surrogate pair for the pair's start and
  // answers the boundary before that; past the pair the answer is the same
  // for every offset in it, the pair's start included.
  if (offset < Length(text) && IsLowSurrogate(text[offset]) && IsHighSurrogate(text[offset - 1])) ++offset;
  int32_t boundary = ubrk_preceding(it.get(), offset);
  return boundary == UBRK_DONE ? 0 : boundary;
}

int NextGraphemeBoundary(std::u16string_view text, int offset) {
  if (offset >= Length(text)) return Length(text);
  if (offset < 0) return 0;
  BreakIterator it = CharacterBreaks(text);
  if (!it) return NextCodePoint(text, offset);
  int32_t boundary = ubrk_following(it.get(), offset);
  return boundary == UBRK_DONE ? Length(text) : boundary;
}

}  // namespace rumo
