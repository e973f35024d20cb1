// The standard codec's byte layout written piece by piece: for encoders
// that write values straight into a message (database rows) instead of
// building a Value tree first. AppendValue is built on the same pieces, so
// both give the same bytes.
//
// Alignment counts from the first byte of the message, so the buffer a
// writer appends to must hold the message from its start (a reply envelope
// from its leading success byte).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "shell/channels/standard_codec.h"

namespace rumo {

// Numbers are copied as they lie in memory; the wire is little-endian.
static_assert(std::endian::native == std::endian::little, "the codec copies numbers in host byte order");

namespace codec {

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

// Bytes a size takes: one below 254, three up to 0xFFFF, five beyond.
inline size_t SizeLength(size_t n) { return n < 254 ? 1 : n <= 0xFFFF ? 3 : 5; }

// Zero bytes that bring `position` to a multiple of `alignment`.
inline size_t Padding(size_t position, size_t alignment) {
  size_t mod = position % alignment;
  return mod ? alignment - mod : 0;
}

}  // namespace codec

class CodecWriter {
 public:
  explicit CodecWriter(Bytes& out) : out_(out) {}

  Bytes& bytes() { return out_; }

  void Null() { out_.push_back(codec::kNull); }
  void Bool(bool v) { out_.push_back(v ? codec::kTrue : codec::kFalse); }
  void Int32(int32_t v) {
    out_.push_back(codec::kInt32);
    Raw(v);
  }
  void Int64(int64_t v) {
    out_.push_back(codec::kInt64);
    Raw(v);
  }
  void Double(double v) {
    out_.push_back(codec::kFloat64);
    Align(8);
    Raw(v);
  }
  void String(std::string_view s) { Text(codec::kString, s); }
  void ByteList(const uint8_t* data, size_t size) {
    out_.push_back(codec::kUint8List);
    Size(size);
    Append(data, size);
  }
  void ListHeader(size_t n) {
    out_.push_back(codec::kList);
    Size(n);
  }
  void MapHeader(size_t n) {
    out_.push_back(codec::kMap);
    Size(n);
  }
  // Any value, through the tree encoder.
  void Value(const rumo::Value& value) { AppendValue(out_, value); }

  // The pieces the ones above are made of.
  void Size(size_t n) {
    if (n < 254) {
      out_.push_back(static_cast<uint8_t>(n));
    } else if (n <= 0xFFFF) {
      out_.push_back(254);
      Raw(static_cast<uint16_t>(n));
    } else {
      out_.push_back(255);
      Raw(static_cast<uint32_t>(n));
    }
  }
  void Text(uint8_t type, std::string_view s) {
    out_.push_back(type);
    Size(s.size());
    Append(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  void Align(size_t alignment) { out_.resize(out_.size() + codec::Padding(out_.size(), alignment), 0); }
  template <class T>
  void Raw(T v) {
    size_t at = out_.size();
    out_.resize(at + sizeof(T));
    std::memcpy(out_.data() + at, &v, sizeof(T));
  }
  void Append(const uint8_t* data, size_t size) {
    if (size) out_.insert(out_.end(), data, data + size);
  }

 private:
  Bytes& out_;
};

}  // namespace rumo
