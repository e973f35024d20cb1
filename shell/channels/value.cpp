/*
 * Looks up and edits the ordered entries of a map, reads arguments out of it, and renders values
 * as text. The optional readers go through OptionalArg, which settles absence and null, and then
 * apply a strict accessor, so a value of another kind surfaces as a thrown WrongKind. StringArg
 * and BoolArg build on those readers and put a fallback in place of an absent key. DebugString
 * walks a value recursively, appending to one string.
 */
#include "shell/channels/value.h"

#include <execinfo.h>

#include <cmath>
#include <cstdio>

namespace rumo {

ValueMap::ValueMap(std::initializer_list<Entry> entries) : entries_(entries) {}

// Scans from the front, so when Append has stored a key twice the earlier entry wins. The pointer
// refers into entries_ and may dangle once an entry is added.
const Value* ValueMap::Find(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    // Keys of other kinds are passed over: an int32 key 7 does not match "7".
    if (const auto* s = std::get_if<std::string>(&k.storage()); s && *s == key) return &v;
  }
  return nullptr;
}

// Equality includes the kind, so int32 1 and int64 1 are separate keys. A replaced entry keeps its
// place in the order.
void ValueMap::Set(Value key, Value value) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

// Entries are compared in sequence, so the same pairs in another order are unequal.
bool ValueMap::operator==(const ValueMap& other) const { return entries_ == other.entries_; }

std::string_view KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kNull: return "null";
    case ValueKind::kBool: return "bool";
    case ValueKind::kInt32: return "int32";
    case ValueKind::kInt64: return "int64";
    case ValueKind::kBigInteger: return "big integer";
    case ValueKind::kDouble: return "float64";
    case ValueKind::kString: return "string";
    case ValueKind::kBytes: return "byte list";
    case ValueKind::kInt32List: return "int32 list";
    case ValueKind::kInt64List: return "int64 list";
    case ValueKind::kFloat64List: return "float64 list";
    case ValueKind::kList: return "list";
    case ValueKind::kMap: return "map";
    case ValueKind::kFloat32List: return "float32 list";
  }
  return "unknown";
}

// backtrace writes into existing storage, so 32 slots are made first and then cut to the number of
// frames captured.
WrongKind::WrongKind(std::string text) : text_(std::move(text)), frames_(32) {
  frames_.resize(static_cast<size_t>(::backtrace(frames_.data(), static_cast<int>(frames_.size()))));
}

WrongKind::WrongKind(ValueKind expected, ValueKind actual)
    : WrongKind("value is " + std::string(KindName(actual)) + ", not " + std::string(KindName(expected))) {}

WrongKind WrongKind::MissingKey(std::string_view key) {
  return WrongKind("argument \"" + std::string(key) + "\" is missing");
}

// Only absence throws here; a null value is returned like any other.
const Value& RequiredArg(const ValueMap& args, std::string_view key) {
  const Value* v = args.Find(key);
  if (!v) throw WrongKind::MissingKey(key);
  return *v;
}

// Anything but an int32 goes to the int64 accessor, so a float64 fails with "value is float64, not
// int64".
int64_t Value::AsInteger() const {
  if (const auto* p = std::get_if<int32_t>(&v_)) return *p;
  return Get<int64_t>(ValueKind::kInt64);
}

// Under kWrongKind a null value is returned as found, and the typed reader's accessor then throws
// on it.
const Value* OptionalArg(const ValueMap& args, std::string_view key, NullMeans null) {
  const Value* v = args.Find(key);
  if (v && null == NullMeans::kAbsent && v->is_null()) return nullptr;
  return v;
}

std::optional<std::string> OptionalString(const ValueMap& args, std::string_view key, NullMeans null) {
  const Value* v = OptionalArg(args, key, null);
  if (!v) return std::nullopt;
  return v->AsString();
}

std::optional<bool> OptionalBool(const ValueMap& args, std::string_view key, NullMeans null) {
  const Value* v = OptionalArg(args, key, null);
  if (!v) return std::nullopt;
  return v->AsBool();
}

std::optional<int64_t> OptionalInteger(const ValueMap& args, std::string_view key, NullMeans null) {
  const Value* v = OptionalArg(args, key, null);
  if (!v) return std::nullopt;
  return v->AsInteger();
}

// The result points into `args` and must not outlive it.
const ValueList* OptionalList(const ValueMap& args, std::string_view key, NullMeans null) {
  const Value* v = OptionalArg(args, key, null);
  return v ? &v->AsList() : nullptr;
}

std::string StringArg(const ValueMap& args, std::string_view key, std::string_view fallback) {
  std::optional<std::string> s = OptionalString(args, key, NullMeans::kWrongKind);
  return s ? std::move(*s) : std::string(fallback);
}

bool BoolArg(const ValueMap& args, std::string_view key, bool fallback) {
  return OptionalBool(args, key, NullMeans::kWrongKind).value_or(fallback);
}

namespace {

template <class T>
void AppendNumbers(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    if constexpr (std::is_floating_point_v<T>) {
      char buf[32];
      // %g keeps six significant digits: 1234567.0 becomes 1.23457e+06.
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(items[i]));
      out += buf;
    } else {
      // A uint8_t is promoted to int here, so byte 65 prints as 65, not as a letter.
      out += std::to_string(items[i]);
    }
  }
  out += ']';
}

// Strings get no quotes and integers no width, so the string "7", int32 7 and int64 7 all look
// alike.
void Append(std::string& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "<nil>";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, BigInteger>) {
          out += v.text;
        } else if constexpr (std::is_same_v<T, double>) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%g", v);
          out += buf;
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += v;
        } else if constexpr (std::is_same_v<T, ValueList>) {
          out += '[';
          for (size_t i = 0; i < v.size(); ++i) {
            if (i) out += ' ';
            Append(out, v[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          out += "map[";
          bool first = true;
          for (const auto& [k, item] : v) {
            if (!first) out += ' ';
            first = false;
            Append(out, k);
            out += ':';
            Append(out, item);
          }
          out += ']';
        } else {
          // The byte and number lists end up here.
          AppendNumbers(out, v);
        }
      },
      value.storage());
}

}  // namespace

std::string DebugString(const Value& value) {
  std::string out;
  Append(out, value);
  return out;
}

}  // namespace rumo
