/*
 * Pins the standard codec to exact bytes, then checks what the decoder accepts and refuses. Tables
 * of values and hand-written messages drive the value tests in both directions, with offsets
 * chosen to exercise padding. Further tests cover size forms, malformed and deeply nested input,
 * extension types and random bytes. The last one covers method calls and reply envelopes, which
 * are built from the same values.
 */
#include "shell/channels/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace rumo {
namespace {

// Takes ints so that a row can mix numbers such as 0xff with characters without narrowing errors;
// each is cut to its low 8 bits.
Bytes B(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Gives the host's byte order, which matches the wire because the codec refuses to build on a host
// that is not little-endian.
Bytes DoubleBytes(double d) {
  Bytes out(8);
  std::memcpy(out.data(), &d, 8);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Case {
  const char* name;
  Value value;
  Bytes bytes;
};

TEST(StandardCodec, EncodesEveryKindToExactBytes) {
  // Rows with nested values show that padding follows the message offset. In "double after a map
  // key" the type byte 6 is at offset 5, so two zeros bring the number to 8, where a double alone
  // needs seven.
  const Case cases[] = {
      {"null", Value(), B({0})},
      {"true", Value(true), B({1})},
      {"false", Value(false), B({2})},
      {"int32", Value(int32_t{-2}), B({3, 0xfe, 0xff, 0xff, 0xff})},
      {"int64", Value(int64_t{0x0102030405060708}), B({4, 8, 7, 6, 5, 4, 3, 2, 1})},
      {"big integer", Value(BigInteger{"1f"}), B({5, 2, '1', 'f'})},
      {"double alone", Value(1.5), Concat({B({6, 0, 0, 0, 0, 0, 0, 0}), DoubleBytes(1.5)})},
      {"string", Value("hé"), B({7, 3, 'h', 0xc3, 0xa9})},
      {"empty string", Value(""), B({7, 0})},
      {"bytes", Value(std::vector<uint8_t>{1, 2, 3}), B({8, 3, 1, 2, 3})},
      {"int32 list", Value(std::vector<int32_t>{1, -1}), B({9, 2, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})},
      {"int64 list", Value(std::vector<int64_t>{1}), B({10, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"float64 list", Value(std::vector<double>{2.0}),
       Concat({B({11, 1, 0, 0, 0, 0, 0, 0}), DoubleBytes(2.0)})},
      {"empty int32 list is still aligned", Value(std::vector<int32_t>{}), B({9, 0, 0, 0})},
      {"empty float64 list is still aligned", Value(std::vector<double>{}), B({11, 0, 0, 0, 0, 0, 0, 0})},
      {"list", Value(ValueList{Value(int32_t{1}), Value("a"), Value()}), B({12, 3, 3, 1, 0, 0, 0, 7, 1, 'a', 0})},
      {"map keeps insertion order and non-string keys",
       Value(ValueMap{{Value("b"), Value(true)}, {Value(int32_t{7}), Value()}}),
       B({13, 2, 7, 1, 'b', 1, 3, 7, 0, 0, 0, 0})},
      // A double inside a list is aligned relative to the start of the message.
      {"double inside list", Value(ValueList{Value(0.5)}), Concat({B({12, 1, 6, 0, 0, 0, 0, 0}), DoubleBytes(0.5)})},
      {"double after a map key",
       Value(ValueMap{{Value("k"), Value(0.25)}}),
       Concat({B({13, 1, 7, 1, 'k', 6, 0, 0}), DoubleBytes(0.25)})},
      {"int32 list inside map", Value(ValueMap{{Value("x"), Value(std::vector<int32_t>{5})}}),
       B({13, 1, 7, 1, 'x', 9, 1, 0, 5, 0, 0, 0})},
      {"float32 list", Value(std::vector<float>{1.5f, -2.0f}),
       B({14, 2, 0, 0, 0, 0, 0xc0, 0x3f, 0, 0, 0, 0xc0})},
      {"empty float32 list is still aligned", Value(std::vector<float>{}), B({14, 0, 0, 0})},
      {"float32 list after one byte of padding", Value(ValueMap{{Value("x"), Value(std::vector<float>{0.25f})}}),
       B({13, 1, 7, 1, 'x', 14, 1, 0, 0, 0, 0x80, 0x3e})},
      {"float32 list after three bytes of padding", Value(ValueList{Value(true), Value(std::vector<float>{1.0f})}),
       B({12, 2, 1, 14, 1, 0, 0, 0, 0, 0, 0x80, 0x3f})},
      {"float32 list needing no padding", Value(ValueList{Value(std::vector<float>{-0.0f})}),
       B({12, 1, 14, 1, 0, 0, 0, 0x80})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeValue(c.value), c.bytes);
    // Decoding the expected bytes, not the encoder's output, tests the reader separately from the
    // writer.
    auto decoded = DecodeValue(c.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message();
    EXPECT_EQ(*decoded, c.value);
  }
}

TEST(StandardCodec, SizeThresholds) {
  struct SizeCase {
    size_t length;
    Bytes header;
  };
  // The lengths lie on both sides of each switch of form. 253 is the last size held in one byte,
  // and 65536 is the first that needs 32 bits, hence 0, 0, 1, 0 after the 255.
  const SizeCase cases[] = {
      {253, B({7, 253})},
      {254, B({7, 254, 254, 0})},
      {65535, B({7, 254, 0xff, 0xff})},
      {65536, B({7, 255, 0, 0, 1, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Value v(std::string(c.length, 'x'));
    Bytes encoded = EncodeValue(v);
    ASSERT_EQ(encoded.size(), c.header.size() + c.length);
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), encoded.begin()));
    auto decoded = DecodeValue(encoded);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, v);
  }
}

TEST(StandardCodec, AcceptsEmptyTypedListsWithoutPadding) {
  // ["a", int32list[], "b"] with and without the padding byte.
  Value expected(ValueList{Value("a"), Value(std::vector<int32_t>{}), Value("b")});
  EXPECT_EQ(EncodeValue(expected), B({12, 3, 7, 1, 'a', 9, 0, 0, 7, 1, 'b'}));
  // After the empty list's size the cursor is at offset 7, one short of a multiple of 4. The first
  // message has the next string's type byte there, the second a zero that is skipped as padding.
  for (const Bytes& bytes : {B({12, 3, 7, 1, 'a', 9, 0, 7, 1, 'b'}), B({12, 3, 7, 1, 'a', 9, 0, 0, 7, 1, 'b'})}) {
    auto decoded = DecodeValue(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message();
    EXPECT_EQ(*decoded, expected);
  }
}

TEST(StandardCodec, RejectsMalformedInput) {
  // Most rows stop at a check against the bytes left. For the float32 list beyond data, padding
  // moves the cursor from 2 to 4, leaving 5 bytes: room for one item, not the two claimed. In the
  // last row a null decodes whole and the second byte is the fault.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", B({})},
      {"unknown type", B({15})},
      {"float32 list beyond data", B({14, 2, 0, 0, 0, 0, 0x80, 0x3f, 0})},
      {"float32 list without padding room", B({14, 1, 0})},
      {"truncated int32", B({3, 1, 2})},
      {"truncated int64", B({4, 1, 2, 3, 4, 5, 6, 7})},
      {"string longer than data", B({7, 5, 'a'})},
      {"truncated 16-bit size", B({7, 254, 1})},
      {"huge 32-bit size", B({8, 255, 0xff, 0xff, 0xff, 0xff, 1})},
      {"list count beyond data", B({12, 200, 0})},
      {"map count beyond data", B({13, 255, 0xff, 0xff, 0xff, 0x7f, 0, 0})},
      {"typed list beyond data", B({11, 2, 0, 0, 0, 0, 0, 0, 1})},
      {"double without padding room", B({6, 0, 0})},
      {"trailing bytes", B({0, 0})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DecodeValue(bytes).ok());
  }
  // The text tells an unknown type apart from a message that merely ends early.
  EXPECT_EQ(DecodeValue(B({15})).error().message(), "invalid message value type");
}

TEST(StandardCodec, ReadsDeclaredExtensionTypesInPlaceOfTheirValue) {
  ExtensionTypes pigeon;
  pigeon.set(129);
  pigeon.set(131);
  // [enum 129 index 2 (int64), class 131 [true, class 131 []]]
  Bytes message = B({12, 2, 129, 4, 2, 0, 0, 0, 0, 0, 0, 0, 131, 12, 2, 1, 131, 12, 0});
  // The type bytes 129 and 131 leave no trace in the result: the enum becomes its int64 index and
  // each class its list of fields, even when one class sits inside another.
  auto value = DecodeValue(message, pigeon);
  ASSERT_TRUE(value.ok()) << value.error().message();
  EXPECT_EQ(*value, Value(ValueList{Value(int64_t{2}), Value(ValueList{Value(true), Value(ValueList{})})}));
  // A type byte no extension declares, and any extension without the table.
  EXPECT_FALSE(DecodeValue(B({130, 0}), pigeon).ok());
  EXPECT_FALSE(DecodeValue(B({129, 0})).ok());
  // The value after the type byte must be there, and whole.
  EXPECT_FALSE(DecodeValue(B({129}), pigeon).ok());
  // The inner list claims one item, but no bytes are left after its count.
  EXPECT_FALSE(DecodeValue(B({12, 1, 131, 12, 1}), pigeon).ok());
}

TEST(StandardCodec, RefusesNestingBeyondTheLimit) {
  // Alternating 12 and 1 gives 50000 lists, each announcing a single item that is the next list.
  // The decoder must return an error instead of following them all down.
  Bytes deep(100000, 12);
  for (size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
  EXPECT_FALSE(DecodeValue(deep).ok());
}

TEST(StandardCodec, RandomBytesNeverCrash) {
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    Bytes bytes(rng() % 40);
    // Keeping bytes below 16 makes nearly every one a known type, so decoding gets past the first
    // byte more often. The fixed seed repeats the same inputs on each run, and the results are
    // ignored because only returning matters.
    for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 16);
    (void)DecodeValue(bytes);
    (void)DecodeMethodCall(bytes);
    (void)DecodeEnvelope(bytes);
  }
}

TEST(MethodCodec, MethodCallAndEnvelopes) {
  Bytes call = EncodeMethodCall(MethodCall{"getAll", Value()});
  EXPECT_EQ(call, B({7, 6, 'g', 'e', 't', 'A', 'l', 'l', 0}));
  auto decoded = DecodeMethodCall(call);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->method, "getAll");
  EXPECT_TRUE(decoded->arguments.is_null());

  EXPECT_EQ(EncodeSuccessEnvelope(Value(true)), B({0, 1}));
  // The closing 0 is the null that details defaults to; it is written even when the caller gives
  // none.
  EXPECT_EQ(EncodeErrorEnvelope("error", "x"), B({1, 7, 5, 'e', 'r', 'r', 'o', 'r', 7, 1, 'x', 0}));

  // The 0 after 'm' is null details, and the string "s" after it is the optional fourth value.
  auto env = DecodeEnvelope(B({1, 7, 1, 'c', 7, 1, 'm', 0, 7, 1, 's'}));  // with a stack trace
  ASSERT_TRUE(env.ok());
  EXPECT_FALSE(env->success);
  EXPECT_EQ(env->code, "c");

  // An int32 and a null are both well formed, so only the check on the name's kind can refuse this
  // message.
  EXPECT_FALSE(DecodeMethodCall(B({3, 0, 0, 0, 0, 0})).ok());  // method name not a string
  EXPECT_FALSE(DecodeEnvelope(B({2})).ok());
}

}  // namespace
}  // namespace rumo
