/*
 * Drives TextInputModel through tables of cases. A case puts a fresh model into a known state with
 * SetEditingState, runs an edit or a series of composing steps on it, and compares a snapshot of
 * the result with the state written in the table. Plain edits are compared by text and selection,
 * composing steps also by the composing range. The checks are EXPECT macros labelled with the
 * case, so a failing case does not hide the ones after it.
 */
#include "shell/framework/text_input_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <utility>
#include <vector>


namespace rumo {
namespace {

// U+1F600 takes two UTF-16 code units; "é" one.
#define EMOJI "\xf0\x9f\x98\x80"

// The snapshot keeps base and extent apart instead of start and end, so a selection of the same
// characters in the other direction counts as different: [2, 1] is not [1, 2].
struct State {
  std::string text;
  int base;
  int extent;
  bool operator==(const State&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator, which it finds because
// it stands in the namespace of State.
std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << '"' << s.text << "\" [" << s.base << ", " << s.extent << "]";
}

// Copies the text out as UTF-8 while the offsets stay in UTF-16 units, so an emoji adds four bytes
// to the text but 2 to an offset.
State Of(const TextInputModel& m) { return {m.Text(), m.selection_base(), m.selection_extent()}; }

// A state written in a table of cases.
struct Literal {
  const char* text;
  int base;
  int extent;
  // Copies the characters into a std::string, so the comparison is of contents and not of the
  // pointers a Literal holds.
  operator State() const { return {text, base, extent}; }
};

// Checks the result of an edit together with its return value, which must be false exactly in the
// cases that leave both text and selection alone.
TEST(TextInputModel, Edits) {
  using Edit = bool (*)(TextInputModel&);
  // The edit is a plain function pointer, so a case can take a lambda only if it captures nothing.
  struct Case {
    const char* name;
    Literal before;
    Edit edit;
    Literal after;
    bool changed;
  };
// Puts the text into the body of the lambda. Passing it as a captured variable would keep the
// lambda from converting to Edit.
#define insert(TEXT) [](TextInputModel& m) { return m.InsertText(TEXT); }
  // Offsets are positions between code units. Backspace on "abcd" with [3, 1] removes the units
  // from 1 to 3, "bc", and leaves the cursor at the lower end, 1. In "ab\ncd" the newline is the
  // unit at 2, so the first line ends at 2 and the second starts at 3.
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
    TextInputModel model;
    // Without composing arguments the range defaults to -1, -1, so nothing composes when the edit
    // starts.
    model.SetEditingState(c.before.text, c.before.base, c.before.extent);
    // This runs the edit, so it has to come before the snapshot on the next line.
    EXPECT_EQ(c.edit(model), c.changed) << c.name;
    EXPECT_EQ(Of(model), State(c.after)) << c.name;
  }
}

// Texts whose characters are several code points each. Offsets in the cases
// below are UTF-16 code units: ACCENT 2, THUMB 4, FLAG 4, FAMILY 8.
#define ACCENT "e\u0301"
// A thumb followed by a skin tone modifier; both lie outside the 16-bit range and take a surrogate
// pair, 2 + 2 units.
#define THUMB "\U0001F44D\U0001F3FD"
// Two regional indicators of 2 units each. In a row of flags the boundaries depend on pairing the
// indicators from the start of the row: in FLAG FLAG there is one at 4, but none at 2 or 6.
#define FLAG "\U0001F1EB\U0001F1F7"
// Three emoji joined by two zero width joiners of one unit each: 2 + 1 + 2 + 1 + 2 = 8.
#define FAMILY "\U0001F468\u200D\U0001F469\u200D\U0001F467"

// Stepping by code points would pass the surrogate cases above but fail here: it would take just
// the accent off ACCENT, or leave half a flag.
TEST(TextInputModel, EditsWholeGraphemeClusters) {
  using Edit = bool (*)(TextInputModel&);
  const Edit backspace = [](TextInputModel& m) { return m.Backspace(); };
  const Edit del = [](TextInputModel& m) { return m.Delete(); };
  const Edit left = [](TextInputModel& m) { return m.MoveLeft(false); };
  const Edit right = [](TextInputModel& m) { return m.MoveRight(false); };
  const Edit shift_left = [](TextInputModel& m) { return m.MoveLeft(true); };
  const Edit shift_right = [](TextInputModel& m) { return m.MoveRight(true); };
  const Edit shift_home = [](TextInputModel& m) { return m.MoveToLineStart(true); };
  const Edit shift_end = [](TextInputModel& m) { return m.MoveToLineEnd(true); };
  // Has no field for the return value, because all the cases here change something and expect
  // true.
  struct Case {
    const char* name;
    Literal before;
    Edit edit;
    Literal after;
  };
  // In "a" ACCENT THUMB the boundaries are 0, 1, 3 and 7. Shift-left on [7, 3] therefore takes the
  // extent from 3 to 1 over the accented e, while the base stays at 7.
  const Case cases[] = {
      {"backspace after an accented e", {"a" ACCENT, 3, 3}, backspace, {"a", 1, 1}},
      {"backspace after a thumb with skin tone", {"a" THUMB, 5, 5}, backspace, {"a", 1, 1}},
      {"backspace after a flag", {FLAG FLAG, 8, 8}, backspace, {FLAG, 4, 4}},
      {"backspace after a ZWJ family", {"x" FAMILY, 9, 9}, backspace, {"x", 1, 1}},
      {"delete before an accented e", {ACCENT "b", 0, 0}, del, {"b", 0, 0}},
      {"delete before a thumb", {THUMB "b", 0, 0}, del, {"b", 0, 0}},
      {"delete before a flag", {"a" FLAG "b", 1, 1}, del, {"ab", 1, 1}},
      {"delete before a family", {FAMILY FAMILY, 8, 8}, del, {FAMILY, 8, 8}},
      {"left over an accented e", {"a" ACCENT, 3, 3}, left, {"a" ACCENT, 1, 1}},
      {"left over a family", {"a" FAMILY, 9, 9}, left, {"a" FAMILY, 1, 1}},
      {"right over a thumb", {THUMB "z", 0, 0}, right, {THUMB "z", 4, 4}},
      {"right over a flag", {FLAG FLAG, 4, 4}, right, {FLAG FLAG, 8, 8}},
      {"shift-left selects a flag", {"a" FLAG, 5, 5}, shift_left, {"a" FLAG, 5, 1}},
      {"shift-left extends a selection over an accent", {"a" ACCENT THUMB, 7, 3}, shift_left, {"a" ACCENT THUMB, 7, 1}},
      {"shift-right selects a family", {FAMILY, 0, 0}, shift_right, {FAMILY, 0, 8}},
      {"shift-right over an accent", {ACCENT ACCENT, 0, 2}, shift_right, {ACCENT ACCENT, 0, 4}},
      {"shift-home from after clusters", {THUMB ACCENT, 6, 6}, shift_home, {THUMB ACCENT, 6, 0}},
      {"shift-end from before clusters", {"a\n" FLAG ACCENT, 2, 2}, shift_end, {"a\n" FLAG ACCENT, 2, 8}},
  };
  for (const auto& c : cases) {
    TextInputModel model;
    model.SetEditingState(c.before.text, c.before.base, c.before.extent);
    EXPECT_TRUE(c.edit(model)) << c.name;
    EXPECT_EQ(Of(model), State(c.after)) << c.name;
  }
}

// Checks the selection on its way in: an offset between the halves of a pair goes back to the
// start of the character, whichever end of the selection it is.
TEST(TextInputModel, SetEditingStateNeverSplitsASurrogatePair) {
  // EMOJI occupies offsets 1 and 2; offset 2 lies between its halves.
  struct Case {
    int64_t base;
    int64_t extent;
    Literal expected;
  };
  // The ends are corrected separately: [2, 4] becomes [1, 4], as 4 is the end of the text and
  // already a boundary. EMOJI and "b" must stay separate literals, since b is a hex digit and
  // would otherwise be read as part of the escape \x80.
  const Case cases[] = {
      {2, 2, {"a" EMOJI "b", 1, 1}},
      {0, 2, {"a" EMOJI "b", 0, 1}},
      {2, 4, {"a" EMOJI "b", 1, 4}},
      {3, 2, {"a" EMOJI "b", 3, 1}},
  };
  for (const auto& c : cases) {
    TextInputModel model;
    model.SetEditingState("a" EMOJI "b", c.base, c.extent);
    EXPECT_EQ(Of(model), State(c.expected)) << c.base << ", " << c.extent;
  }
  // The next edit then leaves whole characters only.
  TextInputModel model;
  // With the cursor left at 2, the x would land between the two halves. From 1 it goes before the
  // emoji, and the cursor ends at 2, just after the x.
  model.SetEditingState("a" EMOJI "b", 2, 2);
  EXPECT_TRUE(model.InsertText("x"));
  EXPECT_EQ(Of(model), State({"ax" EMOJI "b", 2, 2}));
  // Setting the state again replaces the text of the step before, so the same model serves for the
  // next check.
  model.SetEditingState("a" EMOJI "b", 2, 2);
  EXPECT_TRUE(model.Delete());
  EXPECT_EQ(Of(model), State({"ab", 1, 1}));
  // The cursor goes back from 1 to 0, where Backspace finds nothing before it and must report no
  // change.
  model.SetEditingState(EMOJI, 1, 1);
  EXPECT_FALSE(model.Backspace());
  EXPECT_EQ(model.Text(), EMOJI);
}

// Offsets arrive as 64-bit numbers from outside the model and may not fit the text; they must end
// up within 0 and its length.
TEST(TextInputModel, SetEditingStateClampsOffsets) {
  struct Case {
    int64_t base;
    int64_t extent;
    Literal expected;
  };
  // Clamping keeps the direction: [99, 1] on "abc" becomes [3, 1], still a backwards selection.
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
  // The selection is backwards, from 3 to 1, and covers the emoji's two units. The result must
  // still come out in text order, as four bytes of UTF-8.
  model.SetEditingState("x" EMOJI "é", 3, 1);
  EXPECT_EQ(model.SelectedText(), EMOJI);
  model.SelectAll();
  EXPECT_EQ(model.SelectedText(), "x" EMOJI "é");
}

// A state with its composing range, -1, -1 when none.
struct Composed {
  std::string text;
  int base;
  int extent;
  int composing_base;
  int composing_extent;
  // Compares the composing range as well, so a step that gets the text right but leaves a stale
  // range fails.
  bool operator==(const Composed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Composed& s) {
  return out << '"' << s.text << "\" [" << s.base << ", " << s.extent << "] composing [" << s.composing_base << ", "
             << s.composing_extent << "]";
}

// The range reads as -1, -1 whenever it is empty, even while Composing() is still true, as it is
// after a commit. The snapshot does not show that flag.
Composed ComposedOf(const TextInputModel& m) {
  return {m.Text(), m.selection_base(), m.selection_extent(), m.composing_base(), m.composing_extent()};
}

// Plays whole exchanges with an input method, checking the state after every step, since a later
// step builds on the range the earlier one left.
TEST(TextInputModel, ComposingSteps) {
  using Step = std::function<bool(TextInputModel&)>;
  // Begins composing only when the model is not composing yet. A pre-edit that follows a commit
  // thus carries on at the cursor: after "하" is committed, "나" takes the range 1 to 2. The lambda
  // copies the pointer, which stays valid because the texts are string literals.
  auto preedit = [](const char* text, int cursor) -> Step {
    return [=](TextInputModel& m) {
      if (!m.Composing()) m.BeginComposing();
      return m.UpdateComposingText(text, cursor);
    };
  };
  auto commit = [](const char* text) -> Step { return [=](TextInputModel& m) { return m.CommitText(text); }; };
  Step end = [](TextInputModel& m) { return m.EndComposing(); };
  // Both numbers count code points, unlike the offsets in the expected states: (0, 2) from offset
  // 1 in "a" EMOJI "b" removes the emoji and the b, three units in all.
  auto delete_around = [](int offset, int count) -> Step {
    return [=](TextInputModel& m) { return m.DeleteSurrounding(offset, count); };
  };
  // The steps need std::function, as their lambdas capture arguments, which a function pointer
  // cannot hold.
  struct Case {
    const char* name;
    Literal before;
    // Pairs a step with the full state expected after it. For text typed behind a pre-edit: "xy"
    // after "a" composes 1 to 3, "!" and "?" go in at 3 and 4 and leave that range alone, and
    // withdrawing the pre-edit then takes out "xy" alone. The cursor moves back with the typed
    // text, from 5 to 3.
    std::vector<std::pair<Step, Composed>> steps;
  };
  // Hangul: "gksk" then space through a Korean input method.
  const Case cases[] = {
      {"Korean typing",
       {"", 0, 0},
       {{preedit("ㅎ", 1), {"ㅎ", 1, 1, 0, 1}},
        {preedit("하", 1), {"하", 1, 1, 0, 1}},
        {preedit("한", 1), {"한", 1, 1, 0, 1}},
        {commit("하"), {"하", 1, 1, -1, -1}},
        {preedit("나", 1), {"하나", 2, 2, 1, 2}},
        {commit("나"), {"하나", 2, 2, -1, -1}},
        {end, {"하나", 2, 2, -1, -1}}}},
      {"pre-edit replaces the selection", {"abcd", 1, 3}, {{preedit("x", 1), {"axd", 2, 2, 1, 2}}}},
      {"pre-edit cursor inside it", {"ab", 1, 1}, {{preedit("xyz", 1), {"axyzb", 2, 2, 1, 4}}}},
      {"pre-edit cursor beyond it is clamped", {"", 0, 0}, {{preedit("xy", 9), {"xy", 2, 2, 0, 2}}}},
      {"pre-edit cursor counts UTF-16 units", {"", 0, 0}, {{preedit(EMOJI "a", 2), {EMOJI "a", 2, 2, 0, 3}}}},
      {"pre-edit cursor never splits a pair", {"", 0, 0}, {{preedit(EMOJI, 1), {EMOJI, 0, 0, 0, 2}}}},
      {"an emptied pre-edit leaves the text as before",
       {"ab", 1, 1},
       {{preedit("x", 1), {"axb", 2, 2, 1, 2}}, {preedit("", 0), {"ab", 1, 1, -1, -1}}}},
      {"an empty pre-edit over nothing changes nothing", {"ab", 1, 1}, {{preedit("", 0), {"ab", 1, 1, -1, -1}}}},
      {"commit without composing replaces the selection", {"abcd", 3, 1}, {{commit(EMOJI), {"a" EMOJI "d", 3, 3, -1, -1}}}},
      {"end keeps the pre-edit as text", {"", 0, 0}, {{preedit("한", 1), {"한", 1, 1, 0, 1}}, {end, {"한", 1, 1, -1, -1}}}},
      {"delete before the cursor in code points", {"a" EMOJI "b", 3, 3}, {{delete_around(-1, 1), {"ab", 1, 1, -1, -1}}}},
      {"delete after the cursor", {"a" EMOJI "b", 1, 1}, {{delete_around(0, 2), {"a", 1, 1, -1, -1}}}},
      {"delete past the start is cut short", {"ab", 1, 1}, {{delete_around(-5, 1), {"b", 0, 0, -1, -1}}}},
      {"delete nothing", {"ab", 1, 1}, {{delete_around(0, 0), {"ab", 1, 1, -1, -1}}}},
      {"delete from the lowest offset", {"ab", 1, 1}, {{delete_around(INT_MIN, 1), {"b", 0, 0, -1, -1}}}},
      {"delete from the highest offset", {"ab", 1, 1}, {{delete_around(INT_MAX, 1), {"ab", 1, 1, -1, -1}}}},
      {"typed after a pre-edit, then the pre-edit committed (Fcitx5's order)",
       {"", 0, 0},
       {{preedit("하", 1), {"하", 1, 1, 0, 1}},
        {commit("하"), {"하", 1, 1, -1, -1}},
        {preedit("나", 1), {"하나", 2, 2, 1, 2}},
        {[](TextInputModel& m) { return m.TypeAfterPreedit(" "); }, {"하나 ", 3, 3, 1, 2}},
        {commit("나"), {"하나 ", 3, 3, -1, -1}},
        {preedit("", 0), {"하나 ", 3, 3, -1, -1}}}},
      {"typed after a pre-edit, then the pre-edit withdrawn",
       {"a", 1, 1},
       {{preedit("xy", 2), {"axy", 3, 3, 1, 3}},
        {[](TextInputModel& m) { return m.TypeAfterPreedit("!"); }, {"axy!", 4, 4, 1, 3}},
        {[](TextInputModel& m) { return m.TypeAfterPreedit("?"); }, {"axy!?", 5, 5, 1, 3}},
        {preedit("", 0), {"a!?", 3, 3, -1, -1}}}},
      {"typed without a pre-edit replaces the selection",
       {"abc", 0, 2},
       {{[](TextInputModel& m) { return m.TypeAfterPreedit("x"); }, {"xc", 1, 1, -1, -1}}}},
      {"delete before the start of the text", {"ab", 0, 0}, {{delete_around(-1, 1), {"ab", 0, 0, -1, -1}}}},
      {"delete before a pre-edit moves it",
       {"ab", 2, 2},
       {{preedit("x", 0), {"abx", 2, 2, 2, 3}}, {delete_around(-1, 1), {"ax", 1, 1, 1, 2}}}},
  };
  for (const auto& c : cases) {
    // One model lives through all the steps of a case, and none is shared between cases.
    TextInputModel model;
    model.SetEditingState(c.before.text, c.before.base, c.before.extent);
    int n = 0;
    for (const auto& [step, after] : c.steps) {
      // Must run before the snapshot; the table judges the step by the state it leaves.
      step(model);
      EXPECT_EQ(ComposedOf(model), after) << c.name << ", step " << n++;
    }
  }
}

// A selection offset inside a pair is moved, but a composing range that splits one is dropped
// whole, as is a range reaching outside the text.
TEST(TextInputModel, SetEditingStateComposingRange) {
  // EMOJI occupies offsets 1 and 2 of "a" EMOJI "b".
  struct Case {
    const char* name;
    int64_t base;
    int64_t extent;
    int composing_base;
    int composing_extent;
  };
  // The text is four units long and offset 2 lies inside the emoji, so [2, 4] and [0, 2] are
  // dropped, while [1, 3] holds exactly the emoji and stays.
  const Case cases[] = {
      {"none", -1, -1, -1, -1},
      {"inside", 1, 3, 1, 3},
      {"reversed is put in order", 3, 1, 1, 3},
      {"empty", 2, 2, -1, -1},
      {"past the end", 1, 9, -1, -1},
      {"negative start", -1, 2, -1, -1},
      {"splits a pair at the start", 2, 4, -1, -1},
      {"splits a pair at the end", 0, 2, -1, -1},
  };
  for (const auto& c : cases) {
    TextInputModel model;
    model.SetEditingState("a" EMOJI "b", 4, 4, c.base, c.extent);
    // The selection must stay at 4 whatever becomes of the range. The parentheses around Composed
    // are needed because the macro would otherwise split its arguments at the commas within the
    // braces.
    EXPECT_EQ(ComposedOf(model), (Composed{"a" EMOJI "b", 4, 4, c.composing_base, c.composing_extent})) << c.name;
    // A range that was kept also means composing is on, so a following pre-edit replaces that
    // range without BeginComposing.
    EXPECT_EQ(model.Composing(), c.composing_base >= 0) << c.name;
  }
  // A key edit takes the text out of the input method's hands.
  TextInputModel model;
  // The whole text is being composed here. Backspace removes the c and gives up the range
  // altogether instead of shrinking it to [0, 2].
  model.SetEditingState("abc", 3, 3, 0, 3);
  EXPECT_TRUE(model.Backspace());
  EXPECT_EQ(ComposedOf(model), (Composed{"ab", 2, 2, -1, -1}));
}

}  // namespace
}  // namespace rumo
