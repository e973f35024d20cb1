#include "shell/semantics/semantics_update_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "shell/base/unicode.h"

namespace rumo {

namespace {

#define END_OF(type, member) (offsetof(type, member) + sizeof(type::member))

// The members of `*given` its struct_size covers, over a zeroed T; null when
// it is null or ends before `required_end`.
template <class T>
std::unique_ptr<T> Covered(const T* given, size_t required_end) {
  if (!given || given->struct_size < required_end) return nullptr;
  auto copy = std::make_unique<T>();
  std::memset(static_cast<void*>(copy.get()), 0, sizeof(T));
  std::memcpy(static_cast<void*>(copy.get()), given, std::min(given->struct_size, sizeof(T)));
  return copy;
}

// Assistive technology takes only valid UTF-8 (AT-SPI's D-Bus aborts on
// anything else), and the framework can hand over a lone surrogate: every
// text is made valid here, once, for every adapter.
std::string Text(const char* s) { return s ? ToValidUtf8(s) : ""; }

// A flag the older bits carry as a pair: whether the node has the state,
// and whether it is on.
uint32_t PairBits(FlutterTristate t, SemanticsFlag has, SemanticsFlag is) {
  if (t == kFlutterTristateNone) return 0;
  return Bit(has) | (t == kFlutterTristateTrue ? Bit(is) : 0);
}

uint32_t CheckBits(FlutterCheckState c, SemanticsFlag has, SemanticsFlag is, SemanticsFlag mixed) {
  switch (c) {
    case kFlutterCheckStateNone: return 0;
    case kFlutterCheckStateTrue: return Bit(has) | Bit(is);
    case kFlutterCheckStateFalse: return Bit(has);
    case kFlutterCheckStateMixed: return Bit(has) | Bit(mixed);
  }
  return 0;
}

// Today's flags, as the older bits they replace.
uint32_t FlagBits(const FlutterSemanticsFlags& f) {
  uint32_t bits = 0;
#define RUMO_SEMANTICS_CHECK_STATE(member, has, is, mixed) \
  bits |= CheckBits(f.member, SemanticsFlag::k##has, SemanticsFlag::k##is, SemanticsFlag::k##mixed);
#define RUMO_SEMANTICS_TRISTATE(member, has, is) bits |= PairBits(f.member, SemanticsFlag::k##has, SemanticsFlag::k##is);
#define RUMO_SEMANTICS_BOOLEAN(member, is) \
  if (f.member) bits |= Bit(SemanticsFlag::k##is);
#include "shell/semantics/semantics_flags.inc"
  return bits;
}

std::optional<SemanticsNode> ReadNode(const FlutterSemanticsNode2* given) {
  auto n = Covered(given, END_OF(FlutterSemanticsNode2, id));
  if (!n) return std::nullopt;
  SemanticsNode node;
  node.id = n->id;
  // The older bits, limited to those the list names.
  node.flags = static_cast<uint32_t>(n->flags__deprecated__) & kKnownSemanticsFlagBits;
  // Today's engines describe the flags in a struct of their own, which
  // alone carries what the older bits cannot; it wins when present.
  if (auto flags = Covered(n->flags2, END_OF(FlutterSemanticsFlags, struct_size))) node.flags = FlagBits(*flags);
  node.actions = static_cast<uint32_t>(n->actions);
  node.text_selection_base = n->struct_size >= END_OF(FlutterSemanticsNode2, text_selection_base)
                                 ? n->text_selection_base
                                 : -1;
  node.text_selection_extent = n->struct_size >= END_OF(FlutterSemanticsNode2, text_selection_extent)
                                   ? n->text_selection_extent
                                   : -1;
  node.scroll_child_count = n->scroll_child_count;
  node.label = Text(n->label);
  node.hint = Text(n->hint);
  node.value = Text(n->value);
  node.increased_value = Text(n->increased_value);
  node.decreased_value = Text(n->decreased_value);
  node.tooltip = Text(n->tooltip);
  node.heading_level = n->heading_level;
  node.rect = {n->rect.left, n->rect.top, n->rect.right, n->rect.bottom};
  if (n->struct_size >= END_OF(FlutterSemanticsNode2, transform)) {
    const FlutterTransformation& t = n->transform;
    node.transform = {t.scaleX, t.skewX, t.transX, t.skewY, t.scaleY, t.transY, t.pers0, t.pers1, t.pers2};
  }
  if (n->children_in_traversal_order) {
    node.children.assign(n->children_in_traversal_order, n->children_in_traversal_order + n->child_count);
  }
  if (n->custom_accessibility_actions) {
    node.custom_actions.assign(n->custom_accessibility_actions,
                               n->custom_accessibility_actions + n->custom_accessibility_actions_count);
  }
  return node;
}

}  // namespace

SemanticsUpdate ReadSemanticsUpdate(const FlutterSemanticsUpdate2* given) {
  SemanticsUpdate out;
  auto update = Covered(given, END_OF(FlutterSemanticsUpdate2, struct_size));
  if (!update) return out;
  for (size_t i = 0; update->nodes && i < update->node_count; ++i) {
    if (auto node = ReadNode(update->nodes[i])) out.nodes.push_back(std::move(*node));
  }
  for (size_t i = 0; update->custom_actions && i < update->custom_action_count; ++i) {
    auto a = Covered(update->custom_actions[i], END_OF(FlutterSemanticsCustomAction2, id));
    if (!a) continue;
    out.custom_actions.push_back({a->id, static_cast<uint32_t>(a->override_action), Text(a->label), Text(a->hint)});
  }
  return out;
}

}  // namespace rumo
