// The stand-in engine's end of the bridge: a Unix-domain stream socket to the
// driver. Sending is safe from any thread; receiving belongs to one reader.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

  // False once the connection is broken.
  bool Send(const Frame& frame);
  // Blocks for the next well-formed frame; nullopt at end of stream, on a
  // read error or on a length that no frame may have. A body that does not
  // fit its type is skipped.
  std::optional<Frame> Receive();
  // Ends the connection both ways; a blocked Receive returns.
  void ShutDown();

 private:
  bool ReadExactly(uint8_t* data, size_t size);

  const int fd_;
  std::mutex send_mutex_;
};

}  // namespace rumo::engine
