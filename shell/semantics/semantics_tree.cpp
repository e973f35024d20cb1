#include "shell/semantics/semantics_tree.h"

#include <algorithm>
#include <utility>

namespace rumo {

namespace {

struct Point {
  double x;
  double y;
};

Point Transform(const SemanticsTransform& m, Point p) {
  double x = m[0] * p.x + m[1] * p.y + m[2];
  double y = m[3] * p.x + m[4] * p.y + m[5];
  double w = m[6] * p.x + m[7] * p.y + m[8];
  // A zero perspective term would send the point to infinity; such a
  // matrix is degenerate and the affine part is the best answer.
  if (w != 0 && w != 1) {
    x /= w;
    y /= w;
  }
  return {x, y};
}

}  // namespace

SemanticsChanges SemanticsTree::Apply(SemanticsUpdate update) {
  SemanticsChanges changes;
  bool keeps_shape = KeepsShape(update);
  for (auto& node : update.nodes) {
    auto [it, inserted] = entries_.try_emplace(node.id);
    Entry& entry = it->second;
    if (inserted) {
      entry.added = true;
    } else if (!entry.added && !entry.replaced) {
      entry.replaced = true;
      if (keeps_shape) changes.changed.push_back(node.id);
    }
    entry.node = std::move(node);
  }
  for (auto& action : update.custom_actions) {
    int32_t id = action.id;
    custom_actions_.insert_or_assign(id, std::move(action));
  }
  if (!keeps_shape) {
    Walk(changes);
    return changes;
  }
  // Every node stays where it was: the changed ones in the walk's order.
  std::vector<std::pair<size_t, int32_t>> by_order;
  by_order.reserve(changes.changed.size());
  for (int32_t id : changes.changed) {
    Entry& entry = entries_.at(id);
    entry.replaced = false;
    by_order.emplace_back(entry.order, id);
  }
  std::sort(by_order.begin(), by_order.end());
  for (size_t i = 0; i < by_order.size(); ++i) changes.changed[i] = by_order[i].second;
  return changes;
}

// True when every node of the update is in the tree already and names the
// same children: a walk from the root would find the tree as it is.
bool SemanticsTree::KeepsShape(const SemanticsUpdate& update) const {
  for (const auto& node : update.nodes) {
    auto it = entries_.find(node.id);
    if (it == entries_.end() || it->second.node.children != node.children) return false;
  }
  return true;
}

// Walks the tree from the root, parents before children, visiting each node
// once; a child named twice (or in a cycle) keeps the first place it was
// reached from. Whatever the walk does not reach is dropped.
void SemanticsTree::Walk(SemanticsChanges& changes) {
  uint64_t walk = ++walks_;
  std::vector<Entry*> order;
  if (auto root = entries_.find(kRootId); root != entries_.end()) {
    root->second.walk = walk;
    root->second.place.reset();
    order.push_back(&root->second);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    Entry& parent = *order[i];
    int32_t parent_id = parent.node.id;
    parent.order = i;
    if (parent.added) {
      changes.added.push_back(parent_id);
    } else if (parent.replaced) {
      changes.changed.push_back(parent_id);
    }
    parent.added = parent.replaced = false;
    parent.children.clear();
    for (int32_t id : parent.node.children) {
      auto it = entries_.find(id);
      if (it == entries_.end() || it->second.walk == walk) continue;
      Entry& child = it->second;
      child.walk = walk;
      // The walk's order is that of the queue, so the moves are listed
      // parents first like the rest.
      if (!child.added && (!child.place || child.place->parent != parent_id)) {
        changes.reparented.push_back(id);
        if (child.place) changes.old_places.emplace(id, *child.place);
      }
      child.place = SemanticsPlace{parent_id, static_cast<int>(parent.children.size())};
      parent.children.push_back(id);
      order.push_back(&child);
    }
  }
  if (order.size() == entries_.size()) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.walk == walk) {
      ++it;
      continue;
    }
    if (!it->second.added) {
      changes.removed.push_back(it->first);
      if (it->second.place) changes.old_places.emplace(it->first, *it->second.place);
    }
    it = entries_.erase(it);
  }
  std::sort(changes.removed.begin(), changes.removed.end());
}

void SemanticsTree::Clear() {
  entries_.clear();
  custom_actions_.clear();
}

const SemanticsNode* SemanticsTree::Find(int32_t id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second.node;
}

std::optional<int32_t> SemanticsTree::ParentOf(int32_t id) const {
  auto it = entries_.find(id);
  if (it == entries_.end() || !it->second.place) return std::nullopt;
  return it->second.place->parent;
}

const std::vector<int32_t>& SemanticsTree::ChildrenOf(int32_t id) const {
  static const std::vector<int32_t> kNone;
  auto it = entries_.find(id);
  return it == entries_.end() ? kNone : it->second.children;
}

int SemanticsTree::IndexInParent(int32_t id) const {
  auto it = entries_.find(id);
  if (it == entries_.end() || !it->second.place) return -1;
  return it->second.place->index;
}

SemanticsRect SemanticsTree::GlobalRect(int32_t id) const {
  const SemanticsNode* node = Find(id);
  if (!node) return {};
  const SemanticsRect& r = node->rect;
  std::array<Point, 4> corners = {Point{r.left, r.top}, Point{r.right, r.top}, Point{r.left, r.bottom},
                                  Point{r.right, r.bottom}};
  for (std::optional<int32_t> at = id; at; at = ParentOf(*at)) {
    const SemanticsNode* n = Find(*at);
    for (auto& c : corners) c = Transform(n->transform, c);
  }
  SemanticsRect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const auto& c : corners) {
    out.left = std::min(out.left, c.x);
    out.top = std::min(out.top, c.y);
    out.right = std::max(out.right, c.x);
    out.bottom = std::max(out.bottom, c.y);
  }
  return out;
}

const SemanticsCustomAction* SemanticsTree::FindCustomAction(int32_t id) const {
  auto it = custom_actions_.find(id);
  return it == custom_actions_.end() ? nullptr : &it->second;
}

}  // namespace rumo
