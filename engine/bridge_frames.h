// The frame layer of the bridge between the stand-in engine and its driver
// (the Flutter side): a 4-byte little-endian length N, then N bytes: a type
// byte and the type's fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rumo::engine {

enum class FrameType : uint8_t {
  kMessage = 1,  // both ways: u32 id (0 = no reply wanted), u16 channel length, channel, payload
  kReply = 2,    // both ways: u32 id of the message answered, payload
  kClose = 3,    // driver to host: the user asks the window to close
  kEvent = 4,    // host to driver: UTF-8 JSON object
};

struct Frame {
  FrameType type = FrameType::kClose;
  uint32_t id = 0;
  std::string channel;
  std::vector<uint8_t> payload;  // for kEvent: the JSON text
};

// Frames larger than this are refused as garbled.
constexpr uint32_t kMaxFrameSize = 512u << 20;

// The longest channel name the 16-bit length can announce.
constexpr size_t kMaxChannelSize = 0xFFFF;

// The head of a body: the type byte and the type's fields, channel included;
// the payload is all that follows. At most 1 + 4 + 2 + kMaxChannelSize bytes.
struct FrameHead {
  FrameType type = FrameType::kClose;
  uint32_t id = 0;
  std::string_view channel;  // into the bytes it was decoded from
  size_t size = 0;           // bytes of the head
};
constexpr size_t kMaxFrameHeadSize = 1 + 4 + 2 + kMaxChannelSize;

enum class HeadStatus {
  kDecoded,
  kNeedMore,   // the bytes so far are a valid start; more must arrive to tell
  kMalformed,  // the body does not fit its type, whatever follows
};

// Decodes the head of a body of `body_size` bytes from its first `available`
// bytes (available <= body_size). With the whole body available the answer
// is never kNeedMore, and agrees with DecodeFrameBody.
HeadStatus DecodeFrameHead(const uint8_t* body, size_t available, size_t body_size, FrameHead& head);

// Whether a frame can be written at all: a channel the 16-bit length can
// announce and a body the 32-bit length can.
bool FrameFits(FrameType type, std::string_view channel, size_t payload_size);
bool FrameFits(const Frame& frame);

// The 4-byte length and the head of a frame: everything before its payload.
std::vector<uint8_t> EncodeFrameHead(FrameType type, uint32_t id, std::string_view channel, size_t payload_size);
std::vector<uint8_t> EncodeFrameHead(const Frame& frame);
// The whole frame: EncodeFrameHead, then the payload.
std::vector<uint8_t> EncodeFrame(const Frame& frame);
// Decodes the body of one frame (the N bytes after the length); nullopt when
// the body does not fit its type.
std::optional<Frame> DecodeFrameBody(const uint8_t* body, size_t size);

}  // namespace rumo::engine
