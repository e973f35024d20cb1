// One large method call on its way in, step by step as the host meets it:
// the stand-in engine's reader takes the frame off a Unix socket, the host
// copies the engine's buffer (which lives only during the callback), and the
// dispatcher hands the call to a handler that reads every byte of it. For
// each step: the minor page faults per 4 KiB page of the payload, the peak
// growth of resident memory while it ran and what it left resident, per
// payload byte. Fresh memory written once costs one fault per page (fewer
// where huge pages back it, which the peak growth still shows), so the sum
// over the steps tells how many times the message was written to fresh
// memory.
//
//   build/bin/large_message_bench [--mib 64]
//
// Two handlers are measured, each in a process of its own (so that no step
// reuses memory an earlier one freed): one that reads the call in place
// ("encoded", as the database's statements), one that gets a Value tree.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "engine/bridge_connection.h"
#include "engine/bridge_frames.h"
#include "shell/base/allocator_tuning.h"
#include "shell/base/main_queue.h"
#include "shell/base/task_pool.h"
#include "shell/channels/channel_dispatcher.h"
#include "shell/channels/standard_codec.h"

namespace {

using rumo::Bytes;

constexpr const char* kChannel = "plugins.flutter.io/bench";
constexpr size_t kPage = 4096;

long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A field of /proc/self/status, in bytes.
long long StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      return std::atoll(line.c_str() + length + 1) * 1024;
    }
  }
  return 0;
}

// Resets the peak resident size to the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Mark {
  Mark() {
    ResetPeak();
    faults = MinorFaults();
    rss = StatusBytes("VmRSS");
    anon = StatusBytes("RssAnon");
  }
  long faults;
  long long rss;
  long long anon;
};

// Faults count fresh 4 KiB pages; where huge pages back a buffer they count
// far fewer, so the peak growth (memory written while the step ran, freed
// or not) is printed beside them.
void Print(const char* step, const Mark& before, size_t payload) {
  const long faults = MinorFaults();
  const long long peak = StatusBytes("VmHWM");
  const long long anon = StatusBytes("RssAnon");
  const double pages = static_cast<double>(payload) / kPage;
  const double bytes = static_cast<double>(payload);
  std::printf("  %-22s %6.3f faults/page  peak growth %6.3f  kept %6.3f (per payload byte)\n", step,
              (faults - before.faults) / pages, static_cast<double>(peak - before.rss) / bytes,
              static_cast<double>(anon - before.anon) / bytes);
}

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

// Reads every byte, so that a lazy path cannot look cheaper than it is.
uint64_t Sum(const uint8_t* data, size_t size) {
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += 64) sum += data[i];
  return sum;
}

int Run(size_t payload_size, bool encoded) {
  std::printf("%zu MiB byte list, %s handler:\n", payload_size >> 20, encoded ? "encoded" : "Value");
  const std::string method = encoded ? "put" : "putValue";
  Bytes call = rumo::EncodeMethodCall({method, rumo::Value(std::vector<uint8_t>(payload_size, 7))});
  const Bytes frame = rumo::engine::EncodeFrame(
      rumo::engine::Frame{rumo::engine::FrameType::kMessage, 1, kChannel, std::move(call)});
  call = {};

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 1;
  std::thread peer([&] {
    SendAll(fds[1], frame.data(), frame.size());
    ::close(fds[1]);
  });
  rumo::engine::BridgeConnection bridge(fds[0]);

  // The pool's threads exist before anything is measured.
  rumo::TaskPool tasks;
  rumo::MainQueue main_queue;
  rumo::ChannelDispatcher dispatcher(tasks, main_queue, [](const std::string&, Bytes) { return rumo::Status::Ok(); });
  auto channel = dispatcher.OpenChannel(kChannel);
  uint64_t seen = 0;
  channel->HandleEncoded("put", [&](const rumo::EncodedCall& c) -> rumo::Result<Bytes> {
    rumo::ByteView bytes = c.arguments.AsBytes();
    seen = Sum(bytes.data(), bytes.size());
    return rumo::EncodeSuccessEnvelope(rumo::Value());
  });
  channel->Handle("putValue", [&](const rumo::Value& arguments) -> rumo::MethodResult {
    const std::vector<uint8_t>& bytes = arguments.AsBytes();
    seen = Sum(bytes.data(), bytes.size());
    return rumo::Value();
  });
  {
    std::promise<void> warm;
    tasks.Submit([&] { warm.set_value(); });
    warm.get_future().wait();
  }

  Mark start;
  Mark before;
  auto received = bridge.Receive();
  if (!received) return 1;
  Print("stand-in reader", before, payload_size);

  // As EngineHost::OnPlatformMessage: the engine's buffer is copied.
  before = Mark();
  Bytes owned(received->payload.begin(), received->payload.end());
  Print("host copy", before, payload_size);

  before = Mark();
  std::promise<Bytes> replied;
  dispatcher.Dispatch(kChannel, std::move(owned), [&](Bytes reply) { replied.set_value(std::move(reply)); });
  Bytes reply = replied.get_future().get();
  Print("dispatch and handler", before, payload_size);
  const double pages = static_cast<double>(payload_size) / kPage;
  std::printf("  %-22s %6.3f faults/page\n", "whole way in", (MinorFaults() - start.faults) / pages);

  peer.join();
  bool ok = !reply.empty() && reply[0] == 0 && seen == Sum(std::vector<uint8_t>(payload_size, 7).data(), payload_size);
  if (!ok) std::printf("  the handler did not see the payload\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  rumo::TuneAllocatorForChannelTraffic();
  size_t mib = 64;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
      mib = std::strtoul(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--mib N]\n", argv[0]);
      return 2;
    }
  }
  std::fflush(stdout);
  int failed = 0;
  for (bool encoded : {true, false}) {
    pid_t child = ::fork();
    if (child == 0) {
      int rc = Run(mib << 20, encoded);
      std::fflush(stdout);
      std::_Exit(rc);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
  }
  return failed;
}
