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

#include "shell/semantics/semantics_flags.h"

namespace rumo {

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

  bool Has(SemanticsFlag f) const { return flags & Bit(f); }
  bool Can(SemanticsAction a) const { return actions & Bit(a); }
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
