// Channel values read in place from an encoded message, without a Value
// tree: for handlers whose arguments are large (a batch of ten thousand
// statements), where one heap allocation per value would cost more than
// the work itself.
//
// A view is only made over a message that has been checked whole
// (ReadMethodCallView, CheckValue): it trusts the layout and does not
// report malformed bytes. It refers into the message, which must outlive
// it. Its accessors behave as Value's: a value of another kind throws
// WrongKind with the same text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "shell/base/status.h"
#include "shell/channels/codec_writer.h"
#include "shell/channels/standard_codec.h"
#include "shell/channels/value.h"

namespace rumo {

class ListView;
class MapView;

namespace codec {

// A number as it lies in a checked message (the wire is little-endian, as
// the host).
template <class T>
T Load(ByteView message, size_t position) {
  T v;
  std::memcpy(&v, message.data() + position, sizeof(T));
  return v;
}

// A size field of a checked message, and where what it counts begins.
struct SizeField {
  size_t n;
  size_t next;
};
inline SizeField ReadSize(ByteView message, size_t position) {
  uint8_t b = message[position];
  if (b < 254) return {b, position + 1};
  if (b == 254) return {Load<uint16_t>(message, position + 1), position + 3};
  return {Load<uint32_t>(message, position + 1), position + 5};
}

}  // namespace codec

class ValueView {
 public:
  // The value that begins at `position` in `message`.
  ValueView(ByteView message, size_t position) : message_(message), position_(position) {}

  ValueKind kind() const {
    static constexpr ValueKind kKinds[] = {
        ValueKind::kNull,       ValueKind::kBool,      ValueKind::kBool,        ValueKind::kInt32,
        ValueKind::kInt64,      ValueKind::kBigInteger, ValueKind::kDouble,     ValueKind::kString,
        ValueKind::kBytes,      ValueKind::kInt32List, ValueKind::kInt64List,   ValueKind::kFloat64List,
        ValueKind::kList,       ValueKind::kMap,        ValueKind::kFloat32List};
    uint8_t t = type();
    return t < std::size(kKinds) ? kKinds[t] : ValueKind::kNull;
  }
  bool is(ValueKind k) const { return kind() == k; }
  bool is_null() const { return kind() == ValueKind::kNull; }

  // The scalar accessors are here, where a handler reading ten thousand
  // rows gets them inlined; a wrong kind leaves through Wrong().
  bool AsBool() const {
    if (type() == codec::kTrue) return true;
    if (type() != codec::kFalse) Wrong(ValueKind::kBool);
    return false;
  }
  int32_t AsInt32() const {
    if (type() != codec::kInt32) Wrong(ValueKind::kInt32);
    return Load<int32_t>(position_ + 1);
  }
  int64_t AsInt64() const {
    if (type() != codec::kInt64) Wrong(ValueKind::kInt64);
    return Load<int64_t>(position_ + 1);
  }
  // A 32-bit or a 64-bit integer, widened.
  int64_t AsInteger() const {
    if (type() == codec::kInt32) return Load<int32_t>(position_ + 1);
    return AsInt64();
  }
  double AsDouble() const {
    if (type() != codec::kFloat64) Wrong(ValueKind::kDouble);
    size_t after = position_ + 1;
    return Load<double>(after + codec::Padding(after, 8));
  }
  std::string_view AsString() const {
    if (type() != codec::kString) Wrong(ValueKind::kString);
    auto [n, first] = SizeAt(position_ + 1);
    return std::string_view(reinterpret_cast<const char*>(message_.data() + first), n);
  }
  ByteView AsBytes() const {
    if (type() != codec::kUint8List) Wrong(ValueKind::kBytes);
    auto [n, first] = SizeAt(position_ + 1);
    return message_.subspan(first, n);
  }
  ListView AsList() const;
  MapView AsMap() const;

  // The whole value as a tree (for diagnostics and for code that wants one).
  Value ToValue() const;

  // Where the value begins in the message, and the position just after it.
  size_t position() const { return position_; }
  size_t end() const {
    // The common kinds here, where a caller stepping through a list gets
    // them inlined; the rest (and containers) below.
    switch (type()) {
      case 0:  // null
      case 1:  // true
      case 2: return position_ + 1;  // false
      case 3: return position_ + 5;  // int32
      case 4: return position_ + 9;  // int64
      case 6: {                      // double, aligned to 8 from the message's start
        size_t after = position_ + 1;
        return after + (8 - after % 8) % 8 + 8;
      }
      case 7:                        // string
      case 8: {                      // byte list
        uint8_t b = message_[position_ + 1];
        if (b < 254) return position_ + 2 + b;
        return EndOfOther();
      }
      default: return EndOfOther();
    }
  }
  ByteView message() const { return message_; }

 private:
  uint8_t type() const { return message_[position_]; }
  template <class T>
  T Load(size_t at) const {
    return codec::Load<T>(message_, at);
  }
  codec::SizeField SizeAt(size_t at) const { return codec::ReadSize(message_, at); }
  size_t EndOfOther() const;
  [[noreturn]] void Wrong(ValueKind expected) const;

  ByteView message_;
  size_t position_;
};

// The elements of an encoded list, in order.
class ListView {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ValueView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ValueView;

    Iterator() = default;
    Iterator(ByteView message, size_t position, size_t index) : message_(message), position_(position), index_(index) {}
    ValueView operator*() const { return ValueView(message_, position_); }
    Iterator& operator++() {
      position_ = ValueView(message_, position_).end();
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    ByteView message_;
    size_t position_ = 0;
    size_t index_ = 0;
  };

  // An empty list.
  ListView() = default;
  ListView(ByteView message, size_t first, size_t size) : message_(message), first_(first), size_(size) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Where the first element begins: a caller that walks each element
  // anyway can step from one to the next itself.
  size_t first() const { return first_; }
  ByteView message() const { return message_; }
  Iterator begin() const { return Iterator(message_, first_, 0); }
  Iterator end() const { return Iterator(message_, 0, size_); }

  // The elements as a tree.
  Value ToValue() const;

 private:
  ByteView message_;
  size_t first_ = 0;
  size_t size_ = 0;
};

// The entries of an encoded map, in order.
class MapView {
 public:
  // Where one entry's key and value begin.
  struct Entry {
    size_t key;
    size_t value;
  };
  // Maps of up to this many entries are indexed on their first lookup.
  static constexpr size_t kIndexed = 8;

  MapView(ByteView message, size_t first, size_t size) : message_(message), first_(first), size_(size) {}
  // A map whose entries were located already (by the message's check):
  // `entries` holds all of them, at most kIndexed.
  MapView(ByteView message, size_t first, std::span<const Entry> entries);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Where the first entry's key begins.
  size_t first() const { return first_; }

  // The value under the first string key equal to `key`, as ValueMap::Find.
  // The first call on a small map notes where its entries begin, so that
  // later calls need not step over a large value (a batch's operations)
  // again.
  std::optional<ValueView> Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key).has_value(); }

  // Calls `visit(key, value)` for each entry, in order, and returns the
  // position just after the map.
  template <class Visit>
  size_t ForEach(Visit&& visit) const {
    size_t at = first_;
    for (size_t i = 0; i < size_; ++i) {
      ValueView key(message_, at);
      ValueView value(message_, key.end());
      at = value.end();
      visit(key, value);
    }
    return at;
  }

 private:
  void BuildIndex() const;

  ByteView message_;
  size_t first_;
  size_t size_;
  // Filled on the first lookup (or by the message's check) for a small
  // map: making a view writes nothing more, which a batch's ten thousand
  // operations notice.
  mutable bool indexed_ = false;
  mutable std::optional<std::array<Entry, kIndexed>> index_;
};

// Optional arguments as for ValueMap (value.h): nothing when the key is
// absent (or null, when null means absent); a value of another kind throws
// WrongKind.
std::optional<ValueView> OptionalArg(const MapView& args, std::string_view key, NullMeans null);
std::optional<std::string_view> OptionalString(const MapView& args, std::string_view key, NullMeans null);
std::optional<bool> OptionalBool(const MapView& args, std::string_view key, NullMeans null);
// A 32-bit or a 64-bit integer, widened.
std::optional<int64_t> OptionalInteger(const MapView& args, std::string_view key, NullMeans null);

// Argument helpers as for ValueMap (value.h): each throws WrongKind when the
// key is present with a value of another kind (null included).
std::string_view StringArg(const MapView& args, std::string_view key, std::string_view fallback = "");
bool BoolArg(const MapView& args, std::string_view key, bool fallback = false);

// Checks the value that begins at `position` exactly as DecodeValue's reader
// does (same failures, same texts) and moves `position` past it.
Status CheckValue(ByteView message, size_t& position);

// A method call checked whole as DecodeMethodCall checks it, with its
// argument left encoded.
struct MethodCallView {
  std::string_view method;
  ValueView arguments;
  // The arguments when they are a map; its entries are located already
  // when there are at most MapView::kIndexed of them, so that finding a key
  // steps over no value (a batch's ten thousand operations, say).
  std::optional<MapView> map;
};
Result<MethodCallView> ReadMethodCallView(ByteView message);

// The method name of a message, when it begins with a string; nothing else
// is checked.
std::optional<std::string_view> PeekMethodName(ByteView message);

}  // namespace rumo
