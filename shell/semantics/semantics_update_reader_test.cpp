/*
 * Feeds hand-built engine structs through ReadSemanticsUpdate and compares the shell's nodes and
 * custom actions that come out. FullNode and Read cover the common case of a node with today's
 * full size, while NodeOfSize cuts a node short to stand for an engine whose struct ends earlier.
 * The flags tests expand the same list file the reader uses, so a row added there is tested
 * without a new case here. The engine structs live on the test's stack or in malloc blocks and
 * need to last only until the read returns.
 */
#include "shell/semantics/semantics_update_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rumo {
namespace {

// NodeOfSize gets its memory from malloc, so it has to go back through free; the default deleter
// of unique_ptr would call delete on it.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A node as an engine whose struct ends at `size` bytes lays it out: the
// allocation holds exactly that much, so a read past it is a fault under
// AddressSanitizer.
std::unique_ptr<FlutterSemanticsNode2, FreeDeleter> NodeOfSize(const FlutterSemanticsNode2& full, size_t size) {
  // Allocating `size` bytes rather than sizeof the struct is what lets AddressSanitizer see an
  // overread. `size` must reach past struct_size, which is written below, and must not exceed
  // sizeof(full).
  auto* p = static_cast<FlutterSemanticsNode2*>(std::malloc(size));
  std::memcpy(static_cast<void*>(p), &full, size);
  // Set after the copy, because the memcpy brings over the full node's own struct_size.
  p->struct_size = size;
  return std::unique_ptr<FlutterSemanticsNode2, FreeDeleter>(p);
}

// Starts from zeroed memory, so flags2, the texts and the child and action arrays are null until a
// test sets them. The transform is the identity and the selection ends are -1, the values the
// reader also yields for a node too short to carry them.
FlutterSemanticsNode2 FullNode(int32_t id) {
  FlutterSemanticsNode2 node{};
  node.struct_size = sizeof(node);
  node.id = id;
  node.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  node.text_selection_base = -1;
  node.text_selection_extent = -1;
  node.platform_view_id = -1;
  return node;
}

// Wraps the node pointers in an update of today's size with no custom actions. The vector is taken
// by value, so its pointer array stays alive for the whole call; null entries are allowed and
// reach the reader as they are.
SemanticsUpdate Read(std::vector<FlutterSemanticsNode2*> nodes) {
  FlutterSemanticsUpdate2 update{};
  update.struct_size = sizeof(update);
  update.node_count = nodes.size();
  update.nodes = nodes.data();
  return ReadSemanticsUpdate(&update);
}

// The older flag field stays zero here, so every flag seen in the result can only have come
// through flags2.
TEST(SemanticsUpdateReaderTest, ReadsEveryMemberOfTodaysNode) {
  FlutterSemanticsNode2 node = FullNode(4);
  // Deliberately not in ascending order, so a reader that sorted the children would fail the
  // comparison below.
  const int32_t children[] = {7, 5};
  FlutterSemanticsFlags flags{};
  flags.struct_size = sizeof(flags);
  flags.is_checked = kFlutterCheckStateTrue;
  // A tristate of false still says the node has the state: the enabled pair must read as
  // kHasEnabledState set and kIsEnabled clear, while the focus pair, set to true, gives both of
  // its bits.
  flags.is_enabled = kFlutterTristateFalse;
  flags.is_focused = kFlutterTristateTrue;
  flags.is_header = true;
  node.flags2 = &flags;
  node.actions = static_cast<FlutterSemanticsAction>(kFlutterSemanticsActionTap | kFlutterSemanticsActionIncrease);
  node.label = "Remember me";
  node.hint = "Keeps you signed in";
  node.value = "on";
  node.tooltip = "tip";
  node.heading_level = 2;
  node.rect = {1, 2, 3, 4};
  // Scale 2 with a shift of 10 and 20. The unequal shifts sit at positions 2 and 5 of the nine
  // numbers, so swapped rows and columns would show up.
  node.transform = {2, 0, 10, 0, 2, 20, 0, 0, 1};
  node.child_count = 2;
  node.children_in_traversal_order = children;

  SemanticsUpdate update = Read({&node});
  ASSERT_EQ(update.nodes.size(), 1u);
  const SemanticsNode& n = update.nodes[0];
  EXPECT_EQ(n.id, 4);
  using F = SemanticsFlag;
  EXPECT_TRUE(n.Has(F::kHasCheckedState) && n.Has(F::kIsChecked));
  EXPECT_TRUE(n.Has(F::kHasEnabledState));
  EXPECT_FALSE(n.Has(F::kIsEnabled));
  EXPECT_TRUE(n.Has(F::kIsFocusable) && n.Has(F::kIsFocused) && n.Has(F::kIsHeader));
  EXPECT_FALSE(n.Has(F::kIsButton));
  EXPECT_TRUE(n.Can(SemanticsAction::kTap) && n.Can(SemanticsAction::kIncrease));
  EXPECT_FALSE(n.Can(SemanticsAction::kDecrease));
  EXPECT_EQ(n.label, "Remember me");
  EXPECT_EQ(n.hint, "Keeps you signed in");
  EXPECT_EQ(n.value, "on");
  EXPECT_EQ(n.tooltip, "tip");
  EXPECT_EQ(n.heading_level, 2);
  EXPECT_EQ(n.rect, (SemanticsRect{1, 2, 3, 4}));
  EXPECT_EQ(n.transform, (SemanticsTransform{2, 0, 10, 0, 2, 20, 0, 0, 1}));
  EXPECT_EQ(n.children, (std::vector<int32_t>{7, 5}));
}

// FullNode leaves flags2 null, so the reader keeps the older bits, masked to the known ones,
// instead of replacing them.
TEST(SemanticsUpdateReaderTest, WithoutTodaysFlagsTheOlderBitsServe) {
  FlutterSemanticsNode2 node = FullNode(1);
  node.flags__deprecated__ = static_cast<FlutterSemanticsFlag>(kFlutterSemanticsFlagIsButton |
                                                               kFlutterSemanticsFlagIsEnabled);
  SemanticsUpdate update = Read({&node});
  ASSERT_EQ(update.nodes.size(), 1u);
  EXPECT_TRUE(update.nodes[0].Has(SemanticsFlag::kIsButton));
  EXPECT_TRUE(update.nodes[0].Has(SemanticsFlag::kIsEnabled));
}

// Each member of today's flags, alone, reads as the older bits the list
// gives it; of the older field, the latest bits are kept too.
TEST(SemanticsUpdateReaderTest, EachFlagsMemberReadsAsItsOlderBits) {
  // Runs one setter on otherwise zeroed flags and returns the resulting bits, so each expectation
  // sees a single member's effect. `set` is generic because every lambda passed in has its own
  // type. at(0) throws if the node was dropped, which fails the test instead of reading out of
  // bounds.
  auto read = [](auto set) {
    FlutterSemanticsNode2 node = FullNode(0);
    FlutterSemanticsFlags flags{};
    flags.struct_size = sizeof(flags);
    set(flags);
    node.flags2 = &flags;
    return Read({&node}).nodes.at(0).flags;
  };
  using F = SemanticsFlag;
// These macros must be defined before the list is included below; each row of the list then
// expands into its own expectations. Mixed is checked to set its own bit without the plain checked
// bit.
#define RUMO_SEMANTICS_CHECK_STATE(member, has, is, mixed) \
  EXPECT_EQ(read([](auto& f) { f.member = kFlutterCheckStateTrue; }), Bit(F::k##has) | Bit(F::k##is)); \
  EXPECT_EQ(read([](auto& f) { f.member = kFlutterCheckStateFalse; }), Bit(F::k##has)); \
  EXPECT_EQ(read([](auto& f) { f.member = kFlutterCheckStateMixed; }), Bit(F::k##has) | Bit(F::k##mixed));
// True must give both bits of the pair and false only the first, so an adapter can tell "off" from
// "does not apply".
#define RUMO_SEMANTICS_TRISTATE(member, has, is) \
  EXPECT_EQ(read([](auto& f) { f.member = kFlutterTristateTrue; }), Bit(F::k##has) | Bit(F::k##is)) << #member; \
  EXPECT_EQ(read([](auto& f) { f.member = kFlutterTristateFalse; }), Bit(F::k##has)) << #member;
// A plain boolean has no companion bit for having the state, so exactly one bit is expected.
#define RUMO_SEMANTICS_BOOLEAN(member, is) \
  EXPECT_EQ(read([](auto& f) { f.member = true; }), Bit(F::k##is)) << #member;
// Members without an older bit must leave the result at 0 rather than spill into some other flag.
#define RUMO_SEMANTICS_UNMAPPED(member) EXPECT_EQ(read([](auto& f) { f.member = true; }), 0u) << #member;
#include "shell/semantics/semantics_flags.inc"

  FlutterSemanticsNode2 node = FullNode(0);
  // With flags2 null this goes through the mask of known bits; were this bit absent from the list,
  // the result would be 0.
  node.flags__deprecated__ = kFlutterSemanticsFlagIsRequired;
  EXPECT_EQ(Read({&node}).nodes.at(0).flags, Bit(F::kIsRequired));
}

TEST(SemanticsUpdateReaderTest, ReadsNothingPastTheStructSizeGiven) {
  // Members the shorter struct does not reach would point at garbage.
  FlutterSemanticsNode2 full = FullNode(3);
  full.label = "Save";
  const int32_t children[] = {9};
  full.child_count = 1;
  full.children_in_traversal_order = children;
  // Following either of these addresses would crash, so the test also fails if the reader looks at
  // the pointers before checking the size.
  full.tooltip = reinterpret_cast<const char*>(0x1);
  full.flags2 = reinterpret_cast<FlutterSemanticsFlags*>(0x1);
  full.heading_level = 5;
  // The cut falls just before platform_view_id: label and children lie in front of it and survive,
  // while tooltip, flags2 and heading_level lie behind it and must read as absent.
  auto short_node = NodeOfSize(full, offsetof(FlutterSemanticsNode2, platform_view_id));
  // One that ends right after its id.
  auto tiny = NodeOfSize(FullNode(8), offsetof(FlutterSemanticsNode2, id) + sizeof(int32_t));
  // And one too short to hold an id at all, which is left out.
  auto broken = NodeOfSize(FullNode(6), offsetof(FlutterSemanticsNode2, id));

  // Four entries go in and two come out: the one without a complete id and the null pointer are
  // skipped, and the others keep their order.
  SemanticsUpdate update = Read({short_node.get(), tiny.get(), broken.get(), nullptr});
  ASSERT_EQ(update.nodes.size(), 2u);
  EXPECT_EQ(update.nodes[0].id, 3);
  EXPECT_EQ(update.nodes[0].label, "Save");
  EXPECT_EQ(update.nodes[0].children, std::vector<int32_t>{9});
  EXPECT_EQ(update.nodes[0].tooltip, "");
  EXPECT_EQ(update.nodes[0].heading_level, 0);
  EXPECT_EQ(update.nodes[1].id, 8);
  // The size check matters here: the reader's working copy is zeroed, so taking the transform from
  // it regardless would give nine zeros, and the selection below would read as 0, a real position,
  // instead of -1.
  EXPECT_EQ(update.nodes[1].transform, kIdentityTransform);
  EXPECT_EQ(update.nodes[1].text_selection_base, -1);
  EXPECT_TRUE(update.nodes[1].children.empty());
}

TEST(SemanticsUpdateReaderTest, ReadsCustomActions) {
  FlutterSemanticsCustomAction2 action{};
  action.struct_size = sizeof(action);
  action.id = 12;
  action.label = "Archive";
  // The count of 2 includes the null entry, which must be skipped without ending the loop or
  // adding an empty action.
  FlutterSemanticsCustomAction2* actions[] = {&action, nullptr};
  FlutterSemanticsUpdate2 update{};
  update.struct_size = sizeof(update);
  update.custom_action_count = 2;
  update.custom_actions = actions;
  SemanticsUpdate read = ReadSemanticsUpdate(&update);
  ASSERT_EQ(read.custom_actions.size(), 1u);
  EXPECT_EQ(read.custom_actions[0].id, 12);
  EXPECT_EQ(read.custom_actions[0].label, "Archive");
  // The update's nodes pointer is null, and a null update as a whole reads as an empty one.
  EXPECT_TRUE(read.nodes.empty());
  EXPECT_TRUE(ReadSemanticsUpdate(nullptr).nodes.empty());
}

TEST(SemanticsUpdateReaderTest, TextsThatAreNotUtf8ArriveValid) {
  // A lone surrogate from a Dart string, a truncated sequence, a stray byte.
  const char* bad = "Sa\xed\xa0\x80ve\xe2\x82";
  // ED may not be followed by A0 in UTF-8, so ED, A0 and 80 are each replaced: three marks. E2 82
  // is the proper start of a three-byte sequence that merely ends early, so the two bytes together
  // become one mark.
  const std::string fixed = "Sa\uFFFD\uFFFD\uFFFDve\uFFFD";
  FlutterSemanticsNode2 node = FullNode(1);
  node.label = bad;
  node.hint = bad;
  node.value = bad;
  node.increased_value = bad;
  node.decreased_value = bad;
  node.tooltip = bad;
  FlutterSemanticsCustomAction2 action{};
  action.struct_size = sizeof(action);
  action.id = 3;
  action.label = bad;
  action.hint = "\x80";
  FlutterSemanticsCustomAction2* actions[] = {&action};
  FlutterSemanticsNode2* nodes[] = {&node};
  FlutterSemanticsUpdate2 update{};
  update.struct_size = sizeof(update);
  update.node_count = 1;
  update.nodes = nodes;
  update.custom_action_count = 1;
  update.custom_actions = actions;
  SemanticsUpdate read = ReadSemanticsUpdate(&update);
  ASSERT_EQ(read.nodes.size(), 1u);
  const SemanticsNode& n = read.nodes[0];
  // All six texts of a node are checked, since each is converted by its own line in the reader and
  // one could be missed.
  for (const std::string* text : {&n.label, &n.hint, &n.value, &n.increased_value, &n.decreased_value, &n.tooltip}) {
    EXPECT_EQ(*text, fixed);
  }
  ASSERT_EQ(read.custom_actions.size(), 1u);
  EXPECT_EQ(read.custom_actions[0].label, fixed);
  EXPECT_EQ(read.custom_actions[0].hint, "\uFFFD");
}

}  // namespace
}  // namespace rumo
