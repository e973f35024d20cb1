/*
 * Translates between Frame values and the bridge's wire bytes, keeping no state. Both encoders go
 * through AppendHead, whose length field relies on HeadSize, so a change to a type's fields must
 * be made in both and in DecodeFrameHead. That function is the one parser of heads;
 * DecodeFrameBody runs it on a whole body and copies the result out. The encoders do not check
 * sizes themselves: FrameFits tells beforehand whether the length fields can hold them.
 */
#include "engine/bridge_frames.h"

#include <limits>

namespace rumo::engine {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened before shifting, since a plain uint8_t promotes to signed int and 0x80 <<
  // 24 does not fit there.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The channel counts for messages only: "ab" gives 1 + 4 + 2 + 2 = 9, while a reply is 5 whatever
// its channel holds.
size_t HeadSize(FrameType type, std::string_view channel) {
  switch (type) {
    case FrameType::kMessage:
      return 1 + 4 + 2 + channel.size();
    case FrameType::kReply:
      return 1 + 4;
    case FrameType::kClose:
    case FrameType::kEvent:
      break;
  }
  return 1;
}

// Appends the length and the head; `out` should have room for the payload too.
void AppendHead(std::vector<uint8_t>& out, FrameType type, uint32_t id, std::string_view channel,
                size_t payload_size) {
  // The length covers head and payload but not its own four bytes.
  PutU32(out, static_cast<uint32_t>(HeadSize(type, channel) + payload_size));
  out.push_back(static_cast<uint8_t>(type));
  switch (type) {
    case FrameType::kMessage:
      PutU32(out, id);
      out.push_back(static_cast<uint8_t>(channel.size()));
      out.push_back(static_cast<uint8_t>(channel.size() >> 8));
      out.insert(out.end(), channel.begin(), channel.end());
      break;
    case FrameType::kReply:
      PutU32(out, id);
      break;
    case FrameType::kClose:
    case FrameType::kEvent:
      break;
  }
}

}  // namespace

bool FrameFits(FrameType type, std::string_view channel, size_t payload_size) {
  if (type == FrameType::kMessage && channel.size() > kMaxChannelSize) return false;
  // The head is subtracted from the limit rather than added to the payload size, so the test
  // cannot wrap. A reply may carry up to 4294967295 - 5 bytes.
  return payload_size <= std::numeric_limits<uint32_t>::max() - HeadSize(type, channel);
}

bool FrameFits(const Frame& frame) { return FrameFits(frame.type, frame.channel, frame.payload.size()); }

std::vector<uint8_t> EncodeFrameHead(FrameType type, uint32_t id, std::string_view channel, size_t payload_size) {
  std::vector<uint8_t> out;
  out.reserve(4 + HeadSize(type, channel));
  AppendHead(out, type, id, channel, payload_size);
  return out;
}

std::vector<uint8_t> EncodeFrameHead(const Frame& frame) {
  return EncodeFrameHead(frame.type, frame.id, frame.channel, frame.payload.size());
}

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  std::vector<uint8_t> out;
  out.reserve(4 + HeadSize(frame.type, frame.channel) + frame.payload.size());
  AppendHead(out, frame.type, frame.id, frame.channel, frame.payload.size());
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

HeadStatus DecodeFrameHead(const uint8_t* body, size_t available, size_t body_size, FrameHead& head) {
  // `body_size` is final while `available` grows, so each step tests for malformed first: a body
  // that can never fit is refused without waiting for more.
  if (body_size < 1) return HeadStatus::kMalformed;
  if (available < 1) return HeadStatus::kNeedMore;
  // Clears what an earlier call left; the fields are meaningful only when kDecoded is returned.
  head = FrameHead{};
  head.type = static_cast<FrameType>(body[0]);
  switch (head.type) {
    case FrameType::kMessage: {
      if (body_size < 7) return HeadStatus::kMalformed;
      if (available < 7) return HeadStatus::kNeedMore;
      head.id = GetU32(body + 1);
      size_t channel_size = size_t{body[5]} | size_t{body[6]} << 8;
      head.size = 7 + channel_size;
      // With length bytes 2, 0 the head is 7 + 2 = 9 bytes, and a body of 8 is refused.
      if (head.size > body_size) return HeadStatus::kMalformed;
      if (head.size > available) return HeadStatus::kNeedMore;
      head.channel = std::string_view(reinterpret_cast<const char*>(body + 7), channel_size);
      return HeadStatus::kDecoded;
    }
    case FrameType::kReply:
      if (body_size < 5) return HeadStatus::kMalformed;
      if (available < 5) return HeadStatus::kNeedMore;
      head.id = GetU32(body + 1);
      head.size = 5;
      return HeadStatus::kDecoded;
    case FrameType::kClose:
      // Judged by the announced size, so an extra field shows from the type byte alone.
      if (body_size != 1) return HeadStatus::kMalformed;
      head.size = 1;
      return HeadStatus::kDecoded;
    case FrameType::kEvent:
      head.size = 1;
      return HeadStatus::kDecoded;
  }
  // Reached by type bytes that match no enumerator.
  return HeadStatus::kMalformed;
}

std::optional<Frame> DecodeFrameBody(const uint8_t* body, size_t size) {
  FrameHead head;
  if (DecodeFrameHead(body, size, size, head) != HeadStatus::kDecoded) return std::nullopt;
  Frame frame;
  frame.type = head.type;
  frame.id = head.id;
  // Copies the view, so the frame does not depend on `body` afterwards.
  frame.channel.assign(head.channel);
  frame.payload.assign(body + head.size, body + size);
  return frame;
}

}  // namespace rumo::engine
