/*
 * Checks the role choice and the number reading on small examples. Each table row fills some of a
 * node's fields, leaves the rest at their defaults and names the role expected. The number test
 * covers a unit after the number, a leading space, and text that has no number.
 */
#include <gtest/gtest.h>

#include "shell/semantics/accessibility_adapter.h"

namespace rumo {
namespace {

using F = SemanticsFlag;
using A = SemanticsAction;

// ORs the flags into the one field a node holds.
uint32_t Bits(std::initializer_list<F> flags) {
  uint32_t bits = 0;
  for (F f : flags) bits |= static_cast<uint32_t>(f);
  return bits;
}

TEST(SemanticsRoleTest, RoleByFlagsActionsAndShape) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t actions;
    std::string label;
    std::vector<int32_t> children;
    int32_t scroll_child_count;
    SemanticsRole want;
  };
  const uint32_t tap = static_cast<uint32_t>(A::kTap);
  // Rows that share a flag show what the second one decides: kIsObscured turns a text field into a
  // password field, and the group flag turns a check box into a radio button. "label" and "group"
  // differ only in the child, which makes the second a panel.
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
      {"scrolled by actions", 0, static_cast<uint32_t>(A::kScrollUp), "", {1}, 0, SemanticsRole::kScrollPane},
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
    // All rows fail on this one line, so the row's name is printed with it.
    EXPECT_EQ(RoleOf(node), c.want) << c.what;
  }
}

TEST(SemanticsRoleTest, NumericValueReadsTheLeadingNumber) {
  EXPECT_EQ(NumericValue("40"), 40.0);
  EXPECT_EQ(NumericValue("40%"), 40.0);
  // NumericValue skips the space itself, because from_chars does not.
  EXPECT_EQ(NumericValue(" 2.5 dB"), 2.5);
  EXPECT_EQ(NumericValue("loud"), std::nullopt);
  EXPECT_EQ(NumericValue(""), std::nullopt);
}

}  // namespace
}  // namespace rumo
