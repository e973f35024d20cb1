#include "shell/channels/value_view.h"

#include <algorithm>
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

using codec::Load;
using codec::ReadSize;
using Size = codec::SizeField;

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
// texts. A failure is kept as a static text, positions travel in
// registers (0 stands for a failure: no value ends at 0), and the scalars
// a batch's rows are made of are stepped over in the loop that meets them:
// a batch of ten thousand rows is mostly scalars, and checking it is a
// pass over the whole message before its handler reads it.
class Checker {
 public:
  explicit Checker(ByteView message) : data_(message.data()), size_(message.size()) {}
  const char* failure() const { return failure_; }

  // Where the entries of the value checked at depth 0 are, when it is a
  // map of at most MapView::kIndexed entries (the check steps over each of
  // them anyway); nothing else is noted.
  void NoteTopMapIn(std::array<MapView::Entry, MapView::kIndexed>* entries) { top_entries_ = entries; }
  bool noted_top_map() const { return noted_top_map_; }

  // The position just after the value that begins at `pos`, or 0.
  size_t Check(size_t pos, int depth) {
    const uint8_t* const d = data_;
    const size_t size = size_;
    if (depth > kMaxDepth) return Fail(kTooDeep);
    if (size - pos < 1) return Fail(kTruncated);
    const uint8_t type = d[pos++];
    if (type != codec::kList && type != codec::kMap) return CheckScalar(type, pos);
    size_t n;
    pos = ReadCheckedSize(pos, n);
    if (!pos) return 0;
    if (type == codec::kMap) {
      if (n > (size - pos) / 2) return Fail(kTruncated);
      n *= 2;
    } else if (n > size - pos) {
      return Fail(kTruncated);  // every element takes a byte at least
    }
    MapView::Entry* noted = nullptr;
    if (depth == 0 && type == codec::kMap && top_entries_ && n <= 2 * MapView::kIndexed) {
      noted = top_entries_->data();
      noted_top_map_ = true;
    }
    for (size_t i = 0; i < n; ++i) {
      if (noted) (i % 2 ? noted[i / 2].value : noted[i / 2].key) = pos;
      // A scalar element is stepped over here, without a call of its own;
      // only the nesting depth would differ, and a scalar adds no level
      // that could pass the limit.
      if (pos < size && depth < kMaxDepth && IsScalar(d[pos])) {
        pos = StepOverScalar(pos);
      } else {
        pos = Check(pos, depth + 1);
      }
      if (!pos) return 0;
    }
    return pos;
  }

 private:
  static bool IsScalar(uint8_t type) { return type != codec::kList && type != codec::kMap; }

  // The scalar that begins at `pos`: short texts and byte lists, numbers,
  // booleans and null here, the rest (and every failure) in CheckScalar.
  size_t StepOverScalar(size_t pos) {
    const uint8_t type = data_[pos];
    const size_t remaining = size_ - pos - 1;
    switch (type) {
      case codec::kNull:
      case codec::kTrue:
      case codec::kFalse: return pos + 1;
      case codec::kInt32:
        if (remaining >= 4) return pos + 5;
        break;
      case codec::kInt64:
        if (remaining >= 8) return pos + 9;
        break;
      case codec::kFloat64: {
        const size_t after = pos + 1;
        const size_t pad = codec::Padding(after, 8);
        if (remaining >= pad + 8) return after + pad + 8;
        break;
      }
      case codec::kString:
      case codec::kUint8List: {
        if (remaining < 1) break;
        const size_t n = data_[pos + 1];
        if (n < 254 && remaining - 1 >= n) return pos + 2 + n;
        break;
      }
      default: break;
    }
    return CheckScalar(type, pos + 1);
  }

  // Everything but a list or a map; `pos` is just after its type byte.
  size_t CheckScalar(uint8_t type, size_t pos) {
    switch (type) {
      case codec::kNull:
      case codec::kTrue:
      case codec::kFalse: return pos;
      case codec::kInt32: return Skip(pos, 4);
      case codec::kInt64: return Skip(pos, 8);
      case codec::kLargeInt:
      case codec::kString:
      case codec::kUint8List: {
        size_t n;
        pos = ReadCheckedSize(pos, n);
        if (!pos) return 0;
        return Skip(pos, n);
      }
      case codec::kFloat64: {
        size_t pad = codec::Padding(pos, 8);
        if (size_ - pos < pad) return Fail(kTruncated);
        return Skip(pos + pad, 8);
      }
      case codec::kInt32List:
      case codec::kFloat32List: return CheckTyped(pos, 4);
      case codec::kInt64List:
      case codec::kFloat64List: return CheckTyped(pos, 8);
      default: return Fail(kBadType);
    }
  }

  size_t Fail(const char* failure) {
    failure_ = failure;
    return 0;
  }

  size_t Skip(size_t pos, size_t n) {
    if (size_ - pos < n) return Fail(kTruncated);
    return pos + n;
  }

  // The position after the size at `pos`, its value in `n`; or 0.
  size_t ReadCheckedSize(size_t pos, size_t& n) {
    if (size_ - pos < 1) return Fail(kTruncated);
    const uint8_t b = data_[pos];
    if (b < 254) {
      n = b;
      return pos + 1;
    }
    const size_t length = b == 254 ? 3 : 5;
    if (size_ - pos < length) return Fail(kTruncated);
    Size size = ReadSize(ByteView(data_, size_), pos);
    n = size.n;
    return size.next;
  }

  size_t CheckTyped(size_t pos, size_t unit) {
    size_t n;
    pos = ReadCheckedSize(pos, n);
    if (!pos) return 0;
    if (n == 0) return EmptyTypedListEnd(ByteView(data_, size_), pos, unit);
    size_t pad = codec::Padding(pos, unit);
    if (size_ - pos < pad) return Fail(kTruncated);
    pos += pad;
    if (n > (size_ - pos) / unit) return Fail(kTruncated);
    return pos + n * unit;
  }

  const uint8_t* data_;
  size_t size_;
  const char* failure_ = nullptr;
  std::array<MapView::Entry, MapView::kIndexed>* top_entries_ = nullptr;
  bool noted_top_map_ = false;
};

}  // namespace

// --- ValueView ----------------------------------------------------------------

void ValueView::Wrong(ValueKind expected) const { throw WrongKind(expected, kind()); }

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

MapView::MapView(ByteView message, size_t first, std::span<const Entry> entries)
    : message_(message), first_(first), size_(entries.size()), indexed_(true) {
  index_.emplace();
  std::copy(entries.begin(), entries.end(), index_->begin());
}

void MapView::BuildIndex() const {
  indexed_ = true;
  if (size_ > kIndexed) return;
  std::array<Entry, kIndexed>& index = index_.emplace();
  size_t at = first_;
  for (size_t i = 0; i < size_; ++i) {
    index[i].key = at;
    index[i].value = ValueView(message_, at).end();
    // The last value's end is never needed.
    if (i + 1 < size_) at = ValueView(message_, index[i].value).end();
  }
}

std::optional<ValueView> MapView::Find(std::string_view key) const {
  if (!indexed_) BuildIndex();
  if (size_ <= kIndexed) {
    for (size_t i = 0; i < size_; ++i) {
      ValueView k(message_, (*index_)[i].key);
      if (k.is(ValueKind::kString) && k.AsString() == key) return ValueView(message_, (*index_)[i].value);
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
  Checker checker(message);
  const size_t end = checker.Check(position, 0);
  if (!end) return Error(checker.failure());
  position = end;
  return Status::Ok();
}

Result<MethodCallView> ReadMethodCallView(ByteView message) {
  size_t position = 0;
  if (Status method = CheckValue(message, position); !method.ok()) return method.error();
  ValueView method(message, 0);
  if (!method.is(ValueKind::kString)) return Error("invalid method call: method name is not a string");
  const size_t arguments_at = position;
  std::array<MapView::Entry, MapView::kIndexed> entries;
  Checker checker(message);
  checker.NoteTopMapIn(&entries);
  const size_t end = checker.Check(position, 0);
  if (!end) return Error(checker.failure());
  if (end != message.size()) return Error("message corrupted: unexpected bytes after the value");
  const ValueView arguments(message, arguments_at);
  MethodCallView call{method.AsString(), arguments, std::nullopt};
  if (checker.noted_top_map()) {
    const MapView plain = arguments.AsMap();
    call.map.emplace(message, plain.first(), std::span(entries.data(), plain.size()));
  } else if (arguments.is(ValueKind::kMap)) {
    call.map = arguments.AsMap();
  }
  return call;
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
