/*
 * Drives BridgeConnection over real Unix socket pairs and compares what it reads and writes with
 * bytes built here or by EncodeFrame. Each test opens a Pair, hands `ours` to a connection, and
 * either plays the far end with plain socket calls or gives `peer` to a second connection. Reading
 * tests feed bytes from a writer thread and check the frames in order; writing tests collect raw
 * bytes and compare them with the encoding. Transfers that may fill the socket run on a thread of
 * their own, joined before the data they refer to goes away.
 */
#include "engine/bridge_connection.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace rumo::engine {
namespace {

// A connected socket pair: `ours` goes to a BridgeConnection, `peer` is
// driven by the test with plain socket calls.
struct Pair {
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) ADD_FAILURE() << "socketpair";
    ours = fds[0];
    peer = fds[1];
  }
  ~Pair() {
    // Only `peer` is closed here, and only while it is still the test's: a test that hands it to a
    // second connection leaves -1 behind.
    if (peer >= 0) ::close(peer);
  }
  int ours = -1;
  int peer = -1;
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // 131 is odd, so the low byte runs through 256 values before repeating; adding i >> 16 shifts
  // the pattern every 64 KiB, so a displaced large block shows too. With seed 1, byte 0 is 1 and
  // byte 65536 is 2.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + seed + (i >> 16));
  return bytes;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Puts the little-endian length before a raw body, valid or not, which EncodeFrame could not
// produce: {9, 1, 2, 3} becomes 4, 0, 0, 0, 9, 1, 2, 3.
std::vector<uint8_t> LengthAnd(const std::vector<uint8_t>& body) {
  auto n = static_cast<uint32_t>(body.size());
  std::vector<uint8_t> out = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 24)};
  Append(out, body);
  return out;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
    // far end into an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits until the other end has read everything written so far, so that the
// next write arrives on its own.
void WaitUntilRead(int fd) {
  // The count bounds the wait, so a reader that has stopped cannot hang the writer here.
  for (int i = 0; i < 200000; ++i) {
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0) return;
    std::this_thread::yield();
  }
}

void ExpectFrame(const std::optional<Frame>& got, const Frame& want) {
  ASSERT_TRUE(got);
  EXPECT_EQ(got->type, want.type);
  EXPECT_EQ(got->id, want.id);
  EXPECT_EQ(got->channel, want.channel);
  // Compared as a bool so that a mismatch reports two sizes instead of printing a megabyte of
  // bytes.
  EXPECT_TRUE(got->payload == want.payload) << got->payload.size() << " bytes, want " << want.payload.size();
}

// Frames of every type and of sizes on both sides of the read-ahead buffer,
// among bodies that must be skipped.
struct Stream {
  // What Receive should return, in order; `bytes` also holds the bodies to be skipped, which have
  // no entry here.
  std::vector<Frame> frames;
  std::vector<uint8_t> bytes;
};

Stream MixedStream() {
  Stream s;
  auto add = [&](Frame f) {
    // Encoding must come before the move below, which empties the frame.
    Append(s.bytes, EncodeFrame(f));
    s.frames.push_back(std::move(f));
  };
  auto skip = [&](const std::vector<uint8_t>& body) { Append(s.bytes, LengthAnd(body)); };
  add({FrameType::kMessage, 1, "flutter/platform", Pattern(40, 1)});
  skip({9, 1, 2, 3});  // unknown type
  add({FrameType::kReply, 2, "", {}});
  add({FrameType::kEvent, 0, "", {'{', '}'}});
  skip({3, 0});  // close with a field
  add({FrameType::kMessage, 0, std::string(kMaxChannelSize, 'c'), Pattern(3, 2)});
  add({FrameType::kMessage, 3, "big", Pattern(300 << 10, 3)});
  std::vector<uint8_t> cut_channel = Pattern(1000, 4);
  // Pattern with seed 4 starts with byte 4, the event type, which would make this a valid frame.
  cut_channel[0] = 1;  // a message whose channel runs past its body
  // The channel length reads 0xFFFF, so the head would need 7 + 65535 bytes of a 1000-byte body.
  cut_channel[5] = cut_channel[6] = 0xFF;
  skip(cut_channel);
  std::vector<uint8_t> big_unknown = Pattern(200 << 10, 5);  // larger than the read-ahead
  // No FrameType has the value 0.
  big_unknown[0] = 0;
  skip(big_unknown);
  add({FrameType::kReply, 4, "", Pattern(1 << 20, 6)});
  add({FrameType::kClose, 0, "", {}});
  return s;
}

TEST(BridgeConnection, ReadsFramesThatArriveAFewBytesAtATime) {
  Pair pair;
  BridgeConnection bridge(pair.ours);
  const Stream stream = MixedStream();
  std::thread writer([&] {
    // The small pieces split lengths and heads at shifting places; the 4096 keeps the whole stream
    // from taking too many writes.
    static constexpr size_t kPieces[] = {1, 2, 3, 5, 7, 11, 13, 4096};
    size_t at = 0;
    for (size_t i = 0; at < stream.bytes.size(); ++i) {
      const size_t piece = std::min(kPieces[i % std::size(kPieces)], stream.bytes.size() - at);
      if (!WriteAll(pair.peer, stream.bytes.data() + at, piece)) return;
      at += piece;
      // Apart from the megabyte frame's middle, each piece is read on its own.
      if (at < (400 << 10) || at > stream.bytes.size() - 4096) WaitUntilRead(pair.peer);
    }
  });
  for (const Frame& want : stream.frames) ExpectFrame(bridge.Receive(), want);
  // All bytes must be written before the sending side is shut down, so that the end of the stream
  // falls exactly between two frames.
  writer.join();
  ::shutdown(pair.peer, SHUT_WR);
  EXPECT_FALSE(bridge.Receive());
}

TEST(BridgeConnection, ReadsManyFramesFromOneWrite) {
  Pair pair;
  BridgeConnection bridge(pair.ours);
  const Stream stream = MixedStream();
  // The stream is over 1.5 MiB, more than a socket normally buffers, so writing it on this thread
  // could block before the first Receive.
  std::thread writer([&] { WriteAll(pair.peer, stream.bytes.data(), stream.bytes.size()); });
  for (const Frame& want : stream.frames) ExpectFrame(bridge.Receive(), want);
  writer.join();
}

TEST(BridgeConnection, EndsOnALengthNoFrameMayHaveOrAStreamCutInsideAFrame) {
  const std::vector<uint8_t> good = EncodeFrame(Frame{FrameType::kReply, 5, "", {1, 2}});
  std::vector<uint8_t> too_long = {0x01, 0x00, 0x00, 0x20, 2};  // 512 MiB and one byte
  std::vector<uint8_t> cut = EncodeFrame(Frame{FrameType::kMessage, 6, "c", Pattern(500 << 10, 7)});
  // One payload byte is missing, so the announced length is never reached.
  cut.resize(cut.size() - 1);
  // The last tail ends the stream inside the 4-byte length itself. Each tail gets a new pair,
  // since the previous stream has ended.
  for (const auto& tail : {too_long, cut, std::vector<uint8_t>{9, 0}}) {
    Pair pair;
    BridgeConnection bridge(pair.ours);
    std::vector<uint8_t> bytes = good;
    Append(bytes, tail);
    std::thread writer([&] {
      WriteAll(pair.peer, bytes.data(), bytes.size());
      ::shutdown(pair.peer, SHUT_WR);
    });
    // The good frame ahead of the bad tail must still be delivered; only the next Receive reports
    // the end.
    ExpectFrame(bridge.Receive(), Frame{FrameType::kReply, 5, "", {1, 2}});
    EXPECT_FALSE(bridge.Receive());
    writer.join();
  }
}

TEST(BridgeConnection, SixteenMebibytesEachWay) {
  Pair pair;
  BridgeConnection host(pair.ours);
  // The exchange leaves -1 in the pair, so its destructor does not close a descriptor now used by
  // `driver`.
  BridgeConnection driver(std::exchange(pair.peer, -1));
  const Frame message{FrameType::kMessage, 7, "plugins.flutter.io/big", Pattern(16 << 20, 8)};
  const Frame reply{FrameType::kReply, 7, "", Pattern(16 << 20, 9)};
  std::thread sender([&] { EXPECT_TRUE(driver.Send(message)); });
  ExpectFrame(host.Receive(), message);
  sender.join();
  std::thread answer([&] { EXPECT_TRUE(host.Send(reply)); });
  ExpectFrame(driver.Receive(), reply);
  answer.join();
}

// A handled payload given back is the memory the next large payload is
// read into, with the new frame's bytes only; small frames and payloads
// larger than the keeping limit leave it alone.
TEST(BridgeConnection, ReadsTheNextLargePayloadIntoRecycledMemory) {
  Pair pair;
  BridgeConnection host(pair.ours);
  BridgeConnection driver(std::exchange(pair.peer, -1));
  const Frame first{FrameType::kMessage, 1, "c", Pattern(4 << 20, 1)};
  const Frame small{FrameType::kMessage, 2, "c", Pattern(100, 2)};
  // 3 MiB fits in the 4 MiB that the first payload leaves behind, so no new allocation is needed.
  const Frame second{FrameType::kMessage, 3, "c", Pattern(3 << 20, 3)};
  std::thread sender([&] {
    for (const Frame* f : {&first, &small, &second}) EXPECT_TRUE(driver.Send(*f));
  });
  auto got = host.Receive();
  ExpectFrame(got, first);
  // Noted before the payload is moved away, for comparison with where the third frame lands.
  const uint8_t* memory = got->payload.data();
  host.Recycle(std::move(got->payload));
  ExpectFrame(host.Receive(), small);
  auto again = host.Receive();
  ExpectFrame(again, second);
  EXPECT_EQ(again->payload.data(), memory);
  sender.join();
}

// An empty handler rather than SIG_IGN: an ignored signal interrupts no call, and the default
// action of SIGUSR1 ends the process.
void IgnoreSignal(int) {}

// A signal that interrupts the sender in the middle of a write makes the
// write return short; what arrives must still be each frame whole, in order.
TEST(BridgeConnection, WritesFramesWholeThroughShortWritesAndSmallReads) {
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = IgnoreSignal;  // no SA_RESTART: blocked writes return early
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

  Pair pair;
  BridgeConnection bridge(pair.ours);
  const std::vector<Frame> frames = {
      {FrameType::kMessage, 1, "a/b", Pattern(256 << 10, 10)},
      {FrameType::kEvent, 0, "", {'{', '}'}},
      {FrameType::kReply, 2, "", {}},
      {FrameType::kReply, 3, "", Pattern(300 << 10, 11)},
      {FrameType::kMessage, 0, "c", {}},
  };
  std::vector<uint8_t> want;
  for (const Frame& f : frames) Append(want, EncodeFrame(f));

  std::atomic<bool> sending{true};
  pthread_t sender_thread{};
  std::atomic<bool> started{false};
  std::thread sender([&] {
    sender_thread = pthread_self();
    // Set after `sender_thread`, and awaited before the interrupter starts, so the interrupter
    // signals a valid thread id.
    started = true;
    for (const Frame& f : frames) EXPECT_TRUE(bridge.Send(f));
    sending = false;
  });
  while (!started) std::this_thread::yield();
  std::thread interrupter([&] {
    while (sending) {
      ::pthread_kill(sender_thread, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<uint8_t> got;
  static constexpr size_t kReads[] = {1, 3, 7, 64, 1000, 5000};  // at most sizeof piece
  // Draining in small, uneven reads keeps the socket full, so the sender blocks part way through
  // its frames.
  for (size_t i = 0; got.size() < want.size(); ++i) {
    uint8_t piece[5000];
    // Capped at what is still wanted, so the last read does not wait for bytes that will not come.
    ssize_t n = ::recv(pair.peer, piece, std::min(kReads[i % std::size(kReads)], want.size() - got.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    got.insert(got.end(), piece, piece + n);
  }
  interrupter.join();  // first: it stops once the sender is done, before that thread may go
  sender.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(got == want);
}

TEST(BridgeConnection, RefusesAFrameItCannotFrameAndWritesNothingOfIt) {
  Pair pair;
  BridgeConnection bridge(pair.ours);
  // The channel is 65536 bytes, one more than the 16-bit length can announce.
  EXPECT_FALSE(bridge.Send(Frame{FrameType::kMessage, 1, std::string(kMaxChannelSize + 1, 'c'), {1}}));
  const Frame good{FrameType::kReply, 2, "", {3}};
  EXPECT_TRUE(bridge.Send(good));
  const std::vector<uint8_t> want = EncodeFrame(good);
  std::vector<uint8_t> got(want.size());
  // Had any part of the refused frame gone out, it would come first here and the comparison would
  // fail.
  ASSERT_EQ(::recv(pair.peer, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got, want);
  bridge.ShutDown();
  uint8_t more;
  // Zero means the end of the stream: nothing followed the good frame. Without the ShutDown above,
  // this read would block.
  EXPECT_EQ(::recv(pair.peer, &more, 1, 0), 0);
}

TEST(BridgeConnection, SendsAPayloadFromWhereItLies) {
  Pair pair;
  BridgeConnection bridge(pair.ours);
  const std::vector<uint8_t> payload = Pattern(100 << 10, 12);
  std::vector<uint8_t> want;
  Append(want, EncodeFrame(Frame{FrameType::kMessage, 8, "x/y", payload}));
  Append(want, EncodeFrame(Frame{FrameType::kReply, 9, "", {}}));
  std::thread sender([&] {
    EXPECT_TRUE(bridge.Send(FrameType::kMessage, 8, "x/y", payload));
    // An empty reply straight after the large payload: a wrong length or a missing byte in the
    // first frame would shift these bytes.
    EXPECT_TRUE(bridge.Send(FrameType::kReply, 9, "", {}));
  });
  std::vector<uint8_t> got(want.size());
  ASSERT_EQ(::recv(pair.peer, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size()));
  sender.join();
  EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace rumo::engine
