/*
 * Reduces a semantics node to one role and reads a number out of a value string. The role tests
 * run from top to bottom and the first match wins, so their order is the priority: a button that
 * also scrolls stays a button, and the node's shape is asked last.
 */
#include <charconv>

#include "shell/semantics/accessibility_adapter.h"

namespace rumo {

SemanticsRole RoleOf(const SemanticsNode& node) {
  using F = SemanticsFlag;
  if (node.Has(F::kIsButton)) return SemanticsRole::kButton;
  if (node.Has(F::kIsTextField)) {
    return node.Has(F::kIsObscured) ? SemanticsRole::kPasswordField : SemanticsRole::kTextField;
  }
  if (node.Has(F::kIsSlider)) return SemanticsRole::kSlider;
  if (node.Has(F::kHasCheckedState)) {
    return node.Has(F::kIsInMutuallyExclusiveGroup) ? SemanticsRole::kRadioButton : SemanticsRole::kCheckBox;
  }
  if (node.Has(F::kHasToggledState)) return SemanticsRole::kToggleButton;
  if (node.Has(F::kIsLink)) return SemanticsRole::kLink;
  if (node.Has(F::kIsHeader) || node.heading_level > 0) return SemanticsRole::kHeading;
  if (node.Has(F::kIsImage)) return SemanticsRole::kImage;
  using A = SemanticsAction;
  if (node.Has(F::kHasImplicitScrolling) || node.Can(A::kScrollUp) || node.Can(A::kScrollDown) ||
      node.Can(A::kScrollLeft) || node.Can(A::kScrollRight)) {
    return SemanticsRole::kScrollPane;
  }
  if (node.scroll_child_count > 0) return SemanticsRole::kList;
  // Text makes a label only on a leaf without actions; "Hello" with a child falls through to
  // kPanel.
  if (node.children.empty() && node.actions == 0 && (!node.label.empty() || !node.value.empty())) {
    return SemanticsRole::kLabel;
  }
  return SemanticsRole::kPanel;
}

std::optional<double> NumericValue(const std::string& value) {
  // Not strtod: the number is the framework's, whatever the C locale says.
  const char* begin = value.data();
  const char* end = begin + value.size();
  while (begin != end && *begin == ' ') ++begin;
  double v = 0;
  auto [stop, error] = std::from_chars(begin, end, v);
  // Trailing text is ignored, so "40%" gives 40; no leading number, or one out of double's range,
  // gives nullopt.
  if (error != std::errc() || stop == begin) return std::nullopt;
  return v;
}

}  // namespace rumo
