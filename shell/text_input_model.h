// The text of the active input field with its selection, and the editing
// operations that keys and characters perform on it.
//
// Offsets count UTF-16 code units, as the Flutter side does. The selection
// runs from its base (where it was started) to its extent (the end that
// moves); it is collapsed when they are equal. Deleting and moving step over
// whole user-perceived characters (grapheme clusters), so no edit splits a
// character, let alone a surrogate pair.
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
  void SetEditingState(std::string_view text, int64_t selection_base, int64_t selection_extent);

  std::string Text() const;
  int selection_base() const { return base_; }
  int selection_extent() const { return extent_; }
  std::string SelectedText() const;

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
  // Moves the extent to `offset`, or collapses the selection there.
  bool MoveTo(int offset, bool extend);

  std::u16string text_;
  int base_ = 0;
  int extent_ = 0;
};

}  // namespace rumo
