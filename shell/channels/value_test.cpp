// Value's construction rules and the optional-argument readers, for trees
// and for views read in place.
#include "shell/channels/value.h"

#include <gtest/gtest.h>

#include "shell/channels/value_view.h"

namespace rumo {
namespace {

// A pointer never becomes a value (it would be a bool); text and null do.
static_assert(!std::is_constructible_v<Value, const ValueMap*>);
// This is the type Find returns, so passing its result on without dereferencing it fails to
// compile.
static_assert(!std::is_constructible_v<Value, const Value*>);
static_assert(!std::is_constructible_v<Value, Value*>);
// The deleted template is a better match than the conversion to bool, so overload resolution picks
// it and construction is refused.
static_assert(!std::is_constructible_v<Value, int*>);
static_assert(!std::is_constructible_v<Value, const void*>);
// The pair's constructor is constrained by its members, so the ban also reaches entries written in
// a braced map.
static_assert(!std::is_constructible_v<ValueMap::Entry, const char*, const Value*>);
static_assert(std::is_constructible_v<Value, const char*>);
// For character pointers the deleted template fits equally well, and the plain const char*
// constructor wins because it is not a template.
static_assert(std::is_constructible_v<Value, char*>);
static_assert(std::is_constructible_v<Value, const char (&)[8]>);
static_assert(std::is_constructible_v<Value, std::nullptr_t>);

TEST(Value, TextAndNullStillConvert) {
  char buffer[] = "buffer";
  EXPECT_EQ(Value("literal"), Value(std::string("literal")));
  // The cast passes a non-const pointer, the case asserted for char* above, and the text is copied
  // up to its terminator.
  EXPECT_EQ(Value(static_cast<char*>(buffer)), Value(std::string("buffer")));
  EXPECT_TRUE(Value(nullptr).is_null());
  ValueMap map{{"k", "v"}, {"n", nullptr}};
  EXPECT_EQ(map.Find("k")->AsString(), "v");
  // A null entry is still present: Find gives a pointer to a null value, not nullptr.
  EXPECT_TRUE(map.Find("n")->is_null());
}

// What a reader gave, as text: "none", the value, or the WrongKind fault.
template <class Read>
std::string Outcome(Read read) {
  // The read has to run inside this try, which is why callers pass a lambda and not a finished
  // result.
  try {
    return read();
  } catch (const WrongKind& fault) {
    return std::string("WrongKind: ") + fault.what();
  }
}

template <class T>
std::string Shown(const std::optional<T>& v) {
  if (!v) return "none";
  // A view is first decoded into a tree, so both forms are rendered by the same DebugString and
  // can share one expected text.
  if constexpr (std::is_same_v<T, ValueView>) {
    return DebugString(v->ToValue());
  } else {
    return DebugString(Value(*v));
  }
}

std::string Shown(const Value* v) { return v ? DebugString(*v) : "none"; }
std::string Shown(const ValueList* v) { return v ? DebugString(Value(*v)) : "none"; }

// Picks the reader by its name in the case table. An unknown name fails the test at once, so a
// misspelt row cannot go unnoticed.
std::string ReadTree(std::string_view reader, const ValueMap& map, std::string_view key, NullMeans null) {
  if (reader == "string") return Shown(OptionalString(map, key, null));
  if (reader == "bool") return Shown(OptionalBool(map, key, null));
  if (reader == "integer") return Shown(OptionalInteger(map, key, null));
  if (reader == "list") return Shown(OptionalList(map, key, null));
  if (reader == "any") return Shown(OptionalArg(map, key, null));
  ADD_FAILURE() << "no reader " << reader;
  return "";
}

// Runs the overloads that take a MapView. An empty result means that the named reader has no view
// form, while an absent key gives the text "none"; a WrongKind passes through to the caller.
std::optional<std::string> ReadView(std::string_view reader, const MapView& map, std::string_view key,
                                    NullMeans null) {
  if (reader == "string") return Shown(OptionalString(map, key, null));
  if (reader == "bool") return Shown(OptionalBool(map, key, null));
  if (reader == "integer") return Shown(OptionalInteger(map, key, null));
  if (reader == "any") return Shown(OptionalArg(map, key, null));
  return std::nullopt;  // no view form
}

// One read and its expected text under each meaning of null. The two texts differ only where the
// key holds null.
struct ReaderCase {
  const char* reader;
  const char* key;
  const char* null_absent;      // with NullMeans::kAbsent
  const char* null_wrong_kind;  // with NullMeans::kWrongKind
};

// The keys refer to the map built in the test below; "missing" is deliberately not in it, and "n"
// holds null. Integer faults name int64 even though int32 is accepted, because AsInteger tries
// int32 first and reports from the int64 accessor. The "any" reader has no accessor to fail, so
// its null shows as <nil>.
constexpr ReaderCase kReaderCases[] = {
    {"string", "s", "text", "text"},
    {"string", "missing", "none", "none"},
    {"string", "n", "none", "WrongKind: value is null, not string"},
    {"string", "d", "WrongKind: value is float64, not string", "WrongKind: value is float64, not string"},
    {"bool", "b", "true", "true"},
    {"bool", "missing", "none", "none"},
    {"bool", "n", "none", "WrongKind: value is null, not bool"},
    {"bool", "s", "WrongKind: value is string, not bool", "WrongKind: value is string, not bool"},
    {"integer", "i32", "7", "7"},
    {"integer", "i64", "1099511627776", "1099511627776"},
    {"integer", "missing", "none", "none"},
    {"integer", "n", "none", "WrongKind: value is null, not int64"},
    {"integer", "d", "WrongKind: value is float64, not int64", "WrongKind: value is float64, not int64"},
    {"list", "l", "[a]", "[a]"},
    {"list", "missing", "none", "none"},
    {"list", "n", "none", "WrongKind: value is null, not list"},
    {"list", "s", "WrongKind: value is string, not list", "WrongKind: value is string, not list"},
    {"any", "d", "2.5", "2.5"},
    {"any", "missing", "none", "none"},
    {"any", "n", "none", "<nil>"},
};

TEST(OptionalReaders, NullIsAbsentOrTheWrongKindAsTheCallerSays) {
  // The i64 entry is 1 << 40, or 1099511627776, which does not fit in 32 bits.
  const ValueMap map{{"s", "text"},         {"b", true}, {"i32", int32_t{7}}, {"i64", int64_t{1} << 40},
                     {"l", ValueList{"a"}}, {"n", Value()}, {"d", 2.5}};
  // The encoded bytes are kept in a named variable because the view reads from them throughout the
  // loop.
  const Bytes encoded = EncodeValue(Value(map));
  const MapView view = ValueView(encoded, 0).AsMap();
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.key);
    // Each row runs twice, once per meaning of null, against the tree and then against the view.
    for (auto [null, expected] : {std::pair{NullMeans::kAbsent, c.null_absent},
                                  std::pair{NullMeans::kWrongKind, c.null_wrong_kind}}) {
      SCOPED_TRACE(null == NullMeans::kAbsent ? "null means absent" : "null means the wrong kind");
      EXPECT_EQ(Outcome([&] { return ReadTree(c.reader, map, c.key, null); }), expected);
      // Outcome needs a reader that returns a string, and ReadView returns an optional one, so the
      // fault is caught here by hand.
      std::optional<std::string> in_place;
      std::string fault;
      try {
        in_place = ReadView(c.reader, view, c.key, null);
      } catch (const WrongKind& wrong) {
        fault = std::string("WrongKind: ") + wrong.what();
      }
      // The prefix makes a caught fault non-empty, so it can be told from a value. With neither a
      // fault nor a value the reader has no view form, as with "list", and there is nothing to
      // compare.
      if (!fault.empty()) {
        EXPECT_EQ(fault, expected);
      } else if (in_place) {
        EXPECT_EQ(*in_place, expected);
      }
    }
  }
}

TEST(OptionalReaders, ArgHelpersCountNullAsTheWrongKind) {
  const ValueMap map{{"s", "text"}, {"n", Value()}};
  EXPECT_EQ(StringArg(map, "s", "fallback"), "text");
  EXPECT_EQ(StringArg(map, "missing", "fallback"), "fallback");
  // The key is present, so the fallback does not apply and the null reaches the strict accessor.
  EXPECT_THROW(StringArg(map, "n"), WrongKind);
  // Passing true, the opposite of the default, shows that the caller's fallback is the one
  // returned.
  EXPECT_TRUE(BoolArg(map, "missing", true));
  EXPECT_THROW(BoolArg(map, "n"), WrongKind);
}

}  // namespace
}  // namespace rumo
