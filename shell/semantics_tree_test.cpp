/*
 * Drives SemanticsTree through small hand-made updates and checks both the reported changes and
 * what the queries answer afterwards. Most cases apply a first update to set the scene, ignore its
 * changes, and examine the second. Id 0 serves as the root throughout, so nodes not linked to it
 * are expected to vanish.
 */
#include "shell/semantics_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rumo {
namespace {

using ::testing::Test;
using Ids = std::vector<int32_t>;

// The transform and rect keep their defaults, which only the GlobalRect test needs to override.
SemanticsNode Node(int32_t id, Ids children = {}, std::string label = "") {
  SemanticsNode node;
  node.id = id;
  node.children = std::move(children);
  node.label = std::move(label);
  return node;
}

SemanticsUpdate Update(std::vector<SemanticsNode> nodes) { return SemanticsUpdate{std::move(nodes), {}}; }

// For comparing ids where the order they are reported in is not part of what is tested.
Ids Sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Node 2 is sent ahead of its parent, so the expected 0, 1, 2, 3 shows that `added` follows the
// walk from the root and not the order of arrival.
TEST(SemanticsTreeTest, FirstUpdateBuildsTheTreeParentsFirst) {
  SemanticsTree tree;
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
  auto changes = tree.Apply(Update({replaced}));
  EXPECT_EQ(changes.changed, (Ids{1}));
  EXPECT_TRUE(changes.added.empty());
  ASSERT_NE(tree.Find(1), nullptr);
  EXPECT_EQ(tree.Find(1)->label, "Saved");
  EXPECT_TRUE(tree.Find(1)->Has(SemanticsFlag::kIsButton));
  EXPECT_EQ(tree.ChildrenOf(0), (Ids{1}));  // the root, not in the update, stays
}

// The second update only shortens the root's child list. Node 1 loses its place, and 2 and 3 go
// with it though the update does not mention them.
TEST(SemanticsTreeTest, NodesNoLongerReachableAreDroppedWithTheirSubtrees) {
  SemanticsTree tree;
  (void)tree.Apply(Update({Node(0, {1, 4}), Node(1, {2}), Node(2, {3}), Node(3), Node(4)}));
  auto changes = tree.Apply(Update({Node(0, {4})}));
  EXPECT_EQ(Sorted(changes.removed), (Ids{1, 2, 3}));
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.Find(2), nullptr);
  EXPECT_EQ(tree.ParentOf(3), std::nullopt);
}

TEST(SemanticsTreeTest, ReparentingKeepsTheNodeAndReportsTheMove) {
  SemanticsTree tree;
  (void)tree.Apply(Update({Node(0, {1, 2}), Node(1, {3}), Node(2), Node(3, {}, "moved")}));
  // Node 3 is not sent again; its move follows purely from the new child lists of 1 and 2, and its
  // label must survive.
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
  // The root claims 1 and 2 and skips 5. When the walk gets to node 1, both 2 and 0 are already
  // placed, and at node 2 so is 1, so neither keeps any child.
  EXPECT_EQ(changes.added, (Ids{0, 1, 2}));
  EXPECT_EQ(tree.ChildrenOf(0), (Ids{1, 2}));
  EXPECT_EQ(tree.ChildrenOf(1), Ids{});
  EXPECT_EQ(tree.ChildrenOf(2), Ids{});
  EXPECT_EQ(tree.ParentOf(0), std::nullopt);
}

TEST(SemanticsTreeTest, NodesOfAnUpdateWithoutARootAreNotKept) {
  SemanticsTree tree;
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
  // Carries no nodes at all: the tree stays as it was, and only the action with the same id is
  // replaced.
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
  // In the third case the child's shift applies before the root's scale: left is (10 + 5) * 2 =
  // 30, top (20 + 7) * 2 = 54, right (50 + 5) * 2 = 110 and bottom (40 + 7) * 2 = 94. The other
  // order would give a left of 25.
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
    // Has no bearing on the expected boxes: an ancestor contributes its transform, and its rect
    // does not clip the child.
    root.rect = {0, 0, 800, 600};
    SemanticsNode child = Node(1);
    child.transform = c.child;
    child.rect = {10, 20, 50, 40};
    (void)tree.Apply(Update({root, child}));
    EXPECT_EQ(tree.GlobalRect(1), c.want) << c.what;
  }
}

}  // namespace
}  // namespace rumo
