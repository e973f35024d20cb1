/*
 * Table-driven checks of how semantics nodes are presented: one table for roles, one for name,
 * description and states together, and a few direct checks of number parsing. Nodes are built by
 * hand from flag masks, so no semantics tree or platform adapter is involved. States are compared
 * as one string of names, which makes a state that is wrongly on fail just as one that is missing.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "shell/semantics/node_presentation.h"

namespace rumo {
namespace {

using F = SemanticsFlag;
using A = SemanticsAction;

// Joins the flags' single-bit masks into the form a node stores, so the tables can list flags by
// name.
uint32_t Bits(std::initializer_list<F> flags) {
  uint32_t bits = 0;
  for (F f : flags) bits |= Bit(f);
  return bits;
}

// Every role has at least one row, and neighbouring rows often differ in a single property, which
// shows what tips the choice.
TEST(NodePresentationTest, RoleByFlagsActionsAndShape) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t actions;
    std::string label;
    std::vector<int32_t> children;
    int32_t scroll_child_count;
    SemanticsRole want;
  };
  const uint32_t tap = Bit(A::kTap);
  // The label and group rows have the same text, and one child turns the label into a panel. The
  // list row has two children but a scroll child count of 20: it is the count, not the children,
  // that makes it a list. Scroll panes appear twice, once by flag and once by a scroll action
  // alone.
  const Case cases[] = {
      {"button", Bits({F::kIsButton, F::kHasEnabledState}), tap, "Save", {}, 0, SemanticsRole::kButton},
      {"check box", Bits({F::kHasCheckedState, F::kIsChecked}), tap, "x", {}, 0, SemanticsRole::kCheckBox},
      {"radio", Bits({F::kHasCheckedState, F::kIsInMutuallyExclusiveGroup}), tap, "", {}, 0,
       SemanticsRole::kRadioButton},
      {"switch", Bits({F::kHasToggledState}), tap, "", {}, 0, SemanticsRole::kToggleButton},
      {"text field", Bits({F::kIsTextField}), 0, "", {}, 0, SemanticsRole::kTextField},
      {"password", Bits({F::kIsTextField, F::kIsObscured}), 0, "", {}, 0, SemanticsRole::kPasswordField},
      {"slider", Bits({F::kIsSlider}), 0, "", {}, 0, SemanticsRole::kSlider},
      {"link", Bits({F::kIsLink}), tap, "", {}, 0, SemanticsRole::kLink},
      {"heading", Bits({F::kIsHeader}), 0, "Orders", {}, 0, SemanticsRole::kHeading},
      {"image", Bits({F::kIsImage}), 0, "", {}, 0, SemanticsRole::kImage},
      {"scroll pane", Bits({F::kHasImplicitScrolling}), 0, "", {1}, 0, SemanticsRole::kScrollPane},
      {"scrolled by actions", 0, Bit(A::kScrollUp), "", {1}, 0, SemanticsRole::kScrollPane},
      {"list", 0, 0, "", {1, 2}, 20, SemanticsRole::kList},
      {"label", 0, 0, "Hello", {}, 0, SemanticsRole::kLabel},
      {"group", 0, 0, "Hello", {1}, 0, SemanticsRole::kPanel},
      {"empty", 0, 0, "", {}, 0, SemanticsRole::kPanel},
  };
  for (const auto& c : cases) {
    SemanticsNode node;
    node.flags = c.flags;
    node.actions = c.actions;
    node.label = c.label;
    node.children = c.children;
    node.scroll_child_count = c.scroll_child_count;
    // The row's name is streamed into the failure message, and EXPECT rather than ASSERT lets the
    // remaining rows run after a mismatch.
    EXPECT_EQ(RoleOf(node), c.want) << c.what;
  }
}

// The states that are on, by name, in the struct's order.
std::string Names(const NodeStates& s) {
  // The expected strings in the table below rely on this order; a state added to NodeStates must
  // be added here too, or no row will notice it.
  const std::pair<bool, const char*> all[] = {
      {s.visible, "visible"},         {s.enabled, "enabled"},         {s.focusable, "focusable"},
      {s.focused, "focused"},         {s.checkable, "checkable"},     {s.checked, "checked"},
      {s.mixed, "mixed"},             {s.pressed, "pressed"},         {s.selectable, "selectable"},
      {s.selected, "selected"},       {s.expandable, "expandable"},   {s.expanded, "expanded"},
      {s.editable, "editable"},       {s.read_only, "read-only"},     {s.multi_line, "multi-line"},
      {s.single_line, "single-line"}, {s.horizontal, "horizontal"},
  };
  std::string out;
  for (const auto& [on, name] : all) {
    // Wrapping the name in std::string is what makes the plus a concatenation, since two C strings
    // cannot be added. The separator goes before each name but the first, so there is no trailing
    // space.
    if (on) out += (out.empty() ? "" : " ") + std::string(name);
  }
  return out;
}

// Leaves actions, children and the scroll count at the node's own defaults, as name, description
// and states do not depend on them.
SemanticsNode Node(uint32_t flags, std::string label, std::string value = "", std::string hint = "",
                   std::string tooltip = "") {
  SemanticsNode node;
  node.flags = flags;
  node.label = std::move(label);
  node.value = std::move(value);
  node.hint = std::move(hint);
  node.tooltip = std::move(tooltip);
  return node;
}

TEST(NodePresentationTest, NameDescriptionAndStatesOfEachKindOfNode) {
  struct Case {
    const char* what;
    SemanticsNode node;
    std::string name, description, states;
  };
  // Several rows set flags that pull against each other. The mixed check box also carries the
  // checked flag, yet only "mixed" is expected; a node flagged expanded without an expanded state
  // shows neither expandable nor expanded. Nodes lacking the enabled-state flag count as enabled,
  // while the disabled button has that flag without the enabled one. The read-only row that is not
  // a text field gets no line state, and the text field's "alice" must not turn up as its name.
  const Case cases[] = {
      {"enabled button with a tooltip",
       Node(Bits({F::kIsButton, F::kHasEnabledState, F::kIsEnabled, F::kIsFocusable}), "Save", "", "", "Saves it"),
       "Save", "Saves it", "visible enabled focusable"},
      {"disabled button, hint and tooltip", Node(Bits({F::kIsButton, F::kHasEnabledState}), "Save", "", "Name it",
       "Saves it"), "Save", "Name it\nSaves it", "visible"},
      {"label named by its value", Node(0, "", "Hello"), "Hello", "", "visible enabled"},
      {"hidden heading", Node(Bits({F::kIsHeader, F::kIsHidden}), "Orders"), "Orders", "", "enabled"},
      {"text field: its value is its text",
       Node(Bits({F::kIsTextField, F::kIsFocusable, F::kIsFocused}), "", "alice", "User name"), "", "User name",
       "visible enabled focusable focused editable single-line"},
      {"read-only multi-line text", Node(Bits({F::kIsTextField, F::kIsMultiline, F::kIsReadOnly}), "Notes", "x"),
       "Notes", "", "visible enabled read-only multi-line"},
      {"read-only, not a text field", Node(Bits({F::kIsReadOnly}), "Total"), "Total", "", "visible enabled read-only"},
      {"slider: its value is not its name", Node(Bits({F::kIsSlider}), "", "40"), "", "", "visible enabled horizontal"},
      {"checked check box", Node(Bits({F::kHasCheckedState, F::kIsChecked}), "Remember me", "", "Stay signed in"),
       "Remember me", "Stay signed in", "visible enabled checkable checked"},
      {"mixed check box", Node(Bits({F::kHasCheckedState, F::kIsChecked, F::kIsCheckStateMixed}), "All"), "All", "",
       "visible enabled checkable mixed"},
      {"switch on", Node(Bits({F::kHasToggledState, F::kIsToggled}), "Wi-Fi"), "Wi-Fi", "",
       "visible enabled checkable checked pressed"},
      {"selected tab", Node(Bits({F::kHasSelectedState, F::kIsSelected}), "Home"), "Home", "",
       "visible enabled selectable selected"},
      {"expanded without an expanded state", Node(Bits({F::kIsExpanded}), "Menu"), "Menu", "", "visible enabled"},
      {"expanded menu", Node(Bits({F::kHasExpandedState, F::kIsExpanded}), "Menu"), "Menu", "",
       "visible enabled expandable expanded"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameOf(c.node), c.name) << c.what;
    EXPECT_EQ(DescriptionOf(c.node), c.description) << c.what;
    // Comparing the joined names shows in a failure which states differ, where comparing the
    // structs would not name them.
    EXPECT_EQ(Names(StatesOf(c.node)), c.states) << c.what;
  }
}

// Covers a bare number, a unit suffix, and a leading space before a fraction; text with no number
// at its start must give nullopt rather than 0, so that it cannot pass for a real value.
TEST(NodePresentationTest, NumericValueReadsTheLeadingNumber) {
  EXPECT_EQ(NumericValue("40"), 40.0);
  EXPECT_EQ(NumericValue("40%"), 40.0);
  EXPECT_EQ(NumericValue(" 2.5 dB"), 2.5);
  EXPECT_EQ(NumericValue("loud"), std::nullopt);
  EXPECT_EQ(NumericValue(""), std::nullopt);
}

}  // namespace
}  // namespace rumo
