// The stand-in engine's end of the bridge moving one 16 MiB frame over a
// Unix-domain socket pair: into the host (Receive), out of it (Send), and a
// message answered by a reply of the same size (both ends our code). Beside
// them, the floor: the same bytes moved by plain send and recv between
// buffers allocated once.
//
//   build/bin/bridge_bench [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
//
// The peer of each benchmark runs on a thread of its own and does as little
// as the socket allows, so the figures are the bridge's own cost.
//
// The process's allocator is tuned as the host's is. A received payload is a
// vector of 16 MiB; above the allocator's mmap threshold a new one would be
// fresh memory from the kernel, whose page faults cost more than moving the
// bytes (by far so on a virtual machine). As in the stand-in engine, each
// payload is handed back to the reader once handled, and the next is read
// into its memory.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <semaphore>
#include <thread>
#include <vector>

#include "engine/bridge_connection.h"
#include "engine/bridge_frames.h"

namespace rumo::engine {
namespace {

constexpr size_t kPayloadSize = 16u << 20;
constexpr const char* kChannel = "plugins.flutter.io/bench";

std::vector<uint8_t> Payload() {
  std::vector<uint8_t> payload(kPayloadSize);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + 7);
  return payload;
}

// Both ends of a connected Unix-domain stream socket pair; each end is
// either handed to a BridgeConnection or closed here.
struct SocketPair {
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  int Take(int i) {
    int fd = fds[i];
    fds[i] = -1;
    return fd;
  }
  int fds[2];
};

bool SendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool RecvAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, MSG_WAITALL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void Check(benchmark::State& state, bool ok, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// Send: the host writes a 16 MiB MESSAGE; the peer reads it into a buffer
// it reuses and says when the last byte is in.
void BM_BridgeSend(benchmark::State& state) {
  SocketPair pair;
  BridgeConnection bridge(pair.Take(0));
  const Frame frame{FrameType::kMessage, 1, kChannel, Payload()};
  const size_t frame_size = EncodeFrame(Frame{FrameType::kMessage, 1, kChannel, {}}).size() + kPayloadSize;
  std::counting_semaphore<> received(0);
  std::thread peer([&, fd = pair.fds[1]] {
    std::vector<uint8_t> sink(frame_size);
    while (RecvAll(fd, sink.data(), sink.size())) received.release();
    received.release();
  });
  for (auto _ : state) {
    Check(state, bridge.Send(frame), "send failed");
    received.acquire();
  }
  bridge.ShutDown();
  peer.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame_size));
}
BENCHMARK(BM_BridgeSend)->UseRealTime()->Unit(benchmark::kMillisecond);

// Receive: the peer writes a 16 MiB MESSAGE, encoded once, whenever the host
// asks for one; the host decodes it into a frame of its own.
void BM_BridgeReceive(benchmark::State& state) {
  SocketPair pair;
  BridgeConnection bridge(pair.Take(0));
  const std::vector<uint8_t> bytes = EncodeFrame(Frame{FrameType::kMessage, 1, kChannel, Payload()});
  std::counting_semaphore<> wanted(0);
  bool stop = false;
  std::thread peer([&, fd = pair.fds[1]] {
    for (;;) {
      wanted.acquire();
      if (stop || !SendAll(fd, bytes.data(), bytes.size())) return;
    }
  });
  for (auto _ : state) {
    wanted.release();
    auto frame = bridge.Receive();
    Check(state, frame && frame->payload.size() == kPayloadSize, "receive failed");
    // Handled: its memory goes back to the reader, as the stand-in's does.
    if (frame) bridge.Recycle(std::move(frame->payload));
  }
  stop = true;
  wanted.release();
  peer.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BridgeReceive)->UseRealTime()->Unit(benchmark::kMillisecond);

// There and back: a 16 MiB MESSAGE out, answered by a REPLY of the same
// payload from a peer that is a BridgeConnection too. Counts both ways.
void BM_BridgeRoundTrip(benchmark::State& state) {
  SocketPair pair;
  BridgeConnection bridge(pair.Take(0));
  BridgeConnection echo(pair.Take(1));
  std::thread peer([&] {
    while (auto frame = echo.Receive()) {
      Frame reply{FrameType::kReply, frame->id, {}, std::move(frame->payload)};
      if (!echo.Send(reply)) return;
      echo.Recycle(std::move(reply.payload));
    }
  });
  const Frame frame{FrameType::kMessage, 1, kChannel, Payload()};
  for (auto _ : state) {
    Check(state, bridge.Send(frame), "send failed");
    auto reply = bridge.Receive();
    Check(state, reply && reply->payload.size() == kPayloadSize, "reply missing");
    if (reply) bridge.Recycle(std::move(reply->payload));
  }
  bridge.ShutDown();
  peer.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * EncodeFrame(frame).size()));
}
BENCHMARK(BM_BridgeRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor: 16 MiB from one buffer to another through the same kind of
// socket, with plain send and recv.
void BM_SocketFloor(benchmark::State& state) {
  SocketPair pair;
  const std::vector<uint8_t> bytes = Payload();
  std::counting_semaphore<> received(0);
  std::thread peer([&, fd = pair.fds[1]] {
    std::vector<uint8_t> sink(bytes.size());
    while (RecvAll(fd, sink.data(), sink.size())) received.release();
    received.release();
  });
  for (auto _ : state) {
    Check(state, SendAll(pair.fds[0], bytes.data(), bytes.size()), "send failed");
    received.acquire();
  }
  ::shutdown(pair.fds[0], SHUT_RDWR);
  peer.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SocketFloor)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rumo::engine
