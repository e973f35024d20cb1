/*
 * Pins down the wire format by exact bytes, then checks that encoding and decoding agree and that
 * bodies or frames outside the format are refused. The exact-byte test matters on its own, because
 * a round trip would still pass if both directions changed together. The partial-head cases cover
 * what a reader needs when a body arrives in pieces. No sockets or threads are involved, and the
 * tests share no state.
 */
#include "engine/bridge_frames.h"

#include <gtest/gtest.h>

#include <utility>

namespace rumo::engine {
namespace {

TEST(BridgeFrames, EncodesEachTypeExactly) {
  Frame message{FrameType::kMessage, 7, "ab", {0x00, 0x01}};
  // The length is 1 + 4 + 2 for the fixed fields, 2 for "ab" and 2 for the payload: 11.
  EXPECT_EQ(EncodeFrame(message),
            (std::vector<uint8_t>{11, 0, 0, 0, 1, 7, 0, 0, 0, 2, 0, 'a', 'b', 0x00, 0x01}));
  // Four different id bytes make the order visible: 0x01020304 goes out as 4, 3, 2, 1.
  Frame reply{FrameType::kReply, 0x01020304, "", {}};
  EXPECT_EQ(EncodeFrame(reply), (std::vector<uint8_t>{5, 0, 0, 0, 2, 4, 3, 2, 1}));
  Frame event{FrameType::kEvent, 0, "", {'{', '}'}};
  EXPECT_EQ(EncodeFrame(event), (std::vector<uint8_t>{3, 0, 0, 0, 4, '{', '}'}));
}

TEST(BridgeFrames, DecodesWhatItEncodes) {
  for (const Frame& f : {Frame{FrameType::kMessage, 9, "flutter/platform", {1, 2, 3}},
                         Frame{FrameType::kReply, 3, "", {}}, Frame{FrameType::kClose, 0, "", {}}}) {
    auto bytes = EncodeFrame(f);
    // DecodeFrameBody takes the body alone, so the 4-byte length is stepped over.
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
  // The empty body may pass a null pointer; the decoder returns on the zero size before reading
  // from it.
  for (const auto& body : bad) EXPECT_FALSE(DecodeFrameBody(body.data(), body.size()));
}

TEST(BridgeFrames, HeadThenPayloadIsTheWholeFrame) {
  for (const Frame& f : {Frame{FrameType::kMessage, 9, "flutter/platform", {1, 2, 3}},
                         Frame{FrameType::kMessage, 0, "", {}}, Frame{FrameType::kReply, 3, "", {4}},
                         Frame{FrameType::kClose, 0, "", {}}, Frame{FrameType::kEvent, 0, "", {'{', '}'}}}) {
    // The length written here already counts the payload, which is why appending the bytes alone
    // completes the frame.
    std::vector<uint8_t> bytes = EncodeFrameHead(f);
    bytes.insert(bytes.end(), f.payload.begin(), f.payload.end());
    EXPECT_EQ(bytes, EncodeFrame(f));
  }
}

// The head is judged from the first bytes of a body of a known size: more
// bytes are wanted until it is whole, and a body that cannot fit its type is
// refused as soon as that shows.
TEST(BridgeFrames, DecodesTheHeadFromTheFirstBytes) {
  // The head is 9 bytes, 7 fixed and 2 of channel, and the last two bytes are payload. So 6
  // available bytes stop inside the channel length, 8 stop inside the channel, and 9 are enough.
  const std::vector<uint8_t> message = {1, 7, 0, 0, 0, 2, 0, 'a', 'b', 0xEE, 0xFF};
  struct Case {
    std::vector<uint8_t> body;
    size_t available;
    HeadStatus status;
    size_t head_size;
  };
  const std::vector<Case> cases = {
      {message, 0, HeadStatus::kNeedMore, 0},
      {message, 6, HeadStatus::kNeedMore, 0},
      {message, 8, HeadStatus::kNeedMore, 0},
      {message, 9, HeadStatus::kDecoded, 9},
      {message, 11, HeadStatus::kDecoded, 9},
      {{1, 7, 0, 0, 0, 9, 0, 'a', 'b'}, 7, HeadStatus::kMalformed, 0},  // channel past the body
      {{1, 7, 0, 0}, 1, HeadStatus::kMalformed, 0},                     // too short for a message
      {{2, 3, 0, 0, 0}, 4, HeadStatus::kNeedMore, 0},
      {{2, 3, 0, 0, 0, 1}, 5, HeadStatus::kDecoded, 5},
      {{3}, 1, HeadStatus::kDecoded, 1},
      {{3, 0}, 1, HeadStatus::kMalformed, 0},  // close with a field
      {{4, '{', '}'}, 1, HeadStatus::kDecoded, 1},
      {{9, 0, 0}, 1, HeadStatus::kMalformed, 0},
      {{}, 0, HeadStatus::kMalformed, 0},
  };
  for (const Case& c : cases) {
    FrameHead head;
    HeadStatus status = DecodeFrameHead(c.body.data(), c.available, c.body.size(), head);
    EXPECT_EQ(status, c.status) << "body of " << c.body.size() << ", " << c.available << " available";
    // For the other results the head may be partly filled, so its size is not compared.
    if (status == HeadStatus::kDecoded) {
      EXPECT_EQ(head.size, c.head_size);
    }
  }
  FrameHead head;
  ASSERT_EQ(DecodeFrameHead(message.data(), message.size(), message.size(), head), HeadStatus::kDecoded);
  EXPECT_EQ((std::pair{head.type, head.id}), (std::pair{FrameType::kMessage, 7u}));
  // The view points into `message`, which must outlive it.
  EXPECT_EQ(head.channel, "ab");
}

TEST(BridgeFrames, FramesThatCannotBeFramed) {
  EXPECT_TRUE(FrameFits(Frame{FrameType::kMessage, 1, std::string(kMaxChannelSize, 'c'), {}}));
  // 65536 does not fit in 16 bits; 65535 above is the last length that does.
  EXPECT_FALSE(FrameFits(Frame{FrameType::kMessage, 1, std::string(kMaxChannelSize + 1, 'c'), {}}));
  // A reply has no channel field, so an overlong channel is not written and does not count.
  EXPECT_TRUE(FrameFits(Frame{FrameType::kReply, 1, std::string(kMaxChannelSize + 1, 'c'), {}}));
}

}  // namespace
}  // namespace rumo::engine
