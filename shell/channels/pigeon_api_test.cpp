#include "shell/channels/pigeon_api.h"

#include <gtest/gtest.h>

#include "shell/channels/codec_writer.h"
#include "shell/testing/channel_harness.h"

namespace rumo {
namespace {

constexpr char kPrefix[] = "dev.flutter.pigeon.example.ExampleApi";

class PigeonApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PigeonApi api(harness_.messenger(), kPrefix, {129, 130});
    api.Handle("echo", [](const ValueList& args) -> Result<Value> { return Value(args); });
    api.Handle("fail", [](const ValueList&) -> Result<Value> { return Error("it failed", "coded"); });
    api.Handle("first", [](const ValueList& args) -> Result<Value> { return Value(Element(args, 0).AsString()); });
    // Answers the class 130 holding the enum 129 with index 1.
    api.HandleEncoded("typed", [](const ValueList&, Bytes& out) -> Status {
      AppendExtensionType(out, 130);
      CodecWriter writer(out);
      writer.ListHeader(1);
      AppendExtensionType(out, 129);
      writer.Int64(1);
      return Status::Ok();
    });
  }

  Bytes Send(const std::string& method, Bytes message) {
    return harness_.SendForBytes(std::string(kPrefix) + "." + method, std::move(message)).get();
  }

  test_kit::ChannelHarness harness_;
};

TEST_F(PigeonApiTest, RepliesAreListsOfTheResultOrTheError) {
  // [class 130 [enum 129 index 2]] in, the same values (types read away) back.
  Bytes reply = Send("echo", {12, 1, 130, 12, 1, 129, 4, 2, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(DecodeValue(reply).value(), Value(ValueList{Value(ValueList{Value(ValueList{Value(int64_t{2})})})}));

  EXPECT_EQ(DecodeValue(Send("fail", EncodeValue(Value(ValueList{})))).value(),
            Value(ValueList{Value("coded"), Value("it failed"), Value()}));
  // An argument of another kind than the handler reads.
  Value wrong = DecodeValue(Send("first", EncodeValue(Value(ValueList{Value(int32_t{1})})))).value();
  ASSERT_EQ(wrong.AsList().size(), 3u);
  EXPECT_EQ(wrong.AsList()[0], Value("error"));
  // An empty message is null: a method without arguments.
  EXPECT_EQ(DecodeValue(Send("echo", {})).value(), Value(ValueList{Value(ValueList{})}));

  EXPECT_EQ(Send("typed", EncodeValue(Value())), (Bytes{12, 1, 130, 12, 1, 129, 4, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PigeonApiTest, UndecodableMessagesAndUnknownMethodsGetTheEmptyReply) {
  EXPECT_TRUE(Send("echo", {12, 1, 131, 0}).empty());  // a type byte the API does not declare
  EXPECT_TRUE(Send("echo", {12, 2, 0}).empty());        // truncated
  EXPECT_TRUE(Send("echo", {0, 0}).empty());            // trailing bytes
  EXPECT_TRUE(Send("unknown", EncodeValue(Value(ValueList{}))).empty());
}

}  // namespace
}  // namespace rumo
