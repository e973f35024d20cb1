// One upload and one download through the channel, as the host runs them
// (the real dispatcher, progress events encoded and sent), timed, with the
// process's peak resident memory.
//
//   oss_transfer_bench ENDPOINT FILE KEY DOWNLOAD_PATH
// prints one JSON line: {"upload_seconds":..,"download_seconds":..,"events":..,"max_rss_kib":..}
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "plugins/objectstorage/alioss_flutter_plugin.h"
#include "shell/testing/channel_harness.h"

using rumo::Value;
using rumo::ValueMap;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s ENDPOINT FILE KEY DOWNLOAD_PATH\n", argv[0]);
    return 2;
  }
  rumo::objectstorage::AliossFlutterPlugin plugin;
  double upload_seconds = 0, download_seconds = 0;
  size_t events = 0;
  {
    rumo::testing::ChannelHarness harness;
    if (!harness.Init(plugin)) return 1;
    harness.Call("aliossflutter", "secretInit",
                 ValueMap{{"endpoint", argv[1]}, {"accessKeyId", "bench-id"}, {"accessKeySecret", "bench-secret"}});
    auto timed = [&](const char* method, ValueMap arguments) {
      auto start = std::chrono::steady_clock::now();
      auto reply = harness.Call("aliossflutter", method, arguments);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!reply.is_success()) {
        std::fprintf(stderr, "%s failed: %s\n", method, reply.message.c_str());
        std::exit(1);
      }
      return seconds;
    };
    upload_seconds = timed("upload", ValueMap{{"id", "1"}, {"key", argv[3]}, {"bucket", "bench"}, {"file", argv[2]}});
    download_seconds =
        timed("download", ValueMap{{"id", "2"}, {"key", argv[3]}, {"bucket", "bench"}, {"path", argv[4]}});
    events = harness.Sent().size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"upload_seconds\":%.3f,\"download_seconds\":%.3f,\"events\":%zu,\"max_rss_kib\":%ld}\n",
              upload_seconds, download_seconds, events, usage.ru_maxrss);
  return 0;
}
