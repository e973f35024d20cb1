/*
 * Holds the JSON and string codecs to exact wire text and to the input they refuse. Encoded bytes
 * are compared with literals, so key order, escaping and the replacement of bad UTF-8 count.
 * Decoders get handwritten JSON, malformed text and nesting around kMaxNestingDepth, the last as a
 * bare message and wrapped as a call and an envelope.
 */
#include "shell/channels/json_codec.h"

#include <gtest/gtest.h>

#include "shell/channels/nesting_limit.h"
#include "shell/channels/string_codec.h"

namespace rumo {
namespace {

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(JsonCodec, EncodesToExactBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string expected;
  };
  // The keys go in as text, base, flags, which is not alphabetical: a sorting object type would
  // write base first and fail the exact comparison.
  Json object = Json::object();
  object["text"] = "hé";
  object["base"] = 2;
  object["flags"] = Json::array({true, nullptr, 1.5});
  const Case cases[] = {
      {"method call keeps method before args", EncodeJsonMethodCall("pushRoute", "/home"),
       R"({"method":"pushRoute","args":"/home"})"},
      {"method call without arguments", EncodeJsonMethodCall("popRoute"), R"({"method":"popRoute","args":null})"},
      {"method call with list arguments", EncodeJsonMethodCall("TextInputClient.performAction", Json::array({3, "TextInputAction.done"})),
       R"({"method":"TextInputClient.performAction","args":[3,"TextInputAction.done"]})"},
      {"object keeps insertion order, UTF-8 as is", EncodeJsonMessage(object),
       "{\"text\":\"h\xc3\xa9\",\"base\":2,\"flags\":[true,null,1.5]}"},
      {"success envelope with null", EncodeJsonSuccessEnvelope(), "[null]"},
      {"success envelope with object", EncodeJsonSuccessEnvelope(Json{{"text", "a"}}), R"([{"text":"a"}])"},
      {"error envelope", EncodeJsonErrorEnvelope("error", "it failed"), R"(["error","it failed",null])"},
      {"error envelope with details", EncodeJsonErrorEnvelope("c", "m", 7), R"(["c","m",7])"},
      {"quotes and control characters escaped", EncodeJsonMessage("a\"b\n\x01"), R"("a\"b\n\u0001")"},
      {"ill-formed UTF-8 becomes U+FFFD", EncodeJsonMessage(std::string("a\xff" "b")), "\"a\xef\xbf\xbd" "b\""},
      {"string codec is the text itself", EncodeStringMessage("AppLifecycleState.paused"),
       "AppLifecycleState.paused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.bytes), c.expected) << c.name;
}

TEST(JsonCodec, DecodesMessagesAndRejectsMalformedOnes) {
  auto decoded = DecodeJsonMessage(B(R"({"a":[1,"x"],"b":null})"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ((*decoded)["a"][1], "x");
  EXPECT_EQ(decoded->begin().key(), "a");

  auto empty = DecodeJsonMessage({});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->is_null());

  // One kind of damage each: unclosed object, trailing comma, cut-off literal, text after the
  // value, a byte that is not UTF-8, single quotes, missing colon. Decoding refuses the bad byte
  // that encoding replaces with U+FFFD.
  for (const char* bad : {"{", "[1,]", "nul", "{\"a\":1} trailing", "\"\xff\"", "'single'", "{\"a\" 1}"}) {
    auto r = DecodeJsonMessage(B(bad));
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message(), "malformed JSON message") << bad;
  }
}

// Arrays or objects `depth` deep around `inner`.
std::string Nested(size_t depth, const std::string& inner, bool objects = false) {
  // Nested(2, "1") gives [[1]], or {"k":{"k":1}} with objects. An empty `inner` leaves [[]], but
  // with objects a key without a value, which is not JSON.
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += objects ? "{\"k\":" : "[";
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
  return text;
}

TEST(JsonCodec, RefusesNestingDeeperThanTheStandardCodecDoes) {
  const size_t limit = kMaxNestingDepth;
  // Brackets inside strings, escaped quotes included, are no nesting.
  const std::string brackets = "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // With the limit at 256, 256 arrays around 1 pass and 257 fail. An empty array is a level too:
  // 256 arrays around [] make 257.
  const Case cases[] = {
      {"arrays at the limit", Nested(limit, "1"), true},
      {"objects at the limit", Nested(limit, "1", true), true},
      {"brackets in strings", Nested(limit, brackets), true},
      {"arrays one deeper", Nested(limit + 1, "1"), false},
      {"objects one deeper", Nested(limit + 1, "1", true), false},
      {"empty array one deeper", Nested(limit, "[]"), false},
      {"arrays 100000 deep", Nested(100000, "1"), false},
      {"objects 100000 deep", Nested(100000, "null", true), false},
      {"unclosed 100000 deep", std::string(100000, '['), false},
      {"method call with deep arguments", "{\"method\":\"m\",\"args\":" + Nested(100000, "") + "}", false},
  };
  for (const auto& c : cases) {
    auto message = DecodeJsonMessage(B(c.text));
    EXPECT_EQ(message.ok(), c.ok) << c.name;
    // Wrapped, a text at the limit is itself too deep at 257 levels, so the check goes one way:
    // what is refused alone must be refused here, and nothing is asked of the others.
    auto call = DecodeJsonMethodCall(B("{\"method\":\"m\",\"args\":" + c.text + "}"));
    // The call's own object is one level more.
    EXPECT_FALSE(call.ok() && !c.ok) << c.name;
    auto envelope = DecodeJsonEnvelope(B("[" + c.text + "]"));
    EXPECT_FALSE(envelope.ok() && !c.ok) << c.name;
  }
  // The expected text spells the limit out, so a change of kMaxNestingDepth needs a change here.
  EXPECT_EQ(DecodeJsonMessage(B(Nested(100000, "1"))).error().message(),
            "malformed JSON message: nested deeper than 256");
  // 255 arrays plus the call's object make exactly 256 levels.
  auto at_limit = DecodeJsonMethodCall(B("{\"method\":\"m\",\"args\":" + Nested(limit - 1, "7") + "}"));
  ASSERT_TRUE(at_limit.ok());
  const Json* inner = &at_limit->arguments;
  // Takes 255 steps, one per array, and lands on the 7. at() throws on a value that is not an
  // array, so too shallow a result fails the test.
  for (size_t i = 0; i + 1 < limit; ++i) inner = &inner->at(0);
  EXPECT_EQ(*inner, 7);
}

TEST(JsonCodec, DecodesMethodCalls) {
  auto call = DecodeJsonMethodCall(B(R"({"method":"TextInput.setClient","args":[1,{"inputAction":"x"}]})"));
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->method, "TextInput.setClient");
  EXPECT_EQ(call->arguments[0], 1);

  auto without_args = DecodeJsonMethodCall(B(R"({"method":"TextInput.show"})"));
  ASSERT_TRUE(without_args.ok());
  EXPECT_TRUE(without_args->arguments.is_null());

  struct Bad {
    const char* input;
    const char* error;
  };
  // Well-formed JSON of the wrong shape gets an error text of its own; a method that is not a
  // string is reported like a missing one.
  const Bad bad[] = {
      {"[1]", "method call is not a JSON object"},
      {R"({"args":1})", "method call has no method name"},
      {R"({"method":7})", "method call has no method name"},
      {"{", "malformed JSON message"},
  };
  for (const auto& b : bad) {
    auto r = DecodeJsonMethodCall(B(b.input));
    ASSERT_FALSE(r.ok()) << b.input;
    EXPECT_EQ(r.error().message(), b.error) << b.input;
  }
}

TEST(JsonCodec, EnvelopesRoundTrip) {
  // The inner pair of a string and a value makes nlohmann build the object {"text":"t"}, not an
  // array.
  auto success = DecodeJsonEnvelope(EncodeJsonSuccessEnvelope(Json{{"text", "t"}}));
  ASSERT_TRUE(success.ok());
  EXPECT_TRUE(success->success);
  EXPECT_EQ(success->result["text"], "t");

  auto error = DecodeJsonEnvelope(EncodeJsonErrorEnvelope("code", "message", Json::array({1})));
  ASSERT_TRUE(error.ok());
  EXPECT_FALSE(error->success);
  EXPECT_EQ(error->code, "code");
  EXPECT_EQ(error->message, "message");
  EXPECT_EQ(error->details, Json::array({1}));

  // No elements, two elements, an object, and three elements whose code is a number.
  for (const char* bad : {"[]", "[1,2]", "{}", "[1,\"m\",null]"}) EXPECT_FALSE(DecodeJsonEnvelope(B(bad)).ok()) << bad;
}

TEST(StringCodec, DecodesBytesAsText) {
  EXPECT_EQ(DecodeStringMessage(B("AppLifecycleState.resumed")), "AppLifecycleState.resumed");
  // Empty bytes are the empty string here, whereas the JSON codec reads them as null.
  EXPECT_EQ(DecodeStringMessage({}), "");
}

}  // namespace
}  // namespace rumo
