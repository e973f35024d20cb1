#include "engine/bridge_frames.h"

#include <cstring>

namespace rumo::engine {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  std::vector<uint8_t> body;
  body.push_back(static_cast<uint8_t>(frame.type));
  switch (frame.type) {
    case FrameType::kMessage:
      PutU32(body, frame.id);
      body.push_back(static_cast<uint8_t>(frame.channel.size()));
      body.push_back(static_cast<uint8_t>(frame.channel.size() >> 8));
      body.insert(body.end(), frame.channel.begin(), frame.channel.end());
      break;
    case FrameType::kReply:
      PutU32(body, frame.id);
      break;
    case FrameType::kClose:
    case FrameType::kEvent:
      break;
  }
  body.insert(body.end(), frame.payload.begin(), frame.payload.end());
  std::vector<uint8_t> out;
  out.reserve(body.size() + 4);
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::optional<Frame> DecodeFrameBody(const uint8_t* body, size_t size) {
  if (size < 1) return std::nullopt;
  Frame frame;
  frame.type = static_cast<FrameType>(body[0]);
  const uint8_t* p = body + 1;
  size_t left = size - 1;
  switch (frame.type) {
    case FrameType::kMessage: {
      if (left < 6) return std::nullopt;
      frame.id = GetU32(p);
      size_t channel_size = size_t{p[4]} | size_t{p[5]} << 8;
      p += 6;
      left -= 6;
      if (channel_size > left) return std::nullopt;
      frame.channel.assign(reinterpret_cast<const char*>(p), channel_size);
      p += channel_size;
      left -= channel_size;
      break;
    }
    case FrameType::kReply:
      if (left < 4) return std::nullopt;
      frame.id = GetU32(p);
      p += 4;
      left -= 4;
      break;
    case FrameType::kClose:
      if (left != 0) return std::nullopt;
      break;
    case FrameType::kEvent:
      break;
    default:
      return std::nullopt;
  }
  frame.payload.assign(p, p + left);
  return frame;
}

}  // namespace rumo::engine
