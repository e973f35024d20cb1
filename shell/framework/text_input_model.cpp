/*
 * Holds a field's text as UTF-16 with a selection and a composing range, all offsets counting
 * UTF-16 units, while text comes in and goes out as UTF-8. Edits replace the selection or the
 * composing range and then move the offsets to fit the new text. Ordinary edits such as typing and
 * Backspace drop the composing range, whereas those made for an input method keep or adjust it.
 * The editing methods return whether anything changed, so that a caller can skip telling others.
 */
#include "shell/framework/text_input_model.h"

#include <algorithm>

#include "shell/base/unicode.h"
#include "shell/framework/grapheme_breaks.h"

namespace rumo {

namespace {

// True only between the two halves of a pair; the start and the end of the text never split one.
bool SplitsSurrogatePair(const std::u16string& text, int64_t offset) {
  return offset > 0 && offset < static_cast<int64_t>(text.size()) && IsHighSurrogate(text[offset - 1]) &&
         IsLowSurrogate(text[offset]);
}

// How many UTF-16 units the first `count` code points of `text` from
// `from` take (fewer code points when the text ends first).
int UnitsOfCodePoints(const std::u16string& text, int from, int count) {
  // For "a\U0001F600b" from 1 with count 2, the pair takes 2 units and the letter 1, which gives
  // 3. A count of zero or less gives 0.
  int at = from;
  for (int i = 0; i < count && at < static_cast<int>(text.size()); ++i) {
    at += IsHighSurrogate(text[at]) && at + 1 < static_cast<int>(text.size()) && IsLowSurrogate(text[at + 1]) ? 2 : 1;
  }
  return at - from;
}

}  // namespace

void TextInputModel::SetEditingState(std::string_view text, int64_t selection_base, int64_t selection_extent,
                                     int64_t composing_base, int64_t composing_extent) {
  // Replaced first, because the checks below measure the offsets against the new text.
  text_ = Utf8ToUtf16(text);
  int64_t start = std::min(composing_base, composing_extent);
  int64_t end = std::max(composing_base, composing_extent);
  // A range that is negative, empty, too long or splits a pair is dropped whole rather than
  // clamped. Reversed ends are accepted, since start and end were sorted above.
  bool composing = start >= 0 && start < end && end <= Length() && !SplitsSurrogatePair(text_, start) &&
                   !SplitsSurrogatePair(text_, end);
  composing_ = composing;
  composing_start_ = composing ? static_cast<int>(start) : 0;
  composing_end_ = composing ? static_cast<int>(end) : 0;
  auto clamp = [this](int64_t offset) {
    // In "a\U0001F600", -1 and 9 both become 3, the end, and 2 becomes 1.
    if (offset < 0 || offset > Length()) return Length();
    // An offset between the halves of a surrogate pair moves to the start of
    // its character: an edit there would leave half a pair behind.
    int at = static_cast<int>(offset);
    return SplitsSurrogatePair(text_, at) ? at - 1 : at;
  };
  base_ = clamp(selection_base);
  extent_ = clamp(selection_extent);
}

std::string TextInputModel::Text() const { return Utf16ToUtf8(text_); }

std::string TextInputModel::SelectedText() const {
  return Utf16ToUtf8(std::u16string_view(text_).substr(SelectionStart(), SelectionEnd() - SelectionStart()));
}

int TextInputModel::PreviousBoundary(int offset) const { return PreviousGraphemeBoundary(text_, offset); }

int TextInputModel::NextBoundary(int offset) const { return NextGraphemeBoundary(text_, offset); }

void TextInputModel::DropComposingRange() {
  composing_ = false;
  composing_start_ = composing_end_ = 0;
}

// The range starts out empty, and selected text stays until the first non-empty pre-edit replaces
// it.
void TextInputModel::BeginComposing() {
  composing_ = true;
  composing_start_ = composing_end_ = SelectionStart();
}

// Replaces the former pre-edit, or the selection when the range is still empty. `cursor` counts
// UTF-16 units from the start of the new pre-edit.
bool TextInputModel::UpdateComposingText(std::string_view text, int cursor) {
  std::u16string preedit = Utf8ToUtf16(text);
  if (!composing_) BeginComposing();
  bool empty_range = composing_start_ == composing_end_;
  // An empty pre-edit over an empty range leaves the selection alone.
  if (preedit.empty() && empty_range) return false;
  int start = empty_range ? SelectionStart() : composing_start_;
  int end = empty_range ? SelectionEnd() : composing_end_;
  // Text typed after the pre-edit keeps the cursor after it.
  bool cursor_beyond = !empty_range && SelectionStart() > composing_end_;
  // If "." was typed after the pre-edit "ka", the cursor is at 3. A new pre-edit "k" has growth
  // -1, which puts the cursor at 2, still after the ".".
  int growth = static_cast<int>(preedit.size()) - (end - start);
  text_.replace(start, end - start, preedit);
  composing_start_ = start;
  composing_end_ = start + static_cast<int>(preedit.size());
  if (cursor_beyond) {
    base_ += growth;
    extent_ += growth;
    return true;
  }
  int at = composing_start_ + std::clamp(cursor, 0, static_cast<int>(preedit.size()));
  if (SplitsSurrogatePair(text_, at)) --at;
  base_ = extent_ = at;
  return true;
}

// Puts final text in place of the pre-edit, or of the selection when there is none. An empty
// commit therefore removes either one.
bool TextInputModel::CommitText(std::string_view text) {
  std::u16string committed = Utf8ToUtf16(text);
  bool replaces_preedit = composing_start_ < composing_end_;
  if (committed.empty() && !replaces_preedit && Collapsed()) return false;
  int start = replaces_preedit ? composing_start_ : SelectionStart();
  int end = replaces_preedit ? composing_end_ : SelectionEnd();
  bool cursor_beyond = replaces_preedit && SelectionStart() > end;
  int growth = static_cast<int>(committed.size()) - (end - start);
  text_.replace(start, end - start, committed);
  int committed_end = start + static_cast<int>(committed.size());
  if (cursor_beyond) {
    base_ += growth;
    extent_ += growth;
  } else {
    base_ = extent_ = committed_end;
  }
  // While composing goes on, an empty range is left at the end of the committed text, so the next
  // pre-edit does not replace what was committed.
  composing_start_ = composing_end_ = composing_ ? committed_end : 0;
  return true;
}

// Keeps the composing range, so a later pre-edit or commit still replaces only the pre-edit. With
// the range 0..2 and the cursor at 1, the text goes in at 2, not inside the pre-edit.
bool TextInputModel::TypeAfterPreedit(std::string_view text) {
  if (composing_start_ == composing_end_) return InsertText(text);
  std::u16string typed = Utf8ToUtf16(text);
  if (typed.empty()) return false;
  // After the pre-edit, or after what was typed there already.
  int at = std::max(composing_end_, SelectionEnd());
  text_.insert(at, typed);
  base_ = extent_ = at + static_cast<int>(typed.size());
  return true;
}

// Leaves the text alone, so a pre-edit still in it becomes ordinary text. True only if the range
// was not empty.
bool TextInputModel::EndComposing() {
  bool had_range = composing_start_ < composing_end_;
  DropComposingRange();
  return had_range;
}

// Deletes `count` code points starting `offset` code points from the extent. In "abcd" with the
// cursor at 3, offset -2 and count 2 remove "bc" and leave the cursor at 1.
bool TextInputModel::DeleteSurrounding(int offset, int count) {
  if (count <= 0) return false;
  int cursor = extent_;
  int start = cursor;
  if (offset < 0) {
    // Widened: the input method may send any int, INT_MIN too.
    int64_t back = -static_cast<int64_t>(offset);
    // With the cursor at 1, offset -3 and count 3, only one step back is possible, so count
    // becomes 1 and only the character before the cursor goes.
    int steps = 0;
    for (; steps < back && start > 0; ++steps) start -= SplitsSurrogatePair(text_, start - 1) ? 2 : 1;
    // Cut short by the start of the text: what lay after the cursor stays.
    if (steps < back) count = std::min(count, steps);
  } else {
    start += UnitsOfCodePoints(text_, cursor, offset);
  }
  int end = start + UnitsOfCodePoints(text_, start, count);
  if (start == end) return false;
  text_.erase(start, end - start);
  // Offsets up to the start stay, those past the removed part move back by its length, and those
  // inside it land on its start.
  auto shift = [start, end](int at) { return at <= start ? at : at >= end ? at - (end - start) : start; };
  base_ = shift(base_);
  extent_ = shift(extent_);
  composing_start_ = shift(composing_start_);
  composing_end_ = shift(composing_end_);
  return true;
}

bool TextInputModel::SetSelection(int base, int extent) {
  if (base == base_ && extent == extent_) return false;
  base_ = base;
  extent_ = extent;
  return true;
}

bool TextInputModel::MoveTo(int offset, bool extend) {
  return extend ? SetSelection(base_, offset) : SetSelection(offset, offset);
}

// False for a collapsed selection, which is how Backspace and Delete know to remove a single
// character instead.
bool TextInputModel::DeleteSelection() {
  if (Collapsed()) return false;
  int start = SelectionStart();
  text_.erase(start, SelectionEnd() - start);
  base_ = extent_ = start;
  DropComposingRange();
  return true;
}

bool TextInputModel::InsertText(std::string_view text) {
  std::u16string inserted = Utf8ToUtf16(text);
  if (inserted.empty()) return DeleteSelection();
  int start = SelectionStart();
  text_.replace(start, SelectionEnd() - start, inserted);
  base_ = extent_ = start + static_cast<int>(inserted.size());
  DropComposingRange();
  return true;
}

bool TextInputModel::Backspace() {
  if (DeleteSelection()) return true;
  // Steps by grapheme, so a character built from several code points goes as a whole. At the start
  // of the text the boundary is the cursor itself, and nothing changes.
  int start = PreviousBoundary(extent_);
  if (start == extent_) return false;
  text_.erase(start, extent_ - start);
  base_ = extent_ = start;
  DropComposingRange();
  return true;
}

bool TextInputModel::Delete() {
  if (DeleteSelection()) return true;
  int end = NextBoundary(extent_);
  if (end == extent_) return false;
  text_.erase(extent_, end - extent_);
  DropComposingRange();
  return true;
}

bool TextInputModel::MoveLeft(bool extend) {
  // Without extending, a selection collapses to its start.
  if (!extend && !Collapsed()) return MoveTo(SelectionStart(), false);
  // When extending, only the extent moves and the base stays as the anchor.
  return MoveTo(PreviousBoundary(extent_), extend);
}

bool TextInputModel::MoveRight(bool extend) {
  if (!extend && !Collapsed()) return MoveTo(SelectionEnd(), false);
  return MoveTo(NextBoundary(extent_), extend);
}

bool TextInputModel::MoveToLineStart(bool extend) {
  // The search starts before the cursor, so a cursor just after a line break stays on its line: in
  // "ab\ncd", 3 and 4 both give 3. At 0 there is nothing before it, and subtracting 1 would make
  // the search cover the whole text.
  size_t newline = extent_ == 0 ? std::u16string::npos : text_.rfind(u'\n', extent_ - 1);
  return MoveTo(newline == std::u16string::npos ? 0 : static_cast<int>(newline) + 1, extend);
}

bool TextInputModel::MoveToLineEnd(bool extend) {
  // Starts at the cursor itself, so a cursor already in front of a line break stays. In "ab\ncd",
  // 0 gives 2 and 3 gives 5.
  size_t newline = text_.find(u'\n', extent_);
  return MoveTo(newline == std::u16string::npos ? Length() : static_cast<int>(newline), extend);
}

bool TextInputModel::SelectAll() { return SetSelection(0, Length()); }

}  // namespace rumo
