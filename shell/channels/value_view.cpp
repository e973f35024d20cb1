#include "shell/channels/value_view.h"

#include <bit>
#include <cstring>

#include "shell/channels/codec_writer.h"

namespace rumo {

namespace {

// Numbers and typed lists are read as they lie in the message; the wire is
// little-endian.
static_assert(std::endian::native == std::endian::little, "the codec copies numbers in host byte order");

// Nesting deeper than this is refused, as the tree decoder refuses it.
constexpr int kMaxDepth = 256;

template <class T>
T Load(ByteView message, size_t position) {
  T v;
  std::memcpy(&v, message.data() + position, sizeof(T));
  return v;
}

// A size in a checked message, and the position after it.
struct Size {
  size_t n;
  size_t next;
};

Size ReadSize(ByteView message, size_t position) {
  uint8_t b = message[position];
  if (b < 254) return {b, position + 1};
  if (b == 254) return {Load<uint16_t>(message, position + 1), position + 3};
  return {Load<uint32_t>(message, position + 1), position + 5};
}

// The empty typed list's padding is optional: zero bytes up to the
// alignment are taken as padding when they are there.
size_t EmptyTypedListEnd(ByteView message, size_t position, size_t alignment) {
  size_t pad = codec::Padding(position, alignment);
  if (!pad || message.size() - position < pad) return position;
  for (size_t i = 0; i < pad; ++i) {
    if (message[position + i] != 0) return position;
  }
  return position + pad;
}

size_t TypedListEnd(ByteView message, size_t position, size_t unit) {
  Size size = ReadSize(message, position);
  if (size.n == 0) return EmptyTypedListEnd(message, size.next, unit);
  return size.next + codec::Padding(size.next, unit) + size.n * unit;
}

template <class T>
std::vector<T> TypedItems(ByteView message, size_t position) {
  Size size = ReadSize(message, position);
  if (size.n == 0) return {};
  size_t first = size.next + codec::Padding(size.next, sizeof(T));
  std::vector<T> items(size.n);
  std::memcpy(items.data(), message.data() + first, size.n * sizeof(T));
  return items;
}

// --- checking -----------------------------------------------------------------

constexpr const char* kTruncated = "message corrupted: unexpected end of data";
constexpr const char* kTooDeep = "message corrupted: nesting too deep";
constexpr const char* kBadType = "invalid message value type";

// Steps over values as DecodeValue's reader does, failing with the same
// texts. A failure is kept as a static text, and scalars are stepped over
// in the loop that meets them: a batch of ten thousand rows is mostly
// scalars, and checking it is a pass over the whole message before its
// handler reads it.
class Checker {
 public:
  Checker(ByteView message, size_t position) : data_(message), pos_(position) {}
  size_t position() const { return pos_; }
  const char* failure() const { return failure_; }

  bool Check(int depth) {
    if (depth > kMaxDepth) return Fail(kTooDeep);
    if (Remaining() < 1) return Fail(kTruncated);
    uint8_t type = data_[pos_++];
    switch (type) {
      case codec::kList:
      case codec::kMap: {
        size_t n;
        if (!ReadCheckedSize(n)) return false;
        if (type == codec::kMap) {
          if (n > Remaining() / 2) return Fail(kTruncated);
          n *= 2;
        } else if (n > Remaining()) {
          return Fail(kTruncated);  // every element takes a byte at least
        }
        for (size_t i = 0; i < n; ++i) {
          // A scalar element is stepped over here, without a call of its
          // own; only the nesting depth would differ, and a scalar adds no
          // level that could pass the limit.
          if (Remaining() >= 1 && depth + 1 <= kMaxDepth && IsScalar(data_[pos_])) {
            uint8_t element = data_[pos_++];
            if (!CheckScalar(element)) return false;
          } else if (!Check(depth + 1)) {
            return false;
          }
        }
        return true;
      }
      default: return CheckScalar(type);
    }
  }

 private:
  static bool IsScalar(uint8_t type) { return type != codec::kList && type != codec::kMap; }

  // Everything but a list or a map, its type byte read already.
  bool CheckScalar(uint8_t type) {
    switch (type) {
      case codec::kNull:
      case codec::kTrue:
      case codec::kFalse: return true;
      case codec::kInt32: return Skip(4);
      case codec::kInt64: return Skip(8);
      case codec::kLargeInt:
      case codec::kString:
      case codec::kUint8List: {
        size_t n;
        if (!ReadCheckedSize(n)) return false;
        return Skip(n);
      }
      case codec::kFloat64: {
        size_t pad = codec::Padding(pos_, 8);
        if (Remaining() < pad) return Fail(kTruncated);
        pos_ += pad;
        return Skip(8);
      }
      case codec::kInt32List:
      case codec::kFloat32List: return CheckTyped(4);
      case codec::kInt64List:
      case codec::kFloat64List: return CheckTyped(8);
      default: return Fail(kBadType);
    }
  }

  size_t Remaining() const { return data_.size() - pos_; }

  bool Fail(const char* failure) {
    failure_ = failure;
    return false;
  }

  bool Skip(size_t n) {
    if (Remaining() < n) return Fail(kTruncated);
    pos_ += n;
    return true;
  }

  bool ReadCheckedSize(size_t& n) {
    if (Remaining() < 1) return Fail(kTruncated);
    uint8_t b = data_[pos_];
    if (b < 254) {
      n = b;
      ++pos_;
      return true;
    }
    size_t length = b == 254 ? 3 : 5;
    if (Remaining() < length) return Fail(kTruncated);
    Size size = ReadSize(data_, pos_);
    pos_ = size.next;
    n = size.n;
    return true;
  }

  bool CheckTyped(size_t unit) {
    size_t n;
    if (!ReadCheckedSize(n)) return false;
    if (n == 0) {
      pos_ = EmptyTypedListEnd(data_, pos_, unit);
      return true;
    }
    size_t pad = codec::Padding(pos_, unit);
    if (Remaining() < pad) return Fail(kTruncated);
    pos_ += pad;
    if (n > Remaining() / unit) return Fail(kTruncated);
    pos_ += n * unit;
    return true;
  }

  ByteView data_;
  size_t pos_;
  const char* failure_ = nullptr;
};

}  // namespace

// --- ValueView ----------------------------------------------------------------

void ValueView::Wrong(ValueKind expected) const { throw WrongKind(expected, kind()); }

bool ValueView::AsBool() const {
  if (type() == codec::kTrue) return true;
  if (type() == codec::kFalse) return false;
  Wrong(ValueKind::kBool);
}

int32_t ValueView::AsInt32() const {
  if (type() != codec::kInt32) Wrong(ValueKind::kInt32);
  return Load<int32_t>(message_, position_ + 1);
}

int64_t ValueView::AsInt64() const {
  if (type() != codec::kInt64) Wrong(ValueKind::kInt64);
  return Load<int64_t>(message_, position_ + 1);
}

int64_t ValueView::AsInteger() const {
  if (type() == codec::kInt32) return Load<int32_t>(message_, position_ + 1);
  return AsInt64();
}

double ValueView::AsDouble() const {
  if (type() != codec::kFloat64) Wrong(ValueKind::kDouble);
  size_t after = position_ + 1;
  return Load<double>(message_, after + codec::Padding(after, 8));
}

std::string_view ValueView::AsString() const {
  if (type() != codec::kString) Wrong(ValueKind::kString);
  Size size = ReadSize(message_, position_ + 1);
  return std::string_view(reinterpret_cast<const char*>(message_.data() + size.next), size.n);
}

ByteView ValueView::AsBytes() const {
  if (type() != codec::kUint8List) Wrong(ValueKind::kBytes);
  Size size = ReadSize(message_, position_ + 1);
  return message_.subspan(size.next, size.n);
}

ListView ValueView::AsList() const {
  if (type() != codec::kList) Wrong(ValueKind::kList);
  Size size = ReadSize(message_, position_ + 1);
  return ListView(message_, size.next, size.n);
}

MapView ValueView::AsMap() const {
  if (type() != codec::kMap) Wrong(ValueKind::kMap);
  Size size = ReadSize(message_, position_ + 1);
  return MapView(message_, size.next, size.n);
}

size_t ValueView::EndOfOther() const {
  size_t after = position_ + 1;
  switch (type()) {
    case codec::kInt32: return after + 4;
    case codec::kInt64: return after + 8;
    case codec::kFloat64: return after + codec::Padding(after, 8) + 8;
    case codec::kLargeInt:
    case codec::kString:
    case codec::kUint8List: {
      Size size = ReadSize(message_, after);
      return size.next + size.n;
    }
    case codec::kInt32List:
    case codec::kFloat32List: return TypedListEnd(message_, after, 4);
    case codec::kInt64List:
    case codec::kFloat64List: return TypedListEnd(message_, after, 8);
    case codec::kList: {
      Size size = ReadSize(message_, after);
      size_t at = size.next;
      for (size_t i = 0; i < size.n; ++i) at = ValueView(message_, at).end();
      return at;
    }
    case codec::kMap: {
      Size size = ReadSize(message_, after);
      size_t at = size.next;
      for (size_t i = 0; i < 2 * size.n; ++i) at = ValueView(message_, at).end();
      return at;
    }
    default: return after;  // null, true, false
  }
}

Value ValueView::ToValue() const {
  switch (type()) {
    case codec::kNull: return Value();
    case codec::kTrue: return Value(true);
    case codec::kFalse: return Value(false);
    case codec::kInt32: return Value(AsInt32());
    case codec::kInt64: return Value(AsInt64());
    case codec::kLargeInt: {
      Size size = ReadSize(message_, position_ + 1);
      return Value(BigInteger{std::string(reinterpret_cast<const char*>(message_.data() + size.next), size.n)});
    }
    case codec::kFloat64: return Value(AsDouble());
    case codec::kString: return Value(std::string(AsString()));
    case codec::kUint8List: {
      ByteView bytes = AsBytes();
      return Value(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case codec::kInt32List: return Value(TypedItems<int32_t>(message_, position_ + 1));
    case codec::kInt64List: return Value(TypedItems<int64_t>(message_, position_ + 1));
    case codec::kFloat64List: return Value(TypedItems<double>(message_, position_ + 1));
    case codec::kFloat32List: return Value(TypedItems<float>(message_, position_ + 1));
    case codec::kList: return AsList().ToValue();
    case codec::kMap: {
      MapView map = AsMap();
      ValueMap entries;
      entries.reserve(map.size());
      map.ForEach([&](ValueView key, ValueView value) { entries.Append(key.ToValue(), value.ToValue()); });
      return Value(std::move(entries));
    }
    default: return Value();
  }
}

Value ListView::ToValue() const {
  ValueList items;
  items.reserve(size_);
  for (ValueView item : *this) items.push_back(item.ToValue());
  return Value(std::move(items));
}

// --- MapView ------------------------------------------------------------------

void MapView::BuildIndex() const {
  indexed_ = true;
  if (size_ > kIndexed) return;
  size_t at = first_;
  for (size_t i = 0; i < size_; ++i) {
    index_[i].key = at;
    index_[i].value = ValueView(message_, at).end();
    // The last value's end is never needed.
    if (i + 1 < size_) at = ValueView(message_, index_[i].value).end();
  }
}

std::optional<ValueView> MapView::Find(std::string_view key) const {
  if (!indexed_) BuildIndex();
  if (size_ <= kIndexed) {
    for (size_t i = 0; i < size_; ++i) {
      ValueView k(message_, index_[i].key);
      if (k.is(ValueKind::kString) && k.AsString() == key) return ValueView(message_, index_[i].value);
    }
    return std::nullopt;
  }
  size_t at = first_;
  for (size_t i = 0; i < size_; ++i) {
    ValueView k(message_, at);
    ValueView v(message_, k.end());
    if (k.is(ValueKind::kString) && k.AsString() == key) return v;
    at = v.end();
  }
  return std::nullopt;
}

std::optional<ValueView> OptionalArg(const MapView& args, std::string_view key, NullMeans null) {
  auto v = args.Find(key);
  if (v && null == NullMeans::kAbsent && v->is_null()) return std::nullopt;
  return v;
}

std::optional<std::string_view> OptionalString(const MapView& args, std::string_view key, NullMeans null) {
  auto v = OptionalArg(args, key, null);
  if (!v) return std::nullopt;
  return v->AsString();
}

std::optional<bool> OptionalBool(const MapView& args, std::string_view key, NullMeans null) {
  auto v = OptionalArg(args, key, null);
  if (!v) return std::nullopt;
  return v->AsBool();
}

std::optional<int64_t> OptionalInteger(const MapView& args, std::string_view key, NullMeans null) {
  auto v = OptionalArg(args, key, null);
  if (!v) return std::nullopt;
  return v->AsInteger();
}

std::string_view StringArg(const MapView& args, std::string_view key, std::string_view fallback) {
  return OptionalString(args, key, NullMeans::kWrongKind).value_or(fallback);
}

bool BoolArg(const MapView& args, std::string_view key, bool fallback) {
  return OptionalBool(args, key, NullMeans::kWrongKind).value_or(fallback);
}

// --- checking a message ---------------------------------------------------------

Status CheckValue(ByteView message, size_t& position) {
  Checker checker(message, position);
  if (!checker.Check(0)) return Error(checker.failure());
  position = checker.position();
  return Status::Ok();
}

Result<MethodCallView> ReadMethodCallView(ByteView message) {
  size_t position = 0;
  if (Status method = CheckValue(message, position); !method.ok()) return method.error();
  ValueView method(message, 0);
  if (!method.is(ValueKind::kString)) return Error("invalid method call: method name is not a string");
  size_t arguments_at = position;
  if (Status arguments = CheckValue(message, position); !arguments.ok()) return arguments.error();
  if (position != message.size()) return Error("message corrupted: unexpected bytes after the value");
  return MethodCallView{method.AsString(), ValueView(message, arguments_at)};
}

std::optional<std::string_view> PeekMethodName(ByteView message) {
  if (message.empty() || message[0] != codec::kString) return std::nullopt;
  if (message.size() < 2) return std::nullopt;
  uint8_t b = message[1];
  size_t length = b < 254 ? 1 : b == 254 ? 3 : 5;
  if (message.size() < 1 + length) return std::nullopt;
  Size size = ReadSize(message, 1);
  if (message.size() - size.next < size.n) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(message.data() + size.next), size.n);
}

}  // namespace rumo
