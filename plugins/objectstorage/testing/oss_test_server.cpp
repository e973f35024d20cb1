/*
 * Starts a Python server as a child process and talks to it over loopback HTTP. The constructor
 * wires two pipes to the child, then blocks until one line of JSON on its output names the ports
 * and the CA file. The other methods send plain requests through Control to the server's own
 * paths, and the destructor ends the child by closing its input. Failures to start or to connect
 * abort the program.
 */
#include "plugins/objectstorage/testing/oss_test_server.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "plugins/objectstorage/curl_easy.h"
#include "plugins/objectstorage/endpoint.h"

extern char** environ;

namespace rumo::objectstorage::test_kit {

namespace {

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "oss test server: %s\n", why.c_str());
  std::abort();
}

// curl treats a return value other than the number of bytes offered as a write error and ends the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A plain request to the server's control paths.
std::string Control(int port, const std::string& method, const std::string& path, const std::string& body) {
  EnsureCurlInitialized();
  CurlEasy curl(curl_easy_init());
  std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  std::string response;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "PUT") {
    // curl does not copy these bytes, so body must outlive the perform call. The explicit size
    // lets content hold zero bytes, and the custom method set above keeps the request a PUT where
    // POSTFIELDS alone would send a POST.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
  // Only a failed transfer aborts; an answer with an HTTP error status still returns its body.
  if (CURLcode code = curl_easy_perform(curl.get()); code != CURLE_OK) {
    Die(method + " " + path + ": " + curl_easy_strerror(code));
  }
  return response;
}

}  // namespace

OssTestServer::OssTestServer(const std::string& directory) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) Die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // If the child kept the write end of its own input pipe, it would never see that input end, and
  // the destructor would wait forever.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string script = OSS_TEST_SERVER_SCRIPT;
  std::string dir_arg = directory;
  char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), const_cast<char*>("--dir"),
                  dir_arg.data(), nullptr};
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) Die("cannot start python3");
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // With the parent's copy of the write end closed, a child that dies early makes fgets return
  // null instead of blocking.
  close(out[1]);
  stdin_fd_ = in[1];

  // Closes the read end when the constructor returns; only the first line is ever read.
  std::unique_ptr<FILE, int (*)(FILE*)> from_server(fdopen(out[0], "r"), fclose);
  char line[4096];
  if (fgets(line, sizeof line, from_server.get()) == nullptr) Die("the server did not start");
  auto ready = nlohmann::json::parse(line);
  http_port_ = ready["http_port"];
  https_port_ = ready["https_port"];
  ca_file_ = ready["ca_file"];
}

OssTestServer::~OssTestServer() {
  close(stdin_fd_);  // the server leaves when its input ends
  int status = 0;
  // Reaps the child, blocking until it has exited, so the close has to come first.
  waitpid(pid_, &status, 0);
}

nlohmann::json OssTestServer::Requests() const {
  return nlohmann::json::parse(Control(http_port_, "GET", "/_requests", ""));
}

nlohmann::json OssTestServer::LastRequest() const {
  auto all = Requests();
  // back() on an empty array is undefined, so no requests yet gives a null value.
  return all.empty() ? nlohmann::json() : all.back();
}

nlohmann::json OssTestServer::Uploads() const {
  return nlohmann::json::parse(Control(http_port_, "GET", "/_uploads", ""));
}

void OssTestServer::Seed(const std::string& bucket, const std::string& key, const std::string& content) const {
  // The key is encoded for the URL path, while the bucket goes in as given.
  Control(http_port_, "PUT", "/_seed/" + bucket + "/" + EncodeObjectKey(key), content);
}

}  // namespace rumo::objectstorage::test_kit
