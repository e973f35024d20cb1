// The one list of flags and actions against the ABI as the layout table
// describes it (the table itself is held to our declarations, and to an
// SDK's header when one is at hand): every semantics enumerator and every
// member of FlutterSemanticsFlags is in the list, in the ABI's order, and
// nothing else is. Mostly at compile time.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "shell/semantics/semantics_flags.h"

namespace rumo {
namespace {

struct AbiName {
  std::string_view type;  // empty for an enumerator
  std::string_view name;
  size_t offset;
};

constexpr AbiName kAbi[] = {
#define ABI_STRUCT(type, size, direction)
#define ABI_MEMBER(type, member, offset, size) {#type, #member, offset},
#define ABI_ENUM(name, value) {"", #name, 0},
#include "shell/engine/flutter_embedder_abi_layout.inc"
#undef ABI_STRUCT
#undef ABI_MEMBER
#undef ABI_ENUM
};

constexpr std::string_view kFlagEnumerators[] = {
#define RUMO_SEMANTICS_FLAG(name, framework_name) "kFlutterSemanticsFlag" #name,
#include "shell/semantics/semantics_flags.inc"
};
constexpr std::string_view kActionEnumerators[] = {
#define RUMO_SEMANTICS_ACTION(name, framework_name) "kFlutterSemanticsAction" #name,
#include "shell/semantics/semantics_flags.inc"
};
// The flags struct's members as the list has them, in its order.
constexpr std::string_view kMembers[] = {
#define RUMO_SEMANTICS_CHECK_STATE(member, has, is, mixed) #member,
#define RUMO_SEMANTICS_TRISTATE(member, has, is) #member,
#define RUMO_SEMANTICS_BOOLEAN(member, is) #member,
#define RUMO_SEMANTICS_UNMAPPED(member) #member,
#include "shell/semantics/semantics_flags.inc"
};

template <size_t N>
constexpr bool Contains(const std::string_view (&list)[N], std::string_view name) {
  for (std::string_view entry : list) {
    if (entry == name) return true;
  }
  return false;
}

template <size_t N>
constexpr size_t EnumeratorsStartingWith(std::string_view prefix, const std::string_view (&list)[N]) {
  size_t count = 0;
  for (const AbiName& abi : kAbi) {
    if (!abi.type.empty() || !abi.name.starts_with(prefix)) continue;
    if (!Contains(list, abi.name)) return 0;  // an enumerator the list lacks
    ++count;
  }
  return count;
}

// Every ABI enumerator of the kind is in the list, and the list has no
// other (each entry names an enumerator, or the headers would not compile).
static_assert(EnumeratorsStartingWith("kFlutterSemanticsFlag", kFlagEnumerators) == std::size(kFlagEnumerators),
              "the flag list and the ABI's FlutterSemanticsFlag differ");
static_assert(EnumeratorsStartingWith("kFlutterSemanticsAction", kActionEnumerators) ==
                  std::size(kActionEnumerators),
              "the action list and the ABI's FlutterSemanticsAction differ");

// The struct's members after struct_size, one for one in the ABI's order.
constexpr bool MembersMatch() {
  size_t next = 0;
  for (const AbiName& abi : kAbi) {
    if (abi.type != "FlutterSemanticsFlags" || abi.name == "struct_size") continue;
    if (next == std::size(kMembers) || kMembers[next] != abi.name) return false;
    ++next;
  }
  return next == std::size(kMembers);
}
static_assert(MembersMatch(), "the list's members and the ABI's FlutterSemanticsFlags differ");

// One bit each, none shared.
template <class E>
constexpr bool DistinctSingleBits(std::initializer_list<E> values) {
  uint32_t seen = 0;
  for (E e : values) {
    uint32_t bit = Bit(e);
    if (bit == 0 || (bit & (bit - 1)) != 0 || (seen & bit)) return false;
    seen |= bit;
  }
  return true;
}
static_assert(DistinctSingleBits({
#define RUMO_SEMANTICS_FLAG(name, framework_name) SemanticsFlag::k##name,
#include "shell/semantics/semantics_flags.inc"
}));
static_assert(DistinctSingleBits({
#define RUMO_SEMANTICS_ACTION(name, framework_name) SemanticsAction::k##name,
#include "shell/semantics/semantics_flags.inc"
}));

static_assert(EngineAction(static_cast<SemanticsAction>(1u << 31)) == FlutterSemanticsAction{});

TEST(SemanticsFlagsTest, FrameworkNamesAreDistinctAndMatchTheAbiNames) {
  // The framework's name is the ABI's, first letter lowered ("IsButton",
  // "isButton"): a slip in either column shows here.
  std::set<std::string> names;
  auto check = [&names](std::string_view abi, std::string_view framework) {
    std::string want(abi);
    want[0] = static_cast<char>(want[0] - 'A' + 'a');
    EXPECT_EQ(framework, want);
    EXPECT_TRUE(names.insert(std::string(framework)).second) << framework;
  };
#define RUMO_SEMANTICS_FLAG(name, framework_name) check(#name, framework_name);
#define RUMO_SEMANTICS_ACTION(name, framework_name) check(#name, framework_name);
#include "shell/semantics/semantics_flags.inc"
  EXPECT_EQ(names.size(), std::size(kFlagEnumerators) + std::size(kActionEnumerators));
}

TEST(SemanticsFlagsTest, EveryActionReachesTheEngineAsItself) {
#define RUMO_SEMANTICS_ACTION(name, framework_name) \
  EXPECT_EQ(EngineAction(SemanticsAction::k##name), kFlutterSemanticsAction##name) << #name;
#include "shell/semantics/semantics_flags.inc"
}

}  // namespace
}  // namespace rumo
