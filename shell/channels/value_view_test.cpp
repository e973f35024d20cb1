// Values read in place agree with the tree decoder: the same values, the
// same refusals with the same texts, the same WrongKind faults.
#include "shell/channels/value_view.h"

#include <gtest/gtest.h>

#include <random>

namespace rumo {
namespace {

Bytes B(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Checks a message whole and gives its one value's view, or the failure.
Result<Value> ThroughView(const Bytes& bytes) {
  // CheckValue moves this past the one value it reads. It has to run before the ValueView below is
  // made, because a view trusts the layout and has no way to report bad bytes.
  size_t position = 0;
  if (Status checked = CheckValue(bytes, position); !checked.ok()) return checked.error();
  // The check stops after one value, so bytes left over are caught here: {0, 0} is a null ending
  // at 1 in a message of 2. The text must match the tree decoder's, since ExpectSameAsTree
  // compares the messages.
  if (position != bytes.size()) return Error("message corrupted: unexpected bytes after the value");
  return ValueView(bytes, 0).ToValue();
}

void ExpectSameAsTree(const Bytes& bytes) {
  auto tree = DecodeValue(bytes);
  auto view = ThroughView(bytes);
  // Fatal, because the branches below read a value or an error from both results and need them to
  // agree on which is there.
  ASSERT_EQ(tree.ok(), view.ok());
  if (tree.ok()) {
    // Compared through their encodings: NaN is not equal to itself.
    EXPECT_EQ(EncodeValue(*view), EncodeValue(*tree));
    // end() works out the length separately from CheckValue, so both must land on the same byte.
    EXPECT_EQ(ValueView(bytes, 0).end(), bytes.size());
  } else {
    EXPECT_EQ(view.error().message(), tree.error().message());
  }
}

// The map the check hands over finds every key where a view made
// afterwards finds it.
void ExpectLocatedMapAgrees(const MethodCallView& call) {
  ASSERT_EQ(call.map.has_value(), call.arguments.is(ValueKind::kMap));
  if (!call.map) return;
  const MapView plain = call.arguments.AsMap();
  ASSERT_EQ(call.map->size(), plain.size());
  plain.ForEach([&](const ValueView& key, const ValueView&) {
    if (!key.is(ValueKind::kString)) return;
    // The two lookups are compared with each other, not with the visited value: when a key occurs
    // twice, Find gives the first entry while ForEach also visits the second.
    auto located = call.map->Find(key.AsString());
    auto found = plain.Find(key.AsString());
    ASSERT_TRUE(located && found);
    EXPECT_EQ(located->position(), found->position());
  });
  EXPECT_FALSE(call.map->Find("no such key"));
}

TEST(ValueView, ReadsEveryKindInPlace) {
  // Thirteen entries are more than MapView::kIndexed (8), so these lookups step through the map
  // without an index. The string of 300 is too long for a one-byte size, which ends at 253.
  Value value(ValueMap{
      {"null", Value()}, {"bool", true}, {"int32", int32_t{-7}}, {"int64", int64_t{1} << 40},
      {"big", BigInteger{"123456789abcdef0123"}}, {"double", 2.5}, {"string", std::string(300, 's')},
      {"bytes", std::vector<uint8_t>{0x89, 0x50, 0xff}}, {"int32s", std::vector<int32_t>{1, -2}},
      {"int64s", std::vector<int64_t>{}}, {"doubles", std::vector<double>{0.5, -1.0}},
      {"list", ValueList{Value(1.25), Value("x"), ValueList{}}}, {Value(int32_t{5}), "not a string key"}});
  Bytes bytes = EncodeValue(value);
  ExpectSameAsTree(bytes);

  ValueView view(bytes, 0);
  MapView map = view.AsMap();
  EXPECT_EQ(map.size(), 13u);
  EXPECT_EQ(map.Find("int32")->AsInt32(), -7);
  EXPECT_EQ(map.Find("int64")->AsInteger(), int64_t{1} << 40);
  EXPECT_EQ(map.Find("double")->AsDouble(), 2.5);
  EXPECT_EQ(map.Find("string")->AsString(), std::string(300, 's'));
  EXPECT_EQ(map.Find("bytes")->AsBytes().size(), 3u);
  // A miss has to pass over every entry, including the one whose key is an integer.
  EXPECT_FALSE(map.Find("absent").has_value());
  ListView list = map.Find("list")->AsList();
  ASSERT_EQ(list.size(), 3u);
  auto it = list.begin();
  EXPECT_EQ((*it).AsDouble(), 1.25);
  EXPECT_EQ((*++it).AsString(), "x");
  EXPECT_TRUE((*++it).AsList().empty());
  // Iterators compare by index alone. The end iterator holds position 0, yet equals this one
  // because both have index 3.
  EXPECT_EQ(++it, list.end());
  EXPECT_EQ(StringArg(map, "string", "fallback").size(), 300u);
  EXPECT_EQ(StringArg(map, "absent", "fallback"), "fallback");
  EXPECT_TRUE(BoolArg(map, "bool"));
}

TEST(ValueView, WrongKindsFaultAsTheTreeDoes) {
  Bytes bytes = EncodeValue(Value(ValueMap{{"n", Value()}, {"s", "text"}}));
  MapView map = ValueView(bytes, 0).AsMap();
  for (auto [key, read] : {std::pair{"n", 0}, std::pair{"s", 1}}) {
    // Copied into a Value of its own, since each decoded result lasts only until the end of this
    // statement.
    const Value tree = DecodeValue(bytes)->AsMap().Find(key) ? *DecodeValue(bytes)->AsMap().Find(key) : Value();
    std::string expected, actual;
    try {
      read == 0 ? (void)tree.AsString() : (void)tree.AsBool();
    } catch (const WrongKind& fault) {
      expected = fault.what();
    }
    try {
      read == 0 ? (void)map.Find(key)->AsString() : (void)map.Find(key)->AsBool();
    } catch (const WrongKind& fault) {
      actual = fault.what();
    }
    // Without this, two accessors that both failed to throw would leave two empty strings and
    // pass.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(actual, expected);
  }
  // A null under the key counts as present, so it throws and the fallback is not used.
  EXPECT_THROW(BoolArg(map, "n"), WrongKind);
  EXPECT_THROW(ValueView(bytes, 0).AsList(), WrongKind);
}

TEST(ValueView, RefusesWhatTheTreeDecoderRefuses) {
  // Most cases break off early or claim too much: {7, 5, 'a'} promises five characters and holds
  // one, {7, 254, 1} has one byte of a two-byte size. The helper asks for agreement, so a message
  // both readers accept passes too.
  for (const Bytes& bytes :
       {B({}), B({14}), B({3, 1, 2}), B({7, 5, 'a'}), B({7, 254, 1}), B({8, 255, 0xff, 0xff, 0xff, 0xff, 1}),
        B({12, 200, 0}), B({13, 255, 0xff, 0xff, 0xff, 0x7f, 0, 0}), B({11, 2, 0, 0, 0, 0, 0, 0, 1}),
        B({6, 0, 0}), B({0, 0}), B({12, 3, 7, 1, 'a', 9, 0, 7, 1, 'b'}), B({12, 3, 7, 1, 'a', 9, 0, 0, 7, 1, 'b'})}) {
    ExpectSameAsTree(bytes);
  }
  // Alternating 12 and 1 gives 50,000 lists, each holding the next, and the innermost lacks its
  // element.
  Bytes deep(100000, 12);
  for (size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
  ExpectSameAsTree(deep);
}

TEST(ValueView, RandomBytesAgreeWithTheTreeDecoder) {
  // The fixed seed repeats the same messages on each run, so a failure can be reproduced.
  std::mt19937 rng(4321);
  for (int i = 0; i < 50000; ++i) {
    Bytes bytes(rng() % 40);
    // Values 0 to 15 cover the type bytes 0 to 14 and one unknown type, and keep sizes small
    // enough that some messages are valid.
    for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 16);
    ExpectSameAsTree(bytes);
    auto tree = DecodeMethodCall(bytes);
    auto view = ReadMethodCallView(bytes);
    ASSERT_EQ(tree.ok(), view.ok());
    if (tree.ok()) {
      EXPECT_EQ(view->method, tree->method);
      // Compared only for accepted messages: PeekMethodName checks nothing after the name, so it
      // may also answer for a refused one.
      EXPECT_EQ(PeekMethodName(bytes), std::optional<std::string_view>(tree->method));
      EXPECT_EQ(EncodeValue(view->arguments.ToValue()), EncodeValue(tree->arguments));
      ExpectLocatedMapAgrees(*view);
    } else {
      EXPECT_EQ(view.error().message(), tree.error().message());
    }
  }
}

// The check locates the entries of a call's map, so that a key after a
// large value (a batch's operations before its database id) is found
// without stepping over that value; maps too large for that are read as
// they come.
TEST(ValueView, TheCheckLocatesTheEntriesOfACallsMap) {
  ValueList operations;
  for (int i = 0; i < 1000; ++i) operations.push_back(ValueMap{{"sql", "INSERT"}, {"arguments", ValueList{i, "x"}}});
  ValueMap few{{"operations", operations}, {"noResult", true}, {"id", 7}};
  ValueMap many;
  // With "id" this makes 13 entries, past kIndexed, so the check hands over a map without located
  // entries.
  for (int i = 0; i < 12; ++i) many.Set("k" + std::to_string(i), i);
  many.Set("id", 8);
  // The empty map must still yield a map, while the list and the null must yield none.
  for (const Value& arguments : {Value(few), Value(many), Value(ValueMap{}), Value(ValueList{1}), Value()}) {
    const Bytes message = EncodeMethodCall(MethodCall{"batch", arguments});
    auto call = ReadMethodCallView(message);
    ASSERT_TRUE(call.ok());
    ExpectLocatedMapAgrees(*call);
  }
  const Bytes batch = EncodeMethodCall(MethodCall{"batch", few});
  auto call = ReadMethodCallView(batch);
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->map->Find("id")->AsInt32(), 7);
  EXPECT_EQ(call->map->Find("operations")->AsList().size(), 1000u);
}

}  // namespace
}  // namespace rumo
