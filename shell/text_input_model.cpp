/*
 * Holds a field's text as UTF-16 with two offsets into it, converting from and to UTF-8 at the
 * edges. Both offsets stay between 0 and the text's length, which the erase and replace calls
 * depend on; an edit that changes the text leaves them collapsed at one position. Cursor moves end
 * in SetSelection, whose comparison decides whether the caller has anything to report.
 */
#include "shell/text_input_model.h"

#include <algorithm>

#include "shell/grapheme_breaks.h"
#include "shell/unicode.h"

namespace rumo {

void TextInputModel::SetEditingState(std::string_view text, int64_t selection_base, int64_t selection_extent) {
  text_ = Utf8ToUtf16(text);
  auto clamp = [this](int64_t offset) {
    // The range is checked on the 64-bit value, before the cast to int could cut it, and against
    // the text assigned just above.
    if (offset < 0 || offset > Length()) return Length();
    // An offset between the halves of a surrogate pair moves to the start of
    // its character: an edit there would leave half a pair behind.
    int at = static_cast<int>(offset);
    // "a" followed by U+1F600 is three units long; offset 2 falls between the halves and becomes
    // 1.
    if (at > 0 && at < Length() && IsHighSurrogate(text_[at - 1]) && IsLowSurrogate(text_[at])) --at;
    return at;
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

bool TextInputModel::SetSelection(int base, int extent) {
  if (base == base_ && extent == extent_) return false;
  base_ = base;
  extent_ = extent;
  return true;
}

bool TextInputModel::MoveTo(int offset, bool extend) {
  return extend ? SetSelection(base_, offset) : SetSelection(offset, offset);
}

bool TextInputModel::DeleteSelection() {
  if (Collapsed()) return false;
  int start = SelectionStart();
  text_.erase(start, SelectionEnd() - start);
  base_ = extent_ = start;
  return true;
}

bool TextInputModel::InsertText(std::string_view text) {
  std::u16string inserted = Utf8ToUtf16(text);
  // Typing nothing over a selection still removes it; without one this returns false.
  if (inserted.empty()) return DeleteSelection();
  int start = SelectionStart();
  text_.replace(start, SelectionEnd() - start, inserted);
  base_ = extent_ = start + static_cast<int>(inserted.size());
  return true;
}

bool TextInputModel::Backspace() {
  if (DeleteSelection()) return true;
  int start = PreviousBoundary(extent_);
  if (start == extent_) return false;
  text_.erase(start, extent_ - start);
  base_ = extent_ = start;
  return true;
}

bool TextInputModel::Delete() {
  if (DeleteSelection()) return true;
  int end = NextBoundary(extent_);
  if (end == extent_) return false;
  // The removed units lie after the cursor, so neither offset has to move.
  text_.erase(extent_, end - extent_);
  return true;
}

bool TextInputModel::MoveLeft(bool extend) {
  // Without extending, a selection collapses to its start.
  if (!extend && !Collapsed()) return MoveTo(SelectionStart(), false);
  return MoveTo(PreviousBoundary(extent_), extend);
}

bool TextInputModel::MoveRight(bool extend) {
  if (!extend && !Collapsed()) return MoveTo(SelectionEnd(), false);
  return MoveTo(NextBoundary(extent_), extend);
}

bool TextInputModel::MoveToLineStart(bool extend) {
  // Searching from the unit before the cursor skips a newline right after it: in "ab\ncd", offset
  // 2 goes to 0 and offset 3 stays. At 0 the subtraction would give -1, which rfind takes as the
  // end of the text.
  size_t newline = extent_ == 0 ? std::u16string::npos : text_.rfind(u'\n', extent_ - 1);
  return MoveTo(newline == std::u16string::npos ? 0 : static_cast<int>(newline) + 1, extend);
}

bool TextInputModel::MoveToLineEnd(bool extend) {
  size_t newline = text_.find(u'\n', extent_);
  return MoveTo(newline == std::u16string::npos ? Length() : static_cast<int>(newline), extend);
}

bool TextInputModel::SelectAll() { return SetSelection(0, Length()); }

}  // namespace rumo
