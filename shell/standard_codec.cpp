/*
 * Encodes values, method calls and reply envelopes in Flutter's standard message format and
 * decodes them again. Each value is a type byte followed by its payload; lists and maps nest
 * further values, so both AppendValue and Reader::ReadValue recurse. Writers append to one shared
 * buffer, and padding is counted from that buffer's start, so a message must begin at offset 0 on
 * both sides. Decoding reports malformed input as an Error, and the public decoders also refuse
 * bytes left over after the message.
 */
#include "shell/standard_codec.h"

#include <cstring>

namespace rumo {

namespace {

// These numbers are the wire format itself, shared with the other end of the channel, so they must
// not be renumbered.
enum Type : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Nesting deeper than this is refused instead of exhausting the stack.
constexpr int kMaxDepth = 256;

// Copies the value's bytes as they lie in memory, without any padding; callers that need alignment
// add it first.
template <class T>
void AppendRaw(Bytes& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // host order is little-endian on every target
  out.insert(out.end(), b, b + sizeof(T));
}

// Sizes below 254 take one byte; 254 and 255 announce a 16-bit or 32-bit size. So 253 is written
// as FD, 254 as FE FE 00, and 65536 as FF 00 00 01 00.
void AppendSize(Bytes& out, size_t n) {
  if (n < 254) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n <= 0xFFFF) {
    out.push_back(254);
    AppendRaw<uint16_t>(out, static_cast<uint16_t>(n));
  } else {
    out.push_back(255);
    AppendRaw<uint32_t>(out, static_cast<uint32_t>(n));
  }
}

// Pads with zeros up to the next multiple of `alignment`, measured from the start of `out`. With 1
// byte written and an alignment of 8, 7 zeros follow; when already aligned, none.
void AppendAlignment(Bytes& out, size_t alignment) {
  size_t mod = out.size() % alignment;
  if (mod) out.insert(out.end(), alignment - mod, 0);
}

// The padding goes between the size and the items, and is written for an empty list too. Two int32
// items in an empty buffer take 1 type byte, 1 size byte, 2 of padding and 8 of data, 12 in all.
template <class T>
void AppendTyped(Bytes& out, uint8_t type, const std::vector<T>& items) {
  out.push_back(type);
  AppendSize(out, items.size());
  AppendAlignment(out, sizeof(T));
  const auto* p = reinterpret_cast<const uint8_t*>(items.data());
  out.insert(out.end(), p, p + items.size() * sizeof(T));
}

// The size counts bytes, not characters. Large integers use the same layout as strings and differ
// only in the type byte.
void AppendString(Bytes& out, uint8_t type, const std::string& s) {
  out.push_back(type);
  AppendSize(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

// Walks the message from front to back. pos_ never passes the end, because each step checks
// Remaining() before moving it; this is also what keeps the subtraction in Remaining() from
// wrapping around.
class Reader {
 public:
  explicit Reader(ByteView data) : data_(data) {}

  bool AtEnd() const { return pos_ == data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }

  Result<Value> ReadValue(int depth);

  Result<uint8_t> ReadByte() {
    if (Remaining() < 1) return Truncated();
    return data_[pos_++];
  }

 private:
  static Error Truncated() { return Error("message corrupted: unexpected end of data"); }

  template <class T>
  bool ReadRaw(T& v) {
    // On failure neither v nor pos_ is touched, so v may still be uninitialized and callers must
    // return at once.
    if (Remaining() < sizeof(T)) return false;
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }

  // The inverse of AppendSize, but it does not insist on the shortest form: FE 05 00 also reads as
  // 5.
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

  // Fails if the message ends inside the padding. The skipped bytes are not examined, so they need
  // not be zero.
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
    // Checked before the string is built, so a huge size in a short message neither allocates nor
    // reads past the end.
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
      // For an empty int64 list at the start of a message, pos_ is 2 here and the padding would be
      // 6 bytes. Six zeros are skipped; if fewer bytes remain or one of them is not zero, pos_
      // stays for the next value.
      size_t mod = pos_ % sizeof(T);
      size_t pad = mod ? sizeof(T) - mod : 0;
      if (pad && Remaining() >= pad && AllZero(pad)) pos_ += pad;
      return Value(std::vector<T>{});
    }
    if (!SkipAlignment(sizeof(T))) return Truncated();
    // Dividing what remains avoids the overflow that multiplying an untrusted count by sizeof(T)
    // could cause.
    if (*n > Remaining() / sizeof(T)) return Truncated();
    std::vector<T> items(*n);
    std::memcpy(items.data(), data_.data() + pos_, *n * sizeof(T));
    pos_ += *n * sizeof(T);
    return Value(std::move(items));
  }

  // The caller must have made sure that n bytes remain, as there is no bounds check here.
  bool AllZero(size_t n) const {
    for (size_t i = 0; i < n; ++i)
      if (data_[pos_ + i] != 0) return false;
    return true;
  }

  ByteView data_;
  size_t pos_ = 0;
};

// Reads one value and leaves pos_ just after it, so callers can read several in a row. Elements of
// lists and maps are read one level deeper; a value at depth 256 is still accepted, one at 257 is
// not.
Result<Value> Reader::ReadValue(int depth) {
  if (depth > kMaxDepth) return Error("message corrupted: nesting too deep");
  // A plain byte rather than Type, so that an unknown number lands in the default case as an
  // error.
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
      // Read without skipping padding: unlike doubles and typed lists, single integers are not
      // aligned by the writer.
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
      // The order matters: the padding has to be skipped before the eight bytes are read.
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
      // The check above bounds this by the bytes left, so a false count cannot reserve more slots
      // than the message has bytes.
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
      // An entry is a key and a value of at least one byte each, so with 5 bytes left at most 2
      // entries can be real.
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
      return Error("invalid message value type");
  }
}

Error TrailingBytes() { return Error("message corrupted: unexpected bytes after the value"); }

}  // namespace

// Appends instead of returning a buffer, so that envelopes, method calls and nested values share
// one and the alignment comes out right. The order of the branches is free, since each compares
// the exact type.
void AppendValue(Bytes& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.push_back(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          // The type byte is the whole encoding; nothing follows it.
          out.push_back(v ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          out.push_back(kInt32);
          AppendRaw(out, v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out.push_back(kInt64);
          AppendRaw(out, v);
        } else if constexpr (std::is_same_v<T, BigInteger>) {
          AppendString(out, kLargeInt, v.text);
        } else if constexpr (std::is_same_v<T, double>) {
          out.push_back(kFloat64);
          // A double alone in a message is thus 16 bytes: the type, 7 zeros and the 8 bytes of the
          // number.
          AppendAlignment(out, 8);
          AppendRaw(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          AppendString(out, kString, v);
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          out.push_back(kUint8List);
          AppendSize(out, v.size());
          out.insert(out.end(), v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          AppendTyped(out, kInt32List, v);
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
          AppendTyped(out, kInt64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          AppendTyped(out, kFloat64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
          AppendTyped(out, kFloat32List, v);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          out.push_back(kList);
          AppendSize(out, v.size());
          for (const auto& item : v) AppendValue(out, item);
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          out.push_back(kMap);
          AppendSize(out, v.size());
          for (const auto& [key, item] : v) {
            AppendValue(out, key);
            AppendValue(out, item);
          }
        } else {
          // Depends on T, so it fires only when a kind falls through every branch above: a new
          // kind added to Value will not compile until it is given an encoding here.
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

// Expects exactly one value. An empty message is an error, not null; null is the single byte 0.
Result<Value> DecodeValue(ByteView message) {
  Reader reader(message);
  auto value = reader.ReadValue(0);
  if (!value) return value.error();
  if (!reader.AtEnd()) return TrailingBytes();
  return value;
}

// The name and the arguments simply follow each other, with no count or wrapper around them.
// Arguments that are null still take their one byte, which DecodeMethodCall requires.
Bytes EncodeMethodCall(const MethodCall& call) {
  Bytes out;
  AppendString(out, kString, call.method);
  AppendValue(out, call.arguments);
  return out;
}

Result<MethodCall> DecodeMethodCall(ByteView message) {
  Reader reader(message);
  auto method = reader.ReadValue(0);
  if (!method) return method.error();
  // Tested before AsString is used below, since any kind of value can come first in a message.
  if (!method->is(ValueKind::kString)) return Error("invalid method call: method name is not a string");
  auto arguments = reader.ReadValue(0);
  if (!arguments) return arguments.error();
  if (!reader.AtEnd()) return TrailingBytes();
  return MethodCall{method->AsString(), std::move(*arguments)};
}

// The leading 0 marks success and counts towards the alignment: a double result gets 6 bytes of
// padding here instead of the 7 it gets alone.
Bytes EncodeSuccessEnvelope(const Value& result) {
  Bytes out;
  out.push_back(0);
  AppendValue(out, result);
  return out;
}

// The leading 1 marks an error. Code, message and details follow as three full values in this
// order, which DecodeEnvelope relies on.
Bytes EncodeErrorEnvelope(const std::string& code, const std::string& message, const Value& details) {
  Bytes out;
  out.push_back(1);
  AppendString(out, kString, code);
  AppendString(out, kString, message);
  AppendValue(out, details);
  return out;
}

Result<Envelope> DecodeEnvelope(ByteView message) {
  Reader reader(message);
  auto flag = reader.ReadByte();
  if (!flag) return flag.error();
  Envelope env;
  // On success only `result` is filled in; env.success is left as constructed and is set
  // explicitly only for an error.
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
    // Kept as whatever kind of value arrived, so unlike the code it may be null.
    env.message = std::move(*msg);
    auto details = reader.ReadValue(0);
    if (!details) return details.error();
    env.details = std::move(*details);
    // A fourth value (a stack trace) may follow.
    if (!reader.AtEnd()) {
      // Read only to move past it: its value is dropped, but a malformed one still fails the whole
      // envelope, and the end check below then holds.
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
