/*
 * Turns a semantics node's flags, actions and texts into the role, name, description and states
 * shown to assistive technology. The functions are pure and independent of one another: each reads
 * only its argument and keeps nothing between calls.
 */
#include "shell/semantics/node_presentation.h"

#include <charconv>

namespace rumo {

// The first match wins, so the order is the rule: explicit control flags come before headings and
// images, and guesses from actions or shape come last. A button that is also a link is reported as
// a button.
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
  // Any action or child rules out a label: a plain text that can be tapped becomes a panel.
  if (node.children.empty() && node.actions == 0 && (!node.label.empty() || !node.value.empty())) {
    return SemanticsRole::kLabel;
  }
  return SemanticsRole::kPanel;
}

std::string NameOf(const SemanticsNode& node) {
  if (node.label.empty() && !node.Has(SemanticsFlag::kIsTextField) && !node.Has(SemanticsFlag::kIsSlider)) {
    return node.value;
  }
  return node.label;
}

std::string DescriptionOf(const SemanticsNode& node) {
  if (node.tooltip.empty()) return node.hint;
  if (node.hint.empty()) return node.tooltip;
  return node.hint + "\n" + node.tooltip;
}

// Flags may contradict each other; the derived states are settled here so that adapters need no
// checks of their own.
NodeStates StatesOf(const SemanticsNode& node) {
  using F = SemanticsFlag;
  NodeStates s;
  s.visible = !node.Has(F::kIsHidden);
  // A node without an enabled state cannot be disabled.
  s.enabled = !node.Has(F::kHasEnabledState) || node.Has(F::kIsEnabled);
  s.focusable = node.Has(F::kIsFocusable);
  s.focused = node.Has(F::kIsFocused);
  s.checkable = node.Has(F::kHasCheckedState) || node.Has(F::kHasToggledState);
  s.mixed = node.Has(F::kIsCheckStateMixed);
  // Mixed wins over checked, and since `pressed` builds on `checked`, a mixed switch is not
  // pressed either.
  s.checked = !s.mixed && (node.Has(F::kIsChecked) || node.Has(F::kIsToggled));
  s.pressed = s.checked && node.Has(F::kHasToggledState);
  // Being selected implies selectable, whereas the expanded flag counts only beside the flag for
  // having an expanded state.
  s.selectable = node.Has(F::kHasSelectedState) || node.Has(F::kIsSelected);
  s.selected = node.Has(F::kIsSelected);
  s.expandable = node.Has(F::kHasExpandedState);
  s.expanded = s.expandable && node.Has(F::kIsExpanded);
  s.read_only = node.Has(F::kIsReadOnly);
  if (node.Has(F::kIsTextField)) {
    s.editable = !s.read_only;
    s.multi_line = node.Has(F::kIsMultiline);
    s.single_line = !s.multi_line;
  }
  s.horizontal = node.Has(F::kIsSlider);
  return s;
}

// Leading spaces are skipped by hand because from_chars does not skip them. Parsing stops at the
// first character that does not fit, so "40%" gives 40; text that does not start with a number, or
// a number out of range, gives nullopt.
std::optional<double> NumericValue(const std::string& value) {
  // Not strtod: the number is the framework's, whatever the C locale says.
  const char* begin = value.data();
  const char* end = begin + value.size();
  while (begin != end && *begin == ' ') ++begin;
  double v = 0;
  auto [stop, error] = std::from_chars(begin, end, v);
  if (error != std::errc() || stop == begin) return std::nullopt;
  return v;
}

}  // namespace rumo
