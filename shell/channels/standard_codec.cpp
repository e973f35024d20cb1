/*
 * Converts Value trees to Flutter's standard message bytes and back, and frames them as method
 * calls and reply envelopes. Encoding goes through AppendValue, which picks a form by the kind
 * held and calls itself for list items and map entries. Decoding walks the message with one
 * Reader, whose ReadValue switches on the type byte and recurses likewise; a failed read hands its
 * Error up and ends the decoding. Padding depends on the offset from the message's first byte, so
 * the parts of a message must share one buffer or one Reader, in order.
 */
#include "shell/channels/standard_codec.h"

#include <bit>
#include <cstring>

#include "shell/channels/codec_writer.h"
#include "shell/channels/nesting_limit.h"

namespace rumo {

namespace {

// Numbers and typed lists are copied as they lie in memory; the wire is
// little-endian.
static_assert(std::endian::native == std::endian::little, "the codec copies numbers in host byte order");

using namespace codec;

constexpr int kMaxDepth = kMaxNestingDepth;

// The padding must follow the size, because the size's own length shifts it: for two int32 items
// at offset 0 the type is at 0, the size at 1, and offsets 2 and 3 are padding.
template <class T>
void AppendTyped(CodecWriter& out, uint8_t type, const std::vector<T>& items) {
  out.bytes().push_back(type);
  out.Size(items.size());
  out.Align(sizeof(T));
  out.Append(reinterpret_cast<const uint8_t*>(items.data()), items.size() * sizeof(T));
}

// A cursor over one message. It copies neither the bytes nor the extension table, so both must
// outlive it. After an error the cursor may stand inside a value, so callers stop reading.
class Reader {
 public:
  explicit Reader(ByteView data, const ExtensionTypes* extensions = nullptr) : data_(data), extensions_(extensions) {}

  bool AtEnd() const { return pos_ == data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }

  Result<Value> ReadValue(int depth);

  Result<uint8_t> ReadByte() {
    if (Remaining() < 1) return Truncated();
    return data_[pos_++];
  }

 private:
  static Error Truncated() { return Error("message corrupted: unexpected end of data"); }

  // Uses memcpy because a number may start at any offset: an int32 follows its type byte unpadded.
  // When too few bytes are left, neither v nor the cursor changes.
  template <class T>
  bool ReadRaw(T& v) {
    if (Remaining() < sizeof(T)) return false;
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }

  // The first byte is the size itself below 254, else it announces 16 or 32 bits: 65536 arrives as
  // 255, 0, 0, 1, 0. The result is only a claim, which callers compare with Remaining() before
  // copying or reserving.
  Result<size_t> ReadSize() {
    uint8_t b;
    if (!ReadRaw(b)) return Truncated();
    if (b < 254) return size_t{b};
    if (b == 254) {
      uint16_t n;
      if (!ReadRaw(n)) return Truncated();
      return size_t{n};
    }
    uint32_t n;
    if (!ReadRaw(n)) return Truncated();
    return size_t{n};
  }

  // Alignment counts from the start of the message, not from a memory address: at offset 1 with
  // alignment 8 it skips 7 bytes, at offset 8 none. The skipped bytes are not inspected.
  bool SkipAlignment(size_t alignment) {
    size_t mod = pos_ % alignment;
    if (!mod) return true;
    size_t pad = alignment - mod;
    if (Remaining() < pad) return false;
    pos_ += pad;
    return true;
  }

  Result<std::string> ReadText() {
    auto n = ReadSize();
    if (!n) return n.error();
    if (*n > Remaining()) return Truncated();
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), *n);
    pos_ += *n;
    return s;
  }

  template <class T>
  Result<Value> ReadTyped() {
    auto n = ReadSize();
    if (!n) return n.error();
    // An empty typed list may come with or without its padding: zero bytes up
    // to the alignment are taken as padding, anything else as the next value.
    if (*n == 0) {
      // In 12, 3, 7, 1, 'a', 9, 0, 7, 1, 'b' the cursor is at 7 after the int32 list's size, so
      // pad is 1. The byte there is 7, a string's type, so it is left for the next value; a 0
      // would be skipped.
      size_t mod = pos_ % sizeof(T);
      size_t pad = mod ? sizeof(T) - mod : 0;
      if (pad && Remaining() >= pad && AllZero(pad)) pos_ += pad;
      return Value(std::vector<T>{});
    }
    if (!SkipAlignment(sizeof(T))) return Truncated();
    // Dividing the bytes left avoids an overflow in n * sizeof(T) and bounds the vector allocated
    // next. With 1 byte left and doubles, 1 / 8 is 0, so even one item is refused.
    if (*n > Remaining() / sizeof(T)) return Truncated();
    std::vector<T> items(*n);
    std::memcpy(items.data(), data_.data() + pos_, *n * sizeof(T));
    pos_ += *n * sizeof(T);
    return Value(std::move(items));
  }

  bool AllZero(size_t n) const {
    for (size_t i = 0; i < n; ++i)
      if (data_[pos_ + i] != 0) return false;
    return true;
  }

  ByteView data_;
  const ExtensionTypes* extensions_;
  size_t pos_ = 0;
};

Result<Value> Reader::ReadValue(int depth) {
  // The outermost value has depth 0, so depths up to and including kMaxDepth are read. Checking
  // before anything else bounds the recursion however long the input is.
  if (depth > kMaxDepth) return Error("message corrupted: nesting too deep");
  uint8_t type;
  if (!ReadRaw(type)) return Truncated();
  switch (type) {
    case kNull: return Value();
    case kTrue: return Value(true);
    case kFalse: return Value(false);
    case kInt32: {
      int32_t v;
      if (!ReadRaw(v)) return Truncated();
      return Value(v);
    }
    case kInt64: {
      int64_t v;
      if (!ReadRaw(v)) return Truncated();
      return Value(v);
    }
    case kLargeInt: {
      auto s = ReadText();
      if (!s) return s.error();
      return Value(BigInteger{std::move(*s)});
    }
    case kFloat64: {
      double v;
      if (!SkipAlignment(8) || !ReadRaw(v)) return Truncated();
      return Value(v);
    }
    case kString: {
      auto s = ReadText();
      if (!s) return s.error();
      return Value(std::move(*s));
    }
    case kUint8List: {
      auto n = ReadSize();
      if (!n) return n.error();
      if (*n > Remaining()) return Truncated();
      const uint8_t* p = data_.data() + pos_;
      pos_ += *n;
      return Value(std::vector<uint8_t>(p, p + *n));
    }
    case kInt32List: return ReadTyped<int32_t>();
    case kInt64List: return ReadTyped<int64_t>();
    case kFloat64List: return ReadTyped<double>();
    case kFloat32List: return ReadTyped<float>();
    case kList: {
      auto n = ReadSize();
      if (!n) return n.error();
      if (*n > Remaining()) return Truncated();  // every element takes a byte at least
      ValueList items;
      items.reserve(*n);
      for (size_t i = 0; i < *n; ++i) {
        auto item = ReadValue(depth + 1);
        if (!item) return item.error();
        items.push_back(std::move(*item));
      }
      return Value(std::move(items));
    }
    case kMap: {
      auto n = ReadSize();
      if (!n) return n.error();
      // A key and a value take at least one byte each, so 5 bytes left allow no more than 2
      // entries.
      if (*n > Remaining() / 2) return Truncated();
      ValueMap map;
      map.reserve(*n);
      for (size_t i = 0; i < *n; ++i) {
        auto key = ReadValue(depth + 1);
        if (!key) return key.error();
        auto value = ReadValue(depth + 1);
        if (!value) return value.error();
        map.Append(std::move(*key), std::move(*value));
      }
      return Value(std::move(map));
    }
    default:
      // The value after a declared byte takes its place in the tree. It counts as one level
      // deeper, so a long run of such bytes also meets the depth limit.
      if (extensions_ && type >= 128 && extensions_->test(type)) return ReadValue(depth + 1);
      return Error("invalid message value type");
  }
}

Error TrailingBytes() { return Error("message corrupted: unexpected bytes after the value"); }

}  // namespace

// Nested calls append to the same buffer, so padding is counted from bytes[0] at every depth.
// Callers may have put bytes there first, as the envelopes do with their flag.
void AppendValue(Bytes& bytes, const Value& value) {
  CodecWriter out(bytes);
  std::visit(
      [&out, &bytes](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.Null();
        } else if constexpr (std::is_same_v<T, bool>) {
          out.Bool(v);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          out.Int32(v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out.Int64(v);
        } else if constexpr (std::is_same_v<T, BigInteger>) {
          out.Text(codec::kLargeInt, v.text);
        } else if constexpr (std::is_same_v<T, double>) {
          out.Double(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.String(v);
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          out.ByteList(v.data(), v.size());
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          AppendTyped(out, codec::kInt32List, v);
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
          AppendTyped(out, codec::kInt64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          AppendTyped(out, codec::kFloat64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
          AppendTyped(out, codec::kFloat32List, v);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          out.ListHeader(v.size());
          for (const auto& item : v) AppendValue(bytes, item);
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          out.MapHeader(v.size());
          for (const auto& [key, item] : v) {
            AppendValue(bytes, key);
            AppendValue(bytes, item);
          }
        } else {
          // The condition depends on T, so it fails the build only when Value gains a kind that no
          // branch above handles.
          static_assert(sizeof(T) == 0, "every kind of value has an encoding");
        }
      },
      value.storage());
}

Bytes EncodeValue(const Value& value) {
  Bytes out;
  AppendValue(out, value);
  return out;
}

Result<Value> DecodeValue(ByteView message) {
  Reader reader(message);
  auto value = reader.ReadValue(0);
  if (!value) return value.error();
  if (!reader.AtEnd()) return TrailingBytes();
  return value;
}

Result<Value> DecodeValue(ByteView message, const ExtensionTypes& extensions) {
  Reader reader(message, &extensions);
  auto value = reader.ReadValue(0);
  if (!value) return value.error();
  if (!reader.AtEnd()) return TrailingBytes();
  return value;
}

Bytes EncodeMethodCall(const MethodCall& call) {
  Bytes out;
  CodecWriter(out).String(call.method);
  AppendValue(out, call.arguments);
  return out;
}

Result<MethodCall> DecodeMethodCall(ByteView message) {
  Reader reader(message);
  auto method = reader.ReadValue(0);
  if (!method) return method.error();
  if (!method->is(ValueKind::kString)) return Error("invalid method call: method name is not a string");
  // The same Reader carries on after the name, so the arguments' padding counts from the start of
  // the whole message, as EncodeMethodCall wrote it.
  auto arguments = reader.ReadValue(0);
  if (!arguments) return arguments.error();
  if (!reader.AtEnd()) return TrailingBytes();
  return MethodCall{method->AsString(), std::move(*arguments)};
}

Bytes EncodeSuccessEnvelope(const Value& result) {
  Bytes out;
  // The flag must go in before the value because it shifts the padding: a double's type lands at
  // offset 1, followed by six zeros, where EncodeValue alone would write seven.
  out.push_back(0);
  AppendValue(out, result);
  return out;
}

Bytes EncodeErrorEnvelope(const std::string& code, const std::string& message, const Value& details) {
  Bytes out;
  out.push_back(1);
  CodecWriter writer(out);
  writer.String(code);
  writer.String(message);
  AppendValue(out, details);
  return out;
}

Result<Envelope> DecodeEnvelope(ByteView message) {
  Reader reader(message);
  auto flag = reader.ReadByte();
  if (!flag) return flag.error();
  Envelope env;
  if (*flag == 0) {
    auto result = reader.ReadValue(0);
    if (!result) return result.error();
    env.result = std::move(*result);
  } else if (*flag == 1) {
    env.success = false;
    auto code = reader.ReadValue(0);
    if (!code) return code.error();
    if (!code->is(ValueKind::kString)) return Error("invalid envelope: error code is not a string");
    env.code = code->AsString();
    auto msg = reader.ReadValue(0);
    if (!msg) return msg.error();
    env.message = std::move(*msg);
    auto details = reader.ReadValue(0);
    if (!details) return details.error();
    env.details = std::move(*details);
    // A fourth value (a stack trace) may follow.
    if (!reader.AtEnd()) {
      // The trace is not kept, but it must be decoded to move the cursor past it. A malformed
      // trace therefore fails the whole envelope.
      auto trace = reader.ReadValue(0);
      if (!trace) return trace.error();
    }
  } else {
    return Error("invalid envelope");
  }
  if (!reader.AtEnd()) return TrailingBytes();
  return env;
}

}  // namespace rumo
