// The ATK objects as a screen reader walks them, without the AT-SPI bridge:
// from ATK's root (the application) to the window, the semantics root and
// its children.
#include <atk/atk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform/linux/accessibility_atk.h"

namespace rumo {
namespace {

using Ids = std::vector<int32_t>;

SemanticsNode Node(int32_t id, Ids children = {}) {
  SemanticsNode node;
  node.id = id;
  node.children = std::move(children);
  node.label = "n" + std::to_string(id);
  return node;
}

SemanticsUpdate Update(std::vector<SemanticsNode> nodes) { return SemanticsUpdate{std::move(nodes), {}}; }

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
using Ref = std::unique_ptr<AtkObject, Unref>;

class AtkAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccessibilityHost host;
    host.app_name = "test";
    host.window_frame = [] { return WindowFrame{0, 0, 800, 600, 1.0}; };
    host.dispatch = [](int32_t, SemanticsAction) {};
    auto adapter = StartAtkAdapter(std::move(host), AtSpiBridge::kNone);
    ASSERT_TRUE(adapter.ok()) << adapter.error().message();
    adapter_ = std::move(adapter.value());
  }

  // The semantics root, under the window under ATK's root.
  Ref SemanticsRoot() {
    AtkObject* app = atk_get_root();
    if (!app) return nullptr;
    Ref window(atk_object_ref_accessible_child(app, 0));
    return window ? Ref(atk_object_ref_accessible_child(window.get(), 0)) : nullptr;
  }

  // The object of node `id`, found by its name below `from`.
  Ref Find(AtkObject* from, int32_t id) {
    std::string name = "n" + std::to_string(id);
    if (name == atk_object_get_name(from)) return Ref(ATK_OBJECT(g_object_ref(from)));
    for (gint i = 0; i < atk_object_get_n_accessible_children(from); ++i) {
      Ref child(atk_object_ref_accessible_child(from, i));
      if (Ref found = Find(child.get(), id)) return found;
    }
    return nullptr;
  }

  // The names of the object's children in order, each checked against its
  // index in its parent and its parent.
  std::vector<std::string> ChildNames(AtkObject* parent) {
    std::vector<std::string> names;
    gint n = atk_object_get_n_accessible_children(parent);
    for (gint i = 0; i < n; ++i) {
      Ref child(atk_object_ref_accessible_child(parent, i));
      if (!child) {
        ADD_FAILURE() << "no child at " << i;
        break;
      }
      EXPECT_EQ(atk_object_get_index_in_parent(child.get()), i);
      EXPECT_EQ(atk_object_get_parent(child.get()), parent);
      names.push_back(atk_object_get_name(child.get()));
    }
    EXPECT_EQ(atk_object_ref_accessible_child(parent, n), nullptr);
    EXPECT_EQ(atk_object_ref_accessible_child(parent, -1), nullptr);
    return names;
  }

  std::unique_ptr<AccessibilityAdapter> adapter_;
};

std::vector<std::string> Names(const Ids& ids) {
  std::vector<std::string> names;
  for (int32_t id : ids) names.push_back("n" + std::to_string(id));
  return names;
}

TEST_F(AtkAdapterTest, ALargeSiblingSetReadsBackInOrderAsItChanges) {
  constexpr int32_t kCount = 20000;
  Ids ids;
  std::vector<SemanticsNode> nodes;
  for (int32_t i = 1; i <= kCount; ++i) {
    ids.push_back(i);
    nodes.push_back(Node(i));
  }
  nodes.push_back(Node(0, ids));
  adapter_->Apply(Update(std::move(nodes)));
  Ref root = SemanticsRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ChildNames(root.get()), Names(ids));

  // Reversed, every third one gone, a repeat and an unknown id mixed in.
  Ids kept;
  for (int32_t i = kCount; i >= 1; --i) {
    if (i % 3) kept.push_back(i);
  }
  Ids named = kept;
  named.insert(named.begin() + 5, kept[2]);
  named.insert(named.begin() + 7, kCount + 100);
  adapter_->Apply(Update({Node(0, named)}));
  EXPECT_EQ(ChildNames(root.get()), Names(kept));

  adapter_->Apply(Update({Node(0)}));
  EXPECT_TRUE(ChildNames(root.get()).empty());
}

struct Signal {
  std::string parent;
  std::string detail;
  guint index;
  std::string child;
};

void OnChildrenChanged(AtkObject* parent, guint index, gpointer child, gpointer data) {
  // The detail is not passed to the handler: one handler per detail.
  auto* log = static_cast<std::pair<std::vector<Signal>*, const char*>*>(data);
  log->first->push_back({atk_object_get_name(parent), log->second, index, atk_object_get_name(ATK_OBJECT(child))});
}

// A child named by two parents belongs to the first the walk from the root
// reaches; a parent reached earlier that starts naming it takes it over,
// though nothing on the old parent's side changed, and the old parent says
// it lost the child.
TEST_F(AtkAdapterTest, AChildTakenOverByAParentReachedEarlierLeavesItsOldParent) {
  adapter_->Apply(Update({Node(0, {2, 1}), Node(1, {3}), Node(2), Node(3)}));
  Ref root = SemanticsRoot();
  ASSERT_NE(root, nullptr);
  Ref one = Find(root.get(), 1);
  Ref two = Find(root.get(), 2);
  ASSERT_TRUE(one && two);
  std::vector<Signal> signals;
  std::pair<std::vector<Signal>*, const char*> added{&signals, "add"};
  std::pair<std::vector<Signal>*, const char*> removed{&signals, "remove"};
  for (AtkObject* parent : {one.get(), two.get()}) {
    g_signal_connect(parent, "children-changed::add", G_CALLBACK(OnChildrenChanged), &added);
    g_signal_connect(parent, "children-changed::remove", G_CALLBACK(OnChildrenChanged), &removed);
  }

  adapter_->Apply(Update({Node(2, {3})}));

  EXPECT_EQ(ChildNames(one.get()), std::vector<std::string>{});
  EXPECT_EQ(ChildNames(two.get()), std::vector<std::string>{"n3"});
  ASSERT_EQ(signals.size(), 2u);
  EXPECT_EQ(signals[0].parent, "n1");
  EXPECT_EQ(signals[0].detail, "remove");
  EXPECT_EQ(signals[0].index, 0u);
  EXPECT_EQ(signals[0].child, "n3");
  EXPECT_EQ(signals[1].parent, "n2");
  EXPECT_EQ(signals[1].detail, "add");
  EXPECT_EQ(signals[1].index, 0u);
  EXPECT_EQ(signals[1].child, "n3");
  for (AtkObject* parent : {one.get(), two.get()}) {
    g_signal_handlers_disconnect_by_func(parent, reinterpret_cast<gpointer>(OnChildrenChanged), &added);
    g_signal_handlers_disconnect_by_func(parent, reinterpret_cast<gpointer>(OnChildrenChanged), &removed);
  }
}

// A deep chain added, relabelled and dropped: each object knows its one
// child and its place, however deep.
TEST_F(AtkAdapterTest, ADeepChainReadsBackAfterRelabelling) {
  constexpr int32_t kDepth = 20000;
  auto chain = [&](const std::string& suffix) {
    std::vector<SemanticsNode> nodes;
    for (int32_t i = 0; i <= kDepth; ++i) {
      nodes.push_back(Node(i, i < kDepth ? Ids{i + 1} : Ids{}));
      nodes.back().hint = suffix;
    }
    return Update(std::move(nodes));
  };
  adapter_->Apply(chain("a"));
  adapter_->Apply(chain("b"));
  Ref at = SemanticsRoot();
  ASSERT_NE(at, nullptr);
  for (int32_t i = 0; i < kDepth; ++i) {
    ASSERT_EQ(atk_object_get_n_accessible_children(at.get()), 1) << i;
    EXPECT_STREQ(atk_object_get_description(at.get()), "b");
    Ref child(atk_object_ref_accessible_child(at.get(), 0));
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(atk_object_get_index_in_parent(child.get()), 0);
    at = std::move(child);
  }
  EXPECT_STREQ(atk_object_get_name(at.get()), ("n" + std::to_string(kDepth)).c_str());
  EXPECT_EQ(atk_object_get_n_accessible_children(at.get()), 0);
  adapter_->Apply(Update({Node(0)}));
  AtkStateSet* states = atk_object_ref_state_set(at.get());
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  g_object_unref(states);
}

}  // namespace
}  // namespace rumo
