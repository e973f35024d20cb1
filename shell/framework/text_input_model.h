// The text of the active input field with its selection, and the editing
// operations that keys and characters perform on it.
//
// Offsets count UTF-16 code units, as the Flutter side does. The selection
// runs from its base (where it was started) to its extent (the end that
// moves); it is collapsed when they are equal. Deleting and moving step over
// whole user-perceived characters (grapheme clusters), so no edit splits a
// character, let alone a surrogate pair.
//
// While an input method composes, part of the text is its pre-edit: the
// composing range. The input method replaces that range as the user types
// and commits it at the end; the range is then empty again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rumo {

class TextInputModel {
 public:
  // Takes the state the Flutter side sent. Offsets beyond the text are
  // clamped to its end; a negative offset (the Flutter side's "no selection")
  // puts the cursor at the end, where typing then goes; an offset inside a
  // surrogate pair moves to the start of that character.
  // A composing range outside the text or splitting a surrogate pair is
  // dropped (nothing composes); a reversed one is put in order.
  void SetEditingState(std::string_view text, int64_t selection_base, int64_t selection_extent,
                       int64_t composing_base = -1, int64_t composing_extent = -1);

  const std::u16string& Utf16Text() const { return text_; }

  std::string Text() const;
  int selection_base() const { return base_; }
  int selection_extent() const { return extent_; }
  std::string SelectedText() const;
  // The composing range as the framework reads it: -1, -1 when empty.
  int composing_base() const { return composing_start_ < composing_end_ ? composing_start_ : -1; }
  int composing_extent() const { return composing_start_ < composing_end_ ? composing_end_ : -1; }
  bool Composing() const { return composing_; }

  // The input method's side. The pre-edit replaces the composing range (at
  // first the selection) with `cursor` (UTF-16 units into `text`, clamped)
  // as the new cursor; an empty pre-edit removes it.
  void BeginComposing();
  bool UpdateComposingText(std::string_view text, int cursor);
  // Replaces the pre-edit, else the selection, with `text`; composing goes
  // on after it with an empty range.
  bool CommitText(std::string_view text);
  // Typing the input method left alone while its pre-edit shows: the text
  // goes after the pre-edit, which stays the method's to commit or withdraw
  // (Fcitx5 answers a key before it commits what the key ended). Without a
  // pre-edit, as InsertText.
  bool TypeAfterPreedit(std::string_view text);
  // Leaves the text as it is; the composing range is gone.
  bool EndComposing();
  // Deletes `count` code points starting `offset` code points from the
  // cursor (negative: before it).
  bool DeleteSurrounding(int offset, int count);

  // Each edit returns whether it changed the text or the selection.
  bool InsertText(std::string_view text);  // replaces the selection
  bool Backspace();                        // the selection, else the grapheme cluster before the cursor
  bool Delete();                           // the selection, else the grapheme cluster after the cursor
  bool DeleteSelection();
  bool MoveLeft(bool extend);
  bool MoveRight(bool extend);
  bool MoveToLineStart(bool extend);
  bool MoveToLineEnd(bool extend);
  bool SelectAll();

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  int SelectionStart() const { return base_ < extent_ ? base_ : extent_; }
  int SelectionEnd() const { return base_ < extent_ ? extent_ : base_; }
  bool Collapsed() const { return base_ == extent_; }
  int PreviousBoundary(int offset) const;
  int NextBoundary(int offset) const;
  bool SetSelection(int base, int extent);
  // Edits by keys take the text out of the input method's hands.
  void DropComposingRange();
  // Moves the extent to `offset`, or collapses the selection there.
  bool MoveTo(int offset, bool extend);

  std::u16string text_;
  int base_ = 0;
  int extent_ = 0;
  bool composing_ = false;
  int composing_start_ = 0;
  int composing_end_ = 0;
};

}  // namespace rumo
