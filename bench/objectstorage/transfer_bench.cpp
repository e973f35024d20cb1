// One transfer through the channel's handlers, as the host runs them
// (progress events encoded and handed to the sender), timed, with the
// process's peak resident memory. The sender counts the events and drops
// them, so the figure is the plugin's own memory, not a recorder's.
//
//   oss_transfer_bench MODE ENDPOINT FILE KEY DOWNLOAD_PATH
//     put     upload FILE in one PUT, whatever its size
//     parts   upload FILE with the client's defaults: in parts above 64 MiB
//     get     download KEY to DOWNLOAD_PATH
//     resume  the same, continuing DOWNLOAD_PATH.temp (and its .etag file)
// prints one JSON line: {"mode":..,"seconds":..,"events":..,"max_rss_kib":..}
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "plugins/objectstorage/alioss_flutter_plugin.h"

namespace {

using rumo::Bytes;
using rumo::MethodCall;
using rumo::MethodChannel;
using rumo::Status;
using rumo::Value;
using rumo::ValueMap;

class CountingMessenger : public rumo::Messenger {
 public:
  std::shared_ptr<MethodChannel> OpenChannel(std::string name) override {
    channel_ = std::make_shared<MethodChannel>(std::move(name), [this](const std::string&, Bytes) {
      sent_.fetch_add(1, std::memory_order_relaxed);
      return Status::Ok();
    });
    return channel_;
  }
  void OpenMessageChannel(std::string, MessageHandler) override {}
  const std::shared_ptr<MethodChannel>& channel() const { return channel_; }
  size_t sent() const { return sent_.load(); }

 private:
  std::shared_ptr<MethodChannel> channel_;
  std::atomic<size_t> sent_{0};
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 6 ? argv[1] : "";
  if (mode != "put" && mode != "parts" && mode != "get" && mode != "resume") {
    std::fprintf(stderr, "usage: %s put|parts|get|resume ENDPOINT FILE KEY DOWNLOAD_PATH\n", argv[0]);
    return 2;
  }
  rumo::objectstorage::ClientOptions options;
  if (mode == "put") options.multipart_threshold = std::numeric_limits<int64_t>::max();
  rumo::objectstorage::AliossFlutterPlugin plugin(options);
  CountingMessenger messenger;
  if (!plugin.InitPlugin(messenger)) return 1;
  auto call = [&](const char* method, ValueMap arguments) {
    auto start = std::chrono::steady_clock::now();
    auto result = messenger.channel()->Call(MethodCall{method, Value(std::move(arguments))});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result || !result->ok()) {
      std::fprintf(stderr, "%s failed: %s\n", method, result ? result->error().message().c_str() : "no handler");
      std::exit(1);
    }
    return seconds;
  };
  call("secretInit", ValueMap{{"endpoint", argv[2]}, {"accessKeyId", "bench-id"}, {"accessKeySecret", "bench-secret"}});
  const bool upload = mode == "put" || mode == "parts";
  double seconds = upload ? call("upload", ValueMap{{"id", "1"}, {"key", argv[4]}, {"bucket", "bench"}, {"file", argv[3]}})
                          : call("download", ValueMap{{"id", "2"}, {"key", argv[4]}, {"bucket", "bench"}, {"path", argv[5]}});

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"mode\":\"%s\",\"seconds\":%.3f,\"events\":%zu,\"max_rss_kib\":%ld}\n", mode.c_str(), seconds,
              messenger.sent(), usage.ru_maxrss);
  return 0;
}
