#include "engine/bridge_frames.h"

#include <gtest/gtest.h>

namespace rumo::engine {
namespace {

TEST(BridgeFrames, EncodesEachTypeExactly) {
  Frame message{FrameType::kMessage, 7, "ab", {0x00, 0x01}};
  EXPECT_EQ(EncodeFrame(message),
            (std::vector<uint8_t>{11, 0, 0, 0, 1, 7, 0, 0, 0, 2, 0, 'a', 'b', 0x00, 0x01}));
  Frame reply{FrameType::kReply, 0x01020304, "", {}};
  EXPECT_EQ(EncodeFrame(reply), (std::vector<uint8_t>{5, 0, 0, 0, 2, 4, 3, 2, 1}));
  Frame event{FrameType::kEvent, 0, "", {'{', '}'}};
  EXPECT_EQ(EncodeFrame(event), (std::vector<uint8_t>{3, 0, 0, 0, 4, '{', '}'}));
}

TEST(BridgeFrames, DecodesWhatItEncodes) {
  for (const Frame& f : {Frame{FrameType::kMessage, 9, "flutter/platform", {1, 2, 3}},
                         Frame{FrameType::kReply, 3, "", {}}, Frame{FrameType::kClose, 0, "", {}}}) {
    auto bytes = EncodeFrame(f);
    auto decoded = DecodeFrameBody(bytes.data() + 4, bytes.size() - 4);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type, f.type);
    EXPECT_EQ(decoded->id, f.id);
    EXPECT_EQ(decoded->channel, f.channel);
    EXPECT_EQ(decoded->payload, f.payload);
  }
}

TEST(BridgeFrames, RejectsBodiesThatDoNotFitTheirType) {
  const std::vector<std::vector<uint8_t>> bad = {
      {},                          // no type
      {9},                         // unknown type
      {1, 1, 0, 0},                // message cut inside the id
      {1, 1, 0, 0, 0, 5, 0, 'a'},  // channel longer than the body
      {2, 1, 0},                   // reply cut inside the id
      {3, 0},                      // close with a field
  };
  for (const auto& body : bad) EXPECT_FALSE(DecodeFrameBody(body.data(), body.size()));
}

}  // namespace
}  // namespace rumo::engine
