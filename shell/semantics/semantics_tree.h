// The Flutter application's semantics tree as the platform's accessibility
// adapters see it, independent of any platform. Each update from the engine
// names the nodes that changed, whole: a node in an update replaces the one
// with its id. The children (in traversal order) make the tree; whatever is
// no longer reachable from the root is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rumo {

// The engine's semantics flag bits (the values of its older flag field).
enum class SemanticsFlag : uint32_t {
  kHasCheckedState = 1u << 0,
  kIsChecked = 1u << 1,
  kIsSelected = 1u << 2,
  kIsButton = 1u << 3,
  kIsTextField = 1u << 4,
  kIsFocused = 1u << 5,
  kHasEnabledState = 1u << 6,
  kIsEnabled = 1u << 7,
  kIsInMutuallyExclusiveGroup = 1u << 8,
  kIsHeader = 1u << 9,
  kIsObscured = 1u << 10,
  kScopesRoute = 1u << 11,
  kNamesRoute = 1u << 12,
  kIsHidden = 1u << 13,
  kIsImage = 1u << 14,
  kIsLiveRegion = 1u << 15,
  kHasToggledState = 1u << 16,
  kIsToggled = 1u << 17,
  kHasImplicitScrolling = 1u << 18,
  kIsMultiline = 1u << 19,
  kIsReadOnly = 1u << 20,
  kIsFocusable = 1u << 21,
  kIsLink = 1u << 22,
  kIsSlider = 1u << 23,
  kIsKeyboardKey = 1u << 24,
  kIsCheckStateMixed = 1u << 25,
  kHasExpandedState = 1u << 26,
  kIsExpanded = 1u << 27,
  kHasSelectedState = 1u << 28,
};

// The engine's semantics action bits, also the values dispatched back.
enum class SemanticsAction : uint32_t {
  kTap = 1u << 0,
  kLongPress = 1u << 1,
  kScrollLeft = 1u << 2,
  kScrollRight = 1u << 3,
  kScrollUp = 1u << 4,
  kScrollDown = 1u << 5,
  kIncrease = 1u << 6,
  kDecrease = 1u << 7,
  kShowOnScreen = 1u << 8,
  kSetSelection = 1u << 11,
  kCopy = 1u << 12,
  kCut = 1u << 13,
  kPaste = 1u << 14,
  kDidGainAccessibilityFocus = 1u << 15,
  kDidLoseAccessibilityFocus = 1u << 16,
  kCustomAction = 1u << 17,
  kDismiss = 1u << 18,
  kSetText = 1u << 21,
  kFocus = 1u << 22,
  kExpand = 1u << 24,
  kCollapse = 1u << 25,
};

struct SemanticsRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const SemanticsRect&) const = default;
};

// A 3 x 3 matrix row by row, as the engine gives it: scale x, skew x,
// translate x; skew y, scale y, translate y; the perspective row.
using SemanticsTransform = std::array<double, 9>;
inline constexpr SemanticsTransform kIdentityTransform = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct SemanticsNode {
  int32_t id = 0;
  uint32_t flags = 0;    // SemanticsFlag bits
  uint32_t actions = 0;  // SemanticsAction bits
  std::string label;
  std::string hint;
  std::string value;
  std::string increased_value;
  std::string decreased_value;
  std::string tooltip;
  int32_t text_selection_base = -1;
  int32_t text_selection_extent = -1;
  int32_t heading_level = 0;
  // Children a scrolling list holds in all, shown or not (0: not a list).
  int32_t scroll_child_count = 0;
  // In the node's own coordinates; `transform` maps them to the parent's.
  SemanticsRect rect;
  SemanticsTransform transform = kIdentityTransform;
  std::vector<int32_t> children;  // in traversal order
  std::vector<int32_t> custom_actions;

  bool Has(SemanticsFlag f) const { return flags & static_cast<uint32_t>(f); }
  bool Can(SemanticsAction a) const { return actions & static_cast<uint32_t>(a); }
};

struct SemanticsCustomAction {
  int32_t id = 0;
  uint32_t override_action = 0;  // a SemanticsAction bit, or 0
  std::string label;
  std::string hint;
};

struct SemanticsUpdate {
  std::vector<SemanticsNode> nodes;
  std::vector<SemanticsCustomAction> custom_actions;
};

// Where a node sits: its parent's id and its index among the parent's children.
struct SemanticsPlace {
  int32_t parent = 0;
  int index = 0;
};

// What an update did, for the adapters to announce.
struct SemanticsChanges {
  std::vector<int32_t> added;    // new ids, parents before children
  std::vector<int32_t> changed;  // ids kept whose node the update replaced
  std::vector<int32_t> removed;  // ids dropped, in ascending order
  std::vector<int32_t> reparented;  // ids kept whose parent changed
  // The places the removed and reparented ids had before the update.
  std::unordered_map<int32_t, SemanticsPlace> old_places;
};

// Each node keeps its place and its children as the walk from the root
// found them, so that lookups cost the same however large the tree.
class SemanticsTree {
 public:
  static constexpr int32_t kRootId = 0;

  SemanticsChanges Apply(SemanticsUpdate update);
  void Clear();

  const SemanticsNode* Find(int32_t id) const;
  const SemanticsNode* Root() const { return Find(kRootId); }
  // The parent's id; nullopt for the root and for ids not in the tree.
  std::optional<int32_t> ParentOf(int32_t id) const;
  // The children that are in the tree, in traversal order: those the node
  // names that the walk from the root reached first through it, each once.
  // Valid until the next Apply or Clear.
  const std::vector<int32_t>& ChildrenOf(int32_t id) const;
  // Index among its parent's children; -1 for the root or an unknown id.
  int IndexInParent(int32_t id) const;
  // The node's rectangle in the root's parent's coordinates (the view's
  // physical pixels): through its own transform and those of every
  // ancestor, as the bounding box of its corners.
  SemanticsRect GlobalRect(int32_t id) const;
  const SemanticsCustomAction* FindCustomAction(int32_t id) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    SemanticsNode node;
    std::optional<SemanticsPlace> place;  // none for the root
    std::vector<int32_t> children;
    size_t order = 0;  // position in the walk, parents first
    uint64_t walk = 0;  // the last walk that reached the node
    bool added = false;  // new in the update being applied
    bool replaced = false;  // in the update being applied
  };

  bool KeepsShape(const SemanticsUpdate& update) const;
  void Walk(SemanticsChanges& changes);

  std::unordered_map<int32_t, Entry> entries_;
  std::map<int32_t, SemanticsCustomAction> custom_actions_;
  uint64_t walks_ = 0;
};

}  // namespace rumo
