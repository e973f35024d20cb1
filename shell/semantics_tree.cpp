/*
 * Holds the semantics nodes by id and turns each update into a list of what was added, changed,
 * removed or moved. Apply merges the update into nodes_, walks breadth-first from the root to
 * settle one parent per node, and drops whatever the walk did not reach. The queries then rely on
 * what Apply leaves behind: nodes_ holds only reachable nodes, and parents_ links each of them
 * except the root to a node that is also present, without cycles.
 */
#include "shell/semantics_tree.h"

#include <algorithm>
#include <deque>
#include <set>

namespace rumo {

namespace {

struct Point {
  double x;
  double y;
};

// Treats m as a row-major 3x3 matrix applied to (x, y, 1). With {2, 0, 10, 0, 2, 20, 0, 0, 1}, the
// point (1, 2) becomes (12, 24).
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
  std::set<int32_t> before;
  // Taken before the merge, or new nodes could not be told from old ones.
  for (const auto& [id, node] : nodes_) before.insert(id);
  std::set<int32_t> replaced;

  for (auto& node : update.nodes) {
    // Copied out first, because the node is moved from below. If an id occurs twice in one update,
    // the later node wins.
    int32_t id = node.id;
    replaced.insert(id);
    nodes_.insert_or_assign(id, std::move(node));
  }
  for (auto& action : update.custom_actions) {
    int32_t id = action.id;
    // Actions are not tied to reachability: they stay until replaced or until Clear.
    custom_actions_.insert_or_assign(id, std::move(action));
  }

  // Walk the tree from the root, parents before children; a child named
  // twice (or in a cycle) keeps the first place it was reached from.
  std::map<int32_t, int32_t> parents;
  std::set<int32_t> reached;
  std::vector<int32_t> order;
  // Without a root nothing is reached, so the sweep below empties the tree.
  if (nodes_.count(kRootId)) {
    std::deque<int32_t> queue{kRootId};
    reached.insert(kRootId);
    while (!queue.empty()) {
      int32_t id = queue.front();
      queue.pop_front();
      order.push_back(id);
      for (int32_t child : nodes_.at(id).children) {
        // The existence test comes first so that an unknown id is not marked as reached.
        if (!nodes_.count(child) || !reached.insert(child).second) continue;
        parents[child] = id;
        queue.push_back(child);
      }
    }
  }

  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (reached.count(it->first)) {
      ++it;
      continue;
    }
    // A node that arrived in this very update and is unreachable was not in the tree before, so it
    // is dropped unreported.
    if (before.count(it->first)) changes.removed.push_back(it->first);
    it = nodes_.erase(it);
  }
  for (int32_t id : order) {
    if (!before.count(id)) {
      changes.added.push_back(id);
      continue;
    }
    // Being sent counts as a change, even if the content is the same; such a node may also be
    // listed as reparented.
    if (replaced.count(id)) changes.changed.push_back(id);
    auto old_parent = parents_.find(id);
    auto new_parent = parents.find(id);
    bool had = old_parent != parents_.end();
    bool has = new_parent != parents.end();
    if (had != has || (had && old_parent->second != new_parent->second)) changes.reparented.push_back(id);
  }
  // Only now, since the loop above compares against the old parents.
  parents_ = std::move(parents);
  return changes;
}

// Reports nothing; the next Apply lists every node it keeps as added.
void SemanticsTree::Clear() {
  nodes_.clear();
  parents_.clear();
  custom_actions_.clear();
}

// The pointer leads into nodes_, so don't hold it across Apply or Clear.
const SemanticsNode* SemanticsTree::Find(int32_t id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<int32_t> SemanticsTree::ParentOf(int32_t id) const {
  auto it = parents_.find(id);
  if (it == parents_.end()) return std::nullopt;
  return it->second;
}

std::vector<int32_t> SemanticsTree::ChildrenOf(int32_t id) const {
  std::vector<int32_t> out;
  const SemanticsNode* node = Find(id);
  if (!node) return out;
  for (int32_t child : node->children) {
    // Only the children this node is the parent of (a repeated id or one
    // reached elsewhere first belongs to its first parent).
    auto it = parents_.find(child);
    if (it != parents_.end() && it->second == id &&
        std::find(out.begin(), out.end(), child) == out.end()) {
      out.push_back(child);
    }
  }
  return out;
}

int SemanticsTree::IndexInParent(int32_t id) const {
  auto parent = ParentOf(id);
  if (!parent) return -1;
  auto siblings = ChildrenOf(*parent);
  auto it = std::find(siblings.begin(), siblings.end(), id);
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

SemanticsRect SemanticsTree::GlobalRect(int32_t id) const {
  const SemanticsNode* node = Find(id);
  if (!node) return {};
  const SemanticsRect& r = node->rect;
  std::array<Point, 4> corners = {Point{r.left, r.top}, Point{r.right, r.top}, Point{r.left, r.bottom},
                                  Point{r.right, r.bottom}};
  // Goes from the node's own transform outwards to the root's; the order matters, as a shift
  // inside a scaled parent is scaled too.
  for (std::optional<int32_t> at = id; at; at = ParentOf(*at)) {
    const SemanticsNode* n = Find(*at);
    for (auto& c : corners) c = Transform(n->transform, c);
  }
  // Starts at a real corner; starting from zeros would stretch the box to the origin.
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
