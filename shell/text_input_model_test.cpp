/*
 * Checks the input field's model through its public methods. The largest test walks a table in
 * which each case loads a text and selection, applies one edit and compares both the returned flag
 * and the resulting state. The two smaller ones cover offsets outside the text and the conversion
 * of selected text to UTF-8. Results are compared as State, while the tables are written as
 * Literal, which converts to it.
 */
#include "shell/text_input_model.h"

#include <gtest/gtest.h>


namespace rumo {
namespace {

// U+1F600 takes two UTF-16 code units; "é" one.
#define EMOJI "\xf0\x9f\x98\x80"

// The whole visible state of a model. The defaulted comparison covers the text and both offsets,
// so a selection from 1 to 3 differs from one from 3 to 1.
struct State {
  std::string text;
  int base;
  int extent;
  bool operator==(const State&) const = default;
};

// GoogleTest uses this to print a State when an expectation fails, for example "abc" [1, 2].
std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << '"' << s.text << "\" [" << s.base << ", " << s.extent << "]";
}

State Of(const TextInputModel& m) { return {m.Text(), m.selection_base(), m.selection_extent()}; }

// A state written in a table of cases.
struct Literal {
  // Points at a string literal, which lives as long as the program, so the tables own no text.
  const char* text;
  int base;
  int extent;
  operator State() const { return {text, base, extent}; }
};

TEST(TextInputModel, Edits) {
  using Edit = bool (*)(TextInputModel&);
  struct Case {
    const char* name;
    Literal before;
    // A plain function pointer: the lambdas in the table convert to it because they capture
    // nothing.
    Edit edit;
    Literal after;
    bool changed;
  };
// The argument is pasted into a lambda without captures, so it has to be usable there as it
// stands, as a string literal is. The short name is undefined again right after the table.
#define insert(TEXT) [](TextInputModel& m) { return m.InsertText(TEXT); }
  // Offsets count UTF-16 units: inserting "é" and the emoji into an empty text puts the cursor at
  // 1 + 2 = 3. Cases with the base above the extent check that edits start from the lower offset:
  // "hello" with 4, 1 loses units 1 to 3 to "ipp", and the cursor lands at 1 + 3 = 4. Where the
  // flag is false, the state after must equal the one before.
  const Case cases[] = {
      {"insert at the cursor", {"ac", 1, 1}, insert("b"), {"abc", 2, 2}, true},
      {"insert replaces the selection", {"hello", 1, 4}, insert("ipp"), {"hippo", 4, 4}, true},
      {"insert replaces a backwards selection", {"hello", 4, 1}, insert("ipp"), {"hippo", 4, 4}, true},
      {"insert multi-byte text counts UTF-16 units", {"", 0, 0}, insert("é" EMOJI), {"é" EMOJI, 3, 3}, true},
      {"insert nothing with a selection deletes it", {"abc", 0, 2}, insert(""), {"c", 0, 0}, true},
      {"insert nothing without a selection", {"abc", 1, 1}, insert(""), {"abc", 1, 1}, false},
      {"backspace deletes the character before", {"abc", 2, 2}, [](TextInputModel& m) { return m.Backspace(); }, {"ac", 1, 1}, true},
      {"backspace deletes a whole surrogate pair", {"a" EMOJI, 3, 3}, [](TextInputModel& m) { return m.Backspace(); }, {"a", 1, 1}, true},
      {"backspace at the start", {"abc", 0, 0}, [](TextInputModel& m) { return m.Backspace(); }, {"abc", 0, 0}, false},
      {"backspace deletes the selection", {"abcd", 3, 1}, [](TextInputModel& m) { return m.Backspace(); }, {"ad", 1, 1}, true},
      {"delete deletes the character after", {"abc", 1, 1}, [](TextInputModel& m) { return m.Delete(); }, {"ac", 1, 1}, true},
      {"delete deletes a whole surrogate pair", {EMOJI "b", 0, 0}, [](TextInputModel& m) { return m.Delete(); }, {"b", 0, 0}, true},
      {"delete at the end", {"abc", 3, 3}, [](TextInputModel& m) { return m.Delete(); }, {"abc", 3, 3}, false},
      {"delete deletes the selection", {"abcd", 1, 3}, [](TextInputModel& m) { return m.Delete(); }, {"ad", 1, 1}, true},
      {"left moves one character", {"abc", 2, 2}, [](TextInputModel& m) { return m.MoveLeft(false); }, {"abc", 1, 1}, true},
      {"left steps over a surrogate pair", {"a" EMOJI, 3, 3}, [](TextInputModel& m) { return m.MoveLeft(false); }, {"a" EMOJI, 1, 1}, true},
      {"left at the start", {"abc", 0, 0}, [](TextInputModel& m) { return m.MoveLeft(false); }, {"abc", 0, 0}, false},
      {"left collapses a selection to its start", {"abcd", 3, 1}, [](TextInputModel& m) { return m.MoveLeft(false); }, {"abcd", 1, 1}, true},
      {"shift-left extends from the base", {"abcd", 2, 2}, [](TextInputModel& m) { return m.MoveLeft(true); }, {"abcd", 2, 1}, true},
      {"shift-left shrinks a forward selection", {"abcd", 1, 3}, [](TextInputModel& m) { return m.MoveLeft(true); }, {"abcd", 1, 2}, true},
      {"right moves one character", {"abc", 1, 1}, [](TextInputModel& m) { return m.MoveRight(false); }, {"abc", 2, 2}, true},
      {"right steps over a surrogate pair", {EMOJI "b", 0, 0}, [](TextInputModel& m) { return m.MoveRight(false); }, {EMOJI "b", 2, 2}, true},
      {"right at the end", {"abc", 3, 3}, [](TextInputModel& m) { return m.MoveRight(false); }, {"abc", 3, 3}, false},
      {"right collapses a selection to its end", {"abcd", 3, 1}, [](TextInputModel& m) { return m.MoveRight(false); }, {"abcd", 3, 3}, true},
      {"shift-right extends", {"abcd", 1, 1}, [](TextInputModel& m) { return m.MoveRight(true); }, {"abcd", 1, 2}, true},
      {"home goes to the line start", {"ab\ncd", 4, 4}, [](TextInputModel& m) { return m.MoveToLineStart(false); }, {"ab\ncd", 3, 3}, true},
      {"home on the first line", {"ab\ncd", 2, 2}, [](TextInputModel& m) { return m.MoveToLineStart(false); }, {"ab\ncd", 0, 0}, true},
      {"shift-home selects to the line start", {"abc", 2, 2}, [](TextInputModel& m) { return m.MoveToLineStart(true); }, {"abc", 2, 0}, true},
      {"end goes to the line end", {"ab\ncd", 0, 0}, [](TextInputModel& m) { return m.MoveToLineEnd(false); }, {"ab\ncd", 2, 2}, true},
      {"end on the last line", {"ab\ncd", 3, 3}, [](TextInputModel& m) { return m.MoveToLineEnd(false); }, {"ab\ncd", 5, 5}, true},
      {"shift-end selects to the line end", {"abc", 1, 1}, [](TextInputModel& m) { return m.MoveToLineEnd(true); }, {"abc", 1, 3}, true},
      {"select all", {"a" EMOJI, 1, 1}, [](TextInputModel& m) { return m.SelectAll(); }, {"a" EMOJI, 0, 3}, true},
      {"select all when all is selected", {"ab", 0, 2}, [](TextInputModel& m) { return m.SelectAll(); }, {"ab", 0, 2}, false},
      {"delete selection without one", {"ab", 1, 1}, [](TextInputModel& m) { return m.DeleteSelection(); }, {"ab", 1, 1}, false},
  };
#undef insert
  for (const auto& c : cases) {
    // A fresh model for each case keeps one edit's outcome from reaching the next.
    TextInputModel model;
    // Loading clamps offsets too, so a case's starting offsets have to lie within its text to be
    // tested as written.
    model.SetEditingState(c.before.text, c.before.base, c.before.extent);
    // The flag matters as much as the text, since the channel sends a new state only when it is
    // true. The case name is added because all the cases share this line.
    EXPECT_EQ(c.edit(model), c.changed) << c.name;
    EXPECT_EQ(Of(model), State(c.after)) << c.name;
  }
}

TEST(TextInputModel, SetEditingStateClampsOffsets) {
  struct Case {
    int64_t base;
    int64_t extent;
    Literal expected;
  };
  // Each offset is clamped by itself: 0, 99 moves only the extent, to 3, and 99, 1 becomes 3, 1,
  // still a backwards selection.
  const Case cases[] = {
      {1, 2, {"abc", 1, 2}},
      {-1, -1, {"abc", 3, 3}},   // no selection: typing goes to the end
      {0, 99, {"abc", 0, 3}},
      {99, 1, {"abc", 3, 1}},
  };
  for (const auto& c : cases) {
    TextInputModel model;
    model.SetEditingState("abc", c.base, c.extent);
    EXPECT_EQ(Of(model), State(c.expected)) << c.base << ", " << c.extent;
  }
}

TEST(TextInputModel, SelectedTextIsUtf8) {
  TextInputModel model;
  // The units are "x" at 0, the emoji at 1 and 2, and "é" at 3. The selection from 3 back to 1
  // therefore holds just the emoji, which must come out as its four UTF-8 bytes.
  model.SetEditingState("x" EMOJI "é", 3, 1);
  EXPECT_EQ(model.SelectedText(), EMOJI);
  model.SelectAll();
  EXPECT_EQ(model.SelectedText(), "x" EMOJI "é");
}

}  // namespace
}  // namespace rumo
