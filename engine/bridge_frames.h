// The frame layer of the bridge between the stand-in engine and its driver
// (the Flutter side): a 4-byte little-endian length N, then N bytes: a type
// byte and the type's fields.
#pragma once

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

std::vector<uint8_t> EncodeFrame(const Frame& frame);
// Decodes the body of one frame (the N bytes after the length); nullopt when
// the body does not fit its type.
std::optional<Frame> DecodeFrameBody(const uint8_t* body, size_t size);

}  // namespace rumo::engine
