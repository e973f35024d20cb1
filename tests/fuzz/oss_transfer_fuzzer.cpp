// Whatever a server on the other end sends: a server on loopback answers the
// client's request with the input's bytes (after the first) and closes the
// connection, and the client runs a whole download or upload through the
// HTTP stack, its own response handling and the local files.
//
// Input: bit 0 of the first byte picks an upload over a download (GET), bit
// 1 an upload in parts (three of 128 bytes, two at a time: every request of
// it gets the same answer) over one PUT; the rest is the raw response.
//
// Checks: every transfer ends; a download leaves nothing but the target (when
// it succeeded) or at most its ".temp" file and the ETag file beside it
// (when it failed), an upload leaves nothing; the progress a download
// reports adds up step by step.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "plugins/objectstorage/oss_client.h"
#include "tests/fuzz/fuzz_check.h"

namespace fs = std::filesystem;
using namespace rumo::objectstorage;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Reads until `pred` holds for what was read, the peer closes, or 5 s pass
// without a byte.
template <typename Pred>
void ReadUntil(int fd, std::string& got, Pred pred) {
  char buffer[16 * 1024];
  while (!pred(got)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    got.append(buffer, static_cast<size_t>(n));
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // the client gave up first
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Answers each connection with the armed response: reads the request head
// and its body (Content-Length), writes the response, closes its side and
// (on a thread of its own) waits for the client to close.
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    std::thread([this] { Run(); }).detach();  // lives as long as the process
  }

  int port() const { return port_; }

  void Arm(std::string response) {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
  }

 private:
  void Run() {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      ReadUntil(fd, request, [](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos; });
      const size_t head_end = request.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        size_t body = 0;
        const std::string head = Lower(request.substr(0, head_end));
        if (size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
          body = std::strtoull(head.c_str() + at + 17, nullptr, 10);
        }
        const size_t total = head_end + 4 + body;
        ReadUntil(fd, request, [total](const std::string& r) { return r.size() >= total; });
      }
      std::string response;
      {
        std::lock_guard lock(mutex_);
        response = response_;
      }
      WriteAll(fd, response);
      ::shutdown(fd, SHUT_WR);
      // The client closes when it is done with the connection, which for a
      // kept-alive one may be after its other connections (parts) were
      // served: wait for that apart, so that the next connection is taken.
      std::thread([fd] {
        std::string rest;
        ReadUntil(fd, rest, [](const std::string&) { return false; });
        ::close(fd);
      }).detach();
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

// Adds up a download's progress.
class CheckingListener : public ProgressListener {
 public:
  void ProgressChanged(const ProgressEvent& event) override {
    if (event.kind != ProgressEventKind::kTransferred) return;
    sum_ += event.step;
    FUZZ_CHECK(event.step > 0 && event.consumed == sum_, "progress %lld after steps adding up to %lld",
               static_cast<long long>(event.consumed), static_cast<long long>(sum_));
  }

 private:
  int64_t sum_ = 0;
};

struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "rumo-fuzz-oss-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "transfer");
    upload = root / "upload.bin";
    std::ofstream(upload) << std::string(300, 'u');
    ClientOptions options;
    options.connect_timeout = std::chrono::seconds(5);
    options.stall_timeout = std::chrono::seconds(5);
    // The server answers every attempt alike: retries, yes, but no waiting.
    options.retry.base_delay = std::chrono::milliseconds(1);
    bucket.emplace(MakeBucket(options));
    options.multipart_threshold = 100;
    options.part_size = 128;
    options.parallel_parts = 2;
    multipart_bucket.emplace(MakeBucket(options));
  }
  OssBucket MakeBucket(const ClientOptions& options) {
    auto client = OssClient::Create("127.0.0.1:" + std::to_string(server.port()), "fuzz-id", "fuzz-secret", options);
    if (!client) std::abort();
    auto b = client->Bucket("fuzz-bucket");
    if (!b) std::abort();
    return std::move(*b);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  LoopbackServer server;
  fs::path root;
  fs::path upload;
  std::optional<OssBucket> bucket;
  std::optional<OssBucket> multipart_bucket;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Fixture& f = TheFixture();
  f.server.Arm(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  CheckingListener listener;
  const fs::path dir = f.root / "transfer";
  if (data[0] & 1) {
    const OssBucket& bucket = (data[0] & 2) ? *f.multipart_bucket : *f.bucket;
    (void)bucket.PutObjectFromFile("dir/key", f.upload, listener);
    FUZZ_CHECK(fs::is_empty(dir), "an upload wrote a file");
  } else {
    const fs::path target = dir / "object";
    rumo::Status got = f.bucket->GetObjectToFile("dir/key", target, listener);
    for (const auto& item : fs::directory_iterator(dir)) {
      const std::string name = item.path().filename();
      FUZZ_CHECK(name == "object" || name == "object.temp" || name == "object.temp.etag",
                 "a download left \"%s\"", name.c_str());
    }
    if (got) {
      FUZZ_CHECK(fs::exists(target) && !fs::exists(dir / "object.temp") && !fs::exists(dir / "object.temp.etag"),
                 "a download succeeded without its file, or left its .temp or ETag file");
    } else {
      FUZZ_CHECK(!fs::exists(target), "a failed download left its target: %s", got.error().message().c_str());
    }
    for (const auto& item : fs::directory_iterator(dir)) fs::remove(item.path());
  }
  return 0;
}
