// The stand-in engine's end of the bridge: a Unix-domain stream socket to the
// driver. Sending is safe from any thread; receiving belongs to one reader.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bridge_frames.h"

namespace rumo::engine {

class BridgeConnection {
 public:
  // Connects to the driver listening at `path`; on failure returns null and
  // sets `error`.
  static std::unique_ptr<BridgeConnection> Connect(const std::string& path, std::string& error);

  // Takes ownership of a connected socket.
  explicit BridgeConnection(int fd) : fd_(fd) {}
  ~BridgeConnection();
  BridgeConnection(const BridgeConnection&) = delete;
  BridgeConnection& operator=(const BridgeConnection&) = delete;

  // Writes the frame whole, its head and payload in one gathered write. False
  // once the connection is broken, and for a frame that cannot be framed
  // (FrameFits), of which nothing is written.
  bool Send(const Frame& frame);
  // The same for a payload that lies elsewhere (a message its sender still
  // owns): written from where it is, never copied.
  bool Send(FrameType type, uint32_t id, std::string_view channel, std::span<const uint8_t> payload);
  // Blocks for the next well-formed frame; nullopt at end of stream, on a
  // read error or on a length that no frame may have. A body that does not
  // fit its type is skipped.
  std::optional<Frame> Receive();
  // Ends the connection both ways; a blocked Receive returns.
  void ShutDown();
  // Hands back the payload of a received frame once it has been handled, from
  // any thread: the next large payload is read into that memory, already
  // backed by the kernel, instead of fresh memory whose page faults would
  // cost more than the bytes. One buffer of up to 64 MiB is kept.
  void Recycle(std::vector<uint8_t> payload);

 private:
  // Reads what the socket has into the read-ahead buffer (at least one
  // byte); false at end of stream or on an error.
  bool FillBuffer();
  bool Buffer(size_t size);
  // Moves `size` payload bytes into `payload`: the read-ahead first, the rest
  // straight from the socket.
  bool ReadPayload(std::vector<uint8_t>& payload, size_t size);
  bool Skip(size_t size);
  bool ReadExactly(uint8_t* data, size_t size);

  const int fd_;
  std::mutex send_mutex_;
  // Bytes read ahead of the frame being decoded: [read_begin_, read_end_).
  // Small frames come from here, many per read; made on the first Receive.
  std::vector<uint8_t> read_buffer_;
  size_t read_begin_ = 0;
  size_t read_end_ = 0;
  // A handled payload's memory, kept for the next large one.
  std::mutex spare_mutex_;
  std::vector<uint8_t> spare_;
};

}  // namespace rumo::engine
