/*
 * Exercises SemanticsTree through its public calls: updates are applied in sequence, then the
 * reported changes and the lookups are compared with what is expected. The first tests spell out
 * their expectations by hand. ReferenceTree then recomputes everything from scratch on each
 * update, and a table of update sequences runs through both trees, so the shortcut for updates
 * that keep the shape must agree with a full walk. A last test uses a very deep chain.
 */
#include "shell/semantics/semantics_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace rumo {
namespace {

using ::testing::Test;
using Ids = std::vector<int32_t>;

// The children are only ids and need not exist in the tree. Whatever is not given stays at its
// default, so the node has no flags or actions and an identity transform.
SemanticsNode Node(int32_t id, Ids children = {}, std::string label = "") {
  SemanticsNode node;
  node.id = id;
  node.children = std::move(children);
  node.label = std::move(label);
  return node;
}

SemanticsUpdate Update(std::vector<SemanticsNode> nodes) { return SemanticsUpdate{std::move(nodes), {}}; }

Ids Sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(SemanticsTreeTest, FirstUpdateBuildsTheTreeParentsFirst) {
  SemanticsTree tree;
  // The nodes come out of order on purpose. The walk queues 0, then its children 1 and 2, then 3
  // from node 1, so `added` follows depth and not the order of sending.
  auto changes = tree.Apply(Update({Node(2), Node(0, {1, 2}), Node(1, {3}), Node(3)}));
  EXPECT_EQ(changes.added, (Ids{0, 1, 2, 3}));
  EXPECT_TRUE(changes.changed.empty());
  EXPECT_TRUE(changes.removed.empty());
  EXPECT_EQ(tree.ChildrenOf(0), (Ids{1, 2}));
  EXPECT_EQ(tree.ParentOf(3), 1);
  EXPECT_EQ(tree.ParentOf(0), std::nullopt);
  EXPECT_EQ(tree.IndexInParent(2), 1);
  EXPECT_EQ(tree.IndexInParent(0), -1);
}

TEST(SemanticsTreeTest, ANodeInAnUpdateReplacesTheOldOneWhole) {
  SemanticsTree tree;
  (void)tree.Apply(Update({Node(0, {1}), Node(1, {}, "Save")}));
  SemanticsNode replaced = Node(1, {}, "Saved");
  replaced.flags = static_cast<uint32_t>(SemanticsFlag::kIsButton);
  // Node 1 names the same children as before (none), so this update takes the path that skips the
  // walk.
  auto changes = tree.Apply(Update({replaced}));
  EXPECT_EQ(changes.changed, (Ids{1}));
  EXPECT_TRUE(changes.added.empty());
  ASSERT_NE(tree.Find(1), nullptr);
  EXPECT_EQ(tree.Find(1)->label, "Saved");
  EXPECT_TRUE(tree.Find(1)->Has(SemanticsFlag::kIsButton));
  EXPECT_EQ(tree.ChildrenOf(0), (Ids{1}));  // the root, not in the update, stays
}

TEST(SemanticsTreeTest, NodesNoLongerReachableAreDroppedWithTheirSubtrees) {
  SemanticsTree tree;
  (void)tree.Apply(Update({Node(0, {1, 4}), Node(1, {2}), Node(2, {3}), Node(3), Node(4)}));
  // Only the root is sent. Nodes 1, 2 and 3 still name one another downwards, but nothing
  // reachable names 1 any more, so the whole branch goes.
  auto changes = tree.Apply(Update({Node(0, {4})}));
  EXPECT_EQ(Sorted(changes.removed), (Ids{1, 2, 3}));
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.Find(2), nullptr);
  EXPECT_EQ(tree.ParentOf(3), std::nullopt);
}

TEST(SemanticsTreeTest, ReparentingKeepsTheNodeAndReportsTheMove) {
  SemanticsTree tree;
  (void)tree.Apply(Update({Node(0, {1, 2}), Node(1, {3}), Node(2), Node(3, {}, "moved")}));
  // Both parents are sent, since a node's child list is replaced whole. Node 3 itself is not in
  // the update, so its label must survive from the first one.
  auto changes = tree.Apply(Update({Node(1), Node(2, {3})}));
  EXPECT_EQ(changes.reparented, (Ids{3}));
  EXPECT_TRUE(changes.removed.empty());
  EXPECT_EQ(tree.ParentOf(3), 2);
  EXPECT_EQ(tree.Find(3)->label, "moved");
  EXPECT_EQ(tree.ChildrenOf(1), Ids{});
}

TEST(SemanticsTreeTest, UnknownChildrenCyclesAndRepeatsDoNotBreakTheTree) {
  SemanticsTree tree;
  // 5 is named but never sent; 1 and 2 name each other; 2 is named twice.
  auto changes = tree.Apply(Update({Node(0, {1, 5, 2, 2}), Node(1, {2, 0}), Node(2, {1})}));
  // The root reaches 1, skips the unknown 5, reaches 2 and skips its repeat. By the time 1 and 2
  // are visited, all the ids they name have been reached, so neither gets a child.
  EXPECT_EQ(changes.added, (Ids{0, 1, 2}));
  EXPECT_EQ(tree.ChildrenOf(0), (Ids{1, 2}));
  EXPECT_EQ(tree.ChildrenOf(1), Ids{});
  EXPECT_EQ(tree.ChildrenOf(2), Ids{});
  EXPECT_EQ(tree.ParentOf(0), std::nullopt);
}

TEST(SemanticsTreeTest, NodesOfAnUpdateWithoutARootAreNotKept) {
  SemanticsTree tree;
  // Without node 0 the walk reaches nothing. Both nodes are new in this same update, so they are
  // dropped without being reported as removed.
  auto changes = tree.Apply(Update({Node(7), Node(8)}));
  EXPECT_TRUE(changes.added.empty());
  EXPECT_EQ(tree.size(), 0u);
  EXPECT_EQ(tree.Root(), nullptr);
}

TEST(SemanticsTreeTest, CustomActionsAreKeptById) {
  SemanticsTree tree;
  SemanticsUpdate update = Update({Node(0)});
  update.custom_actions.push_back({3, 0, "Archive", ""});
  (void)tree.Apply(std::move(update));
  // An update without nodes keeps the shape, so the root stays and only the action with id 3 is
  // overwritten.
  SemanticsUpdate second;
  second.custom_actions.push_back({3, 0, "Archive all", ""});
  (void)tree.Apply(std::move(second));
  ASSERT_NE(tree.FindCustomAction(3), nullptr);
  EXPECT_EQ(tree.FindCustomAction(3)->label, "Archive all");
  EXPECT_EQ(tree.FindCustomAction(4), nullptr);
}

TEST(SemanticsTreeTest, GlobalRectGoesThroughEveryAncestorsTransform) {
  struct Case {
    const char* what;
    SemanticsTransform root;
    SemanticsTransform child;
    SemanticsRect want;
  };
  // The child's own transform applies before the root's. In the third row the corner (10, 20) is
  // translated by (5, 7) to (15, 27) and then doubled to (30, 54); the other way round it would
  // end at (25, 47).
  const Case cases[] = {
      {"identity", kIdentityTransform, kIdentityTransform, {10, 20, 50, 40}},
      {"root scaled by the pixel ratio", {2, 0, 0, 0, 2, 0, 0, 0, 1}, kIdentityTransform, {20, 40, 100, 80}},
      {"child translated, root scaled",
       {2, 0, 0, 0, 2, 0, 0, 0, 1},
       {1, 0, 5, 0, 1, 7, 0, 0, 1},
       {30, 54, 110, 94}},
      // A quarter turn: (x, y) -> (-y, x); the box of the turned corners.
      {"rotated", kIdentityTransform, {0, -1, 0, 1, 0, 0, 0, 0, 1}, {-40, 10, -20, 50}},
  };
  for (const auto& c : cases) {
    SemanticsTree tree;
    SemanticsNode root = Node(0, {1});
    root.transform = c.root;
    root.rect = {0, 0, 800, 600};
    SemanticsNode child = Node(1);
    child.transform = c.child;
    child.rect = {10, 20, 50, 40};
    (void)tree.Apply(Update({root, child}));
    // The rectangles compare exactly, without a tolerance, because these small whole numbers have
    // exact doubles.
    EXPECT_EQ(tree.GlobalRect(1), c.want) << c.what;
  }
}


// The tree as the plain reading of its rules has it: every node sent and
// still reachable, walked from the root breadth first, each child belonging
// to the first parent the walk reached it from. Lookups search the lists.
class ReferenceTree {
 public:
  // Rebuilds the parents with a full walk every time and finds the changes by comparing with
  // copies of the old state. It leaves `old_places` empty; the test checks those against the
  // lookups it made before the update.
  SemanticsChanges Apply(const SemanticsUpdate& update) {
    SemanticsChanges changes;
    std::map<int32_t, SemanticsNode> old_nodes = nodes_;
    std::map<int32_t, int32_t> old_parents = parents_;
    std::set<int32_t> replaced;
    for (const auto& node : update.nodes) {
      // A set, so an id sent twice in one update is reported once, while the later node overwrites
      // the earlier.
      replaced.insert(node.id);
      nodes_.insert_or_assign(node.id, node);
    }
    parents_.clear();
    std::vector<int32_t> order;
    std::set<int32_t> reached;
    if (nodes_.count(0)) {
      std::deque<int32_t> queue{0};
      reached.insert(0);
      while (!queue.empty()) {
        int32_t id = queue.front();
        queue.pop_front();
        order.push_back(id);
        for (int32_t child : nodes_.at(id).children) {
          // The insert fails for an id already reached, which ends cycles and leaves a shared
          // child with its first parent.
          if (!nodes_.count(child) || !reached.insert(child).second) continue;
          parents_[child] = id;
          queue.push_back(child);
        }
      }
    }
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (reached.count(it->first)) {
        ++it;
        continue;
      }
      // A node that was sent and dropped within this update was never in the tree, so it is not
      // reported. The map is in id order, which makes `removed` ascending as SemanticsChanges
      // promises.
      if (old_nodes.count(it->first)) changes.removed.push_back(it->first);
      it = nodes_.erase(it);
    }
    for (int32_t id : order) {
      if (!old_nodes.count(id)) {
        changes.added.push_back(id);
        continue;
      }
      if (replaced.count(id)) changes.changed.push_back(id);
      auto had = old_parents.find(id);
      auto has = parents_.find(id);
      // The first half is true when just one of the two parents exists. It also guards the second
      // half, which may then read `has` whenever `had` is valid.
      if ((had == old_parents.end()) != (has == parents_.end()) ||
          (had != old_parents.end() && had->second != has->second)) {
        changes.reparented.push_back(id);
      }
    }
    return changes;
  }

  // A child counts only if the walk gave it this parent, and only at its first mention: {1, 1, 2,
  // 1} gives {1, 2}.
  Ids ChildrenOf(int32_t id) const {
    Ids out;
    auto node = nodes_.find(id);
    if (node == nodes_.end()) return out;
    for (int32_t child : node->second.children) {
      auto parent = parents_.find(child);
      if (parent != parents_.end() && parent->second == id && std::find(out.begin(), out.end(), child) == out.end()) {
        out.push_back(child);
      }
    }
    return out;
  }
  // The parent's list is sure to hold the id, since the walk records a parent only for a child
  // which that parent names.
  int IndexInParent(int32_t id) const {
    auto parent = parents_.find(id);
    if (parent == parents_.end()) return -1;
    Ids siblings = ChildrenOf(parent->second);
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), id) - siblings.begin());
  }
  std::optional<int32_t> ParentOf(int32_t id) const {
    auto parent = parents_.find(id);
    return parent == parents_.end() ? std::nullopt : std::optional<int32_t>(parent->second);
  }
  size_t size() const { return nodes_.size(); }

 private:
  std::map<int32_t, SemanticsNode> nodes_;
  std::map<int32_t, int32_t> parents_;
};

// Each step's changes, and then the children, index and parent of every id
// that appears anywhere in the case, against the reference.
TEST(SemanticsTreeTest, ChildrenAndIndicesMatchThePlainReading) {
  struct Case {
    const char* what;
    std::vector<std::vector<SemanticsNode>> steps;
  };
  // Ids 1 to 300, the same backwards, and the 150 even ones, for a long child list that is
  // reordered, then loses every other child.
  Ids many;
  for (int32_t i = 1; i <= 300; ++i) many.push_back(i);
  Ids many_reversed(many.rbegin(), many.rend());
  Ids many_halved;
  for (int32_t i = 2; i <= 300; i += 2) many_halved.push_back(i);
  std::vector<SemanticsNode> many_nodes = {Node(0, many)};
  for (int32_t i : many) many_nodes.push_back(Node(i));

  // The steps of a case are updates applied in turn to the same tree, so each starts from what the
  // last one left. In the first shared child case, node 3 begins under 1, moves to 2 when 1 stops
  // naming it, returns when 1 names it again, and moves to 2 once more when the root puts 2 first.
  const Case cases[] = {
      {"siblings added at the end, the front and between",
       {{Node(0, {1, 2}), Node(1), Node(2)},
        {Node(0, {1, 2, 3}), Node(3)},
        {Node(0, {4, 1, 2, 3}), Node(4)},
        {Node(0, {4, 1, 5, 6, 2, 3}), Node(5), Node(6)}}},
      {"siblings removed", {{Node(0, {1, 2, 3, 4}), Node(1), Node(2), Node(3), Node(4)}, {Node(0, {1, 3})}, {Node(0)}}},
      {"siblings reordered", {{Node(0, {1, 2, 3}), Node(1), Node(2), Node(3)}, {Node(0, {3, 1, 2})}, {Node(0, {2, 3, 1})}}},
      {"children moved between parents",
       {{Node(0, {1, 2}), Node(1, {3, 4}), Node(2), Node(3), Node(4)},
        {Node(1, {3}), Node(2, {4})},
        {Node(1, {4, 3}), Node(2)},
        {Node(0, {2, 1}), Node(2, {1})}}},
      {"a shared child belongs to the first parent the walk reaches it from",
       {{Node(0, {1, 2}), Node(1, {3}), Node(2, {3}), Node(3)},
        {Node(1)},
        {Node(1, {3})},
        {Node(0, {2, 1})}}},
      {"a shared child named deeper and shallower",
       {{Node(0, {1, 2}), Node(1, {3}), Node(2, {4}), Node(3, {5}), Node(4, {5}), Node(5)},
        {Node(2, {5, 4})},
        {Node(0, {2, 1})}}},
      {"a shared child moves while its old parent's line stays as it was",
       {{Node(0, {2, 1}), Node(1, {3}), Node(2), Node(3, {4}), Node(4)}, {Node(2, {3})}, {Node(2)}}},
      {"cycles",
       {{Node(0, {1}), Node(1, {2}), Node(2, {1, 0})},
        {Node(2, {3, 1}), Node(3, {2, 3})},
        {Node(0, {3}), Node(3, {1})}}},
      {"dangling ids, later sent",
       {{Node(0, {1, 9, 2}), Node(1), Node(2)}, {Node(9, {8})}, {Node(8)}, {Node(0, {1, 2})}}},
      {"a node sent before it is reachable is dropped",
       {{Node(0)}, {Node(5, {}, "early")}, {Node(0, {5})}, {Node(5)}}},
      {"repeated children", {{Node(0, {1, 1, 2, 1}), Node(1, {2, 2}), Node(2)}, {Node(0, {2, 1, 2})}}},
      {"labels changed, the shape kept",
       {{Node(0, {1, 2}), Node(1, {3}), Node(2), Node(3)},
        {Node(3, {}, "c"), Node(1, {3}, "a")},
        {Node(2, {}, "b"), Node(2, {}, "b again")}}},
      {"the same id twice in one update, new and then replaced",
       {{Node(0, {1})}, {Node(1, {}, "first"), Node(0, {1}), Node(1, {}, "second")}}},
      {"no root, then a root", {{Node(1), Node(2)}, {Node(0, {1, 2}), Node(1), Node(2)}}},
      {"many siblings reversed, halved and cleared", {many_nodes, {Node(0, many_reversed)}, {Node(0, many_halved)},
                                                      {Node(0)}}},
  };
  for (const auto& c : cases) {
    SemanticsTree tree;
    ReferenceTree reference;
    // Ids that are only named as children are collected too, so the lookups are also asked about
    // nodes not in the tree.
    std::set<int32_t> ids;
    for (const auto& step : c.steps) {
      for (const auto& node : step) {
        ids.insert(node.id);
        ids.insert(node.children.begin(), node.children.end());
      }
    }
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(s));
      // Must be taken before Apply, which overwrites the places; an id not yet in the tree is
      // noted as no parent and index -1.
      std::map<int32_t, std::pair<std::optional<int32_t>, int>> old_places;
      for (int32_t id : ids) old_places[id] = {tree.ParentOf(id), tree.IndexInParent(id)};
      auto want = reference.Apply(Update(c.steps[s]));
      auto got = tree.Apply(Update(c.steps[s]));
      EXPECT_EQ(got.added, want.added);
      EXPECT_EQ(got.changed, want.changed);
      EXPECT_EQ(got.removed, want.removed);
      EXPECT_EQ(got.reparented, want.reparented);
      // Every removed or moved id that had a parent has its old place.
      Ids left = got.removed;
      // No id is in both lists: a removed node was not reached by the walk, a reparented one was.
      // The count below can therefore take each id once.
      left.insert(left.end(), got.reparented.begin(), got.reparented.end());
      size_t with_parent = 0;
      for (int32_t id : left) {
        auto [parent, index] = old_places.at(id);
        if (!parent) continue;
        ++with_parent;
        auto place = got.old_places.find(id);
        ASSERT_NE(place, got.old_places.end()) << id;
        EXPECT_EQ(place->second.parent, *parent) << id;
        EXPECT_EQ(place->second.index, index) << id;
      }
      // The loop has found every place it expects, so equal sizes mean there are no others.
      EXPECT_EQ(got.old_places.size(), with_parent);
      EXPECT_EQ(tree.size(), reference.size());
      for (int32_t id : ids) {
        EXPECT_EQ(tree.ChildrenOf(id), reference.ChildrenOf(id)) << id;
        EXPECT_EQ(tree.IndexInParent(id), reference.IndexInParent(id)) << id;
        EXPECT_EQ(tree.ParentOf(id), reference.ParentOf(id)) << id;
      }
    }
  }
}

// Far deeper than any stack would take one call per level.
TEST(SemanticsTreeTest, ADeepChainIsBuiltRelabelledAndDroppedWithoutRecursion) {
  constexpr int32_t kDepth = 100000;
  auto chain = [&](const std::string& label) {
    std::vector<SemanticsNode> nodes;
    nodes.reserve(kDepth + 1);
    // Each node names the next id as its only child; the last, kDepth, names none.
    for (int32_t i = 0; i <= kDepth; ++i) nodes.push_back(Node(i, i < kDepth ? Ids{i + 1} : Ids{}, label));
    return Update(std::move(nodes));
  };
  SemanticsTree tree;
  EXPECT_EQ(tree.Apply(chain("a")).added.size(), static_cast<size_t>(kDepth + 1));
  // Same ids and same children, so no walk is made. The changed ids are sorted by the order stored
  // in the first walk, which puts the root first and the deepest node last.
  auto relabelled = tree.Apply(chain("b"));
  ASSERT_EQ(relabelled.changed.size(), static_cast<size_t>(kDepth + 1));
  EXPECT_EQ(relabelled.changed.front(), 0);
  EXPECT_EQ(relabelled.changed.back(), kDepth);
  EXPECT_EQ(tree.Find(kDepth)->label, "b");
  EXPECT_EQ(tree.ParentOf(kDepth), kDepth - 1);
  EXPECT_EQ(tree.IndexInParent(kDepth), 0);
  // Cutting the root's one link drops all 100000 nodes below it. They sit side by side in a map
  // and refer to each other by id, so erasing one does not destroy another in turn.
  EXPECT_EQ(tree.Apply(Update({Node(0)})).removed.size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(tree.size(), 1u);
}

}  // namespace
}  // namespace rumo
