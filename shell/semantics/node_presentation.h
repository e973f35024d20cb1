// What assistive technology is told of a semantics node: its role, name,
// description and states, decided here once for every platform. The
// adapters only translate these into ATK's or NSAccessibility's terms.
#pragma once

#include <optional>
#include <string>

#include "shell/semantics/semantics_tree.h"

namespace rumo {

// The node's role, by its flags, actions and shape.
enum class SemanticsRole {
  kButton,
  kCheckBox,
  kRadioButton,
  kToggleButton,
  kTextField,
  kPasswordField,
  kSlider,
  kLink,
  kHeading,
  kImage,
  kList,
  kScrollPane,
  kLabel,   // a leaf with a label and nothing else to do
  kPanel,   // anything else
};
SemanticsRole RoleOf(const SemanticsNode& node);

// The label; a node with only a value (a label's text) is named by it,
// but not a text field or a slider, whose value is their content.
std::string NameOf(const SemanticsNode& node);

// The hint and the tooltip, one line each, as far as there are any.
std::string DescriptionOf(const SemanticsNode& node);

struct NodeStates {
  bool visible = false;     // not hidden
  bool enabled = false;     // enabled, or without an enabled state at all
  bool focusable = false;
  bool focused = false;
  bool checkable = false;   // a check box, radio button or switch
  bool checked = false;     // checked or on; never with `mixed`
  bool mixed = false;       // a tristate check box in its third state
  bool pressed = false;     // a switch that is on
  bool selectable = false;
  bool selected = false;
  bool expandable = false;
  bool expanded = false;
  bool editable = false;    // a text field that is not read-only
  bool read_only = false;   // any node the framework marks so
  bool multi_line = false;  // text fields only, as `single_line`
  bool single_line = false;
  bool horizontal = false;  // a slider
  bool operator==(const NodeStates&) const = default;
};
NodeStates StatesOf(const SemanticsNode& node);

// A slider's value as a number: the first number in its text ("40", "40%").
std::optional<double> NumericValue(const std::string& value);

}  // namespace rumo
