// The one type that carries every channel value: what the standard codec
// reads and writes, and the only kinds a handler receives or returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace rumo {

class Value;

// An integer too large for 64 bits, carried as the text the Flutter side sent.
struct BigInteger {
  std::string text;
  bool operator==(const BigInteger&) const = default;
};

using ValueList = std::vector<Value>;

// A map from values to values. Keys need not be strings; insertion order is
// the order on the wire.
class ValueMap {
 public:
  using Entry = std::pair<Value, Value>;

  ValueMap() = default;
  ValueMap(std::initializer_list<Entry> entries);

  // The value under a string key, or nullptr.
  const Value* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  // Replaces the value under an equal key, or appends a new entry.
  void Set(Value key, Value value);
  // Appends without looking for an equal key (decoding keeps every entry).
  void Append(Value key, Value value);

  size_t size() const;
  bool empty() const;
  void reserve(size_t n);
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  bool operator==(const ValueMap& other) const;

 private:
  std::vector<Entry> entries_;
};

enum class ValueKind {
  kNull,
  kBool,
  kInt32,
  kInt64,
  kBigInteger,
  kDouble,
  kString,
  kBytes,
  kInt32List,
  kInt64List,
  kFloat64List,
  kList,
  kMap,
  kFloat32List,
};

// The name of a kind, as used in fault texts ("string", "map", ...).
std::string_view KindName(ValueKind kind);

// Thrown by the accessors below when a value is of another kind than the
// caller expects. The dispatcher catches it and answers with an error reply.
class WrongKind : public std::exception {
 public:
  WrongKind(ValueKind expected, ValueKind actual);
  // A required map key that is absent.
  static WrongKind MissingKey(std::string_view key);
  const char* what() const noexcept override { return text_.c_str(); }
  // Where it was thrown, for the diagnostic stack trace.
  const std::vector<void*>& frames() const { return frames_; }

 private:
  explicit WrongKind(std::string text);
  std::string text_;
  std::vector<void*> frames_;
};

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int32_t, int64_t, BigInteger, double,
                               std::string, std::vector<uint8_t>, std::vector<int32_t>,
                               std::vector<int64_t>, std::vector<double>, ValueList, ValueMap,
                               std::vector<float>>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(v) {}
  Value(int32_t v) : v_(v) {}
  Value(int64_t v) : v_(v) {}
  Value(BigInteger v) : v_(std::move(v)) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  // Any other pointer would otherwise become a bool: `Value(map.Find("k"))`
  // is a mistake, not a value.
  template <class T>
  Value(const T*) = delete;
  Value(std::vector<uint8_t> v) : v_(std::move(v)) {}
  Value(std::vector<int32_t> v) : v_(std::move(v)) {}
  Value(std::vector<int64_t> v) : v_(std::move(v)) {}
  Value(std::vector<double> v) : v_(std::move(v)) {}
  Value(std::vector<float> v) : v_(std::move(v)) {}
  Value(ValueList v) : v_(std::move(v)) {}
  Value(ValueMap v) : v_(std::move(v)) {}

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool is_null() const { return kind() == ValueKind::kNull; }
  bool is(ValueKind k) const { return kind() == k; }

  // Strict accessors: each throws WrongKind for any other kind.
  bool AsBool() const { return Get<bool>(ValueKind::kBool); }
  int32_t AsInt32() const { return Get<int32_t>(ValueKind::kInt32); }
  int64_t AsInt64() const { return Get<int64_t>(ValueKind::kInt64); }
  double AsDouble() const { return Get<double>(ValueKind::kDouble); }
  const std::string& AsString() const { return Get<std::string>(ValueKind::kString); }
  const BigInteger& AsBigInteger() const { return Get<BigInteger>(ValueKind::kBigInteger); }
  const std::vector<uint8_t>& AsBytes() const { return Get<std::vector<uint8_t>>(ValueKind::kBytes); }
  const std::vector<int32_t>& AsInt32List() const { return Get<std::vector<int32_t>>(ValueKind::kInt32List); }
  const std::vector<int64_t>& AsInt64List() const { return Get<std::vector<int64_t>>(ValueKind::kInt64List); }
  const std::vector<double>& AsFloat64List() const { return Get<std::vector<double>>(ValueKind::kFloat64List); }
  const std::vector<float>& AsFloat32List() const { return Get<std::vector<float>>(ValueKind::kFloat32List); }
  const ValueList& AsList() const { return Get<ValueList>(ValueKind::kList); }
  const ValueMap& AsMap() const { return Get<ValueMap>(ValueKind::kMap); }
  // A 32-bit or a 64-bit integer, widened.
  int64_t AsInteger() const;

  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }

  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  template <class T>
  const T& Get(ValueKind k) const {
    if (const T* p = std::get_if<T>(&v_)) return *p;
    throw WrongKind(k, kind());
  }

  Storage v_;
};

// Each kind is the index of its slot in the variant (kind() relies on it).
namespace value_slots {
template <ValueKind K, class T>
constexpr bool kHolds = std::is_same_v<std::variant_alternative_t<static_cast<size_t>(K), Value::Storage>, T>;
static_assert(std::variant_size_v<Value::Storage> == static_cast<size_t>(ValueKind::kFloat32List) + 1);
static_assert(kHolds<ValueKind::kNull, std::monostate>);
static_assert(kHolds<ValueKind::kBool, bool>);
static_assert(kHolds<ValueKind::kInt32, int32_t>);
static_assert(kHolds<ValueKind::kInt64, int64_t>);
static_assert(kHolds<ValueKind::kBigInteger, BigInteger>);
static_assert(kHolds<ValueKind::kDouble, double>);
static_assert(kHolds<ValueKind::kString, std::string>);
static_assert(kHolds<ValueKind::kBytes, std::vector<uint8_t>>);
static_assert(kHolds<ValueKind::kInt32List, std::vector<int32_t>>);
static_assert(kHolds<ValueKind::kInt64List, std::vector<int64_t>>);
static_assert(kHolds<ValueKind::kFloat64List, std::vector<double>>);
static_assert(kHolds<ValueKind::kList, ValueList>);
static_assert(kHolds<ValueKind::kMap, ValueMap>);
static_assert(kHolds<ValueKind::kFloat32List, std::vector<float>>);
}  // namespace value_slots

// ValueMap's members that need Value complete.
inline void ValueMap::Append(Value key, Value value) { entries_.emplace_back(std::move(key), std::move(value)); }
inline size_t ValueMap::size() const { return entries_.size(); }
inline bool ValueMap::empty() const { return entries_.empty(); }
inline void ValueMap::reserve(size_t n) { entries_.reserve(n); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const { return entries_.begin(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const { return entries_.end(); }

// Optional arguments. The Flutter side leaves some unset parameters out and
// sends others as null; each call of these readers says whether a null is
// "not given" or a fault, and no channel decides it by hand.
enum class NullMeans {
  kAbsent,     // a null value reads as if the key were absent
  kWrongKind,  // a null value is a value of another kind, as for any accessor
};

// The value under `key`, or nullptr when it is absent (or null, when null
// means absent). Any kind is returned as it is.
const Value* OptionalArg(const ValueMap& args, std::string_view key, NullMeans null);
// The typed readers: nothing when the key is absent (or null, when null
// means absent); otherwise the value, read with the strict accessor, so a
// value of another kind throws WrongKind with the accessor's text.
std::optional<std::string> OptionalString(const ValueMap& args, std::string_view key, NullMeans null);
std::optional<bool> OptionalBool(const ValueMap& args, std::string_view key, NullMeans null);
// A 32-bit or a 64-bit integer, widened (as Value::AsInteger).
std::optional<int64_t> OptionalInteger(const ValueMap& args, std::string_view key, NullMeans null);
// The list itself, not a copy; nullptr when there is none.
const ValueList* OptionalList(const ValueMap& args, std::string_view key, NullMeans null);

// Argument helpers shared by the channels. Each throws WrongKind when a key is
// present with a value of another kind (null included).

// The string under `key`; `fallback` when the key is absent.
std::string StringArg(const ValueMap& args, std::string_view key, std::string_view fallback = "");
// The value under `key`; throws WrongKind::MissingKey when it is absent.
const Value& RequiredArg(const ValueMap& args, std::string_view key);
// The boolean under `key`; `fallback` when the key is absent.
bool BoolArg(const ValueMap& args, std::string_view key, bool fallback = false);

// A readable form for diagnostics and test failures: [a b], map[k:v], ...
std::string DebugString(const Value& value);

}  // namespace rumo
