// A minimal object server for the transfer benchmark: it must never be the
// bottleneck, so it is plain sockets, a thread per connection and no
// signature check. PUT reads the body and answers 200 with the body's
// CRC-64; GET sends one synthetic object of the size given on the command
// line, with its CRC-64.
//
//   oss_bench_server OBJECT_SIZE   prints the port, serves until stdin closes
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plugins/objectstorage/crc64.h"

#ifndef MSG_NOSIGNAL  // macOS: SIGPIPE is ignored in main instead
#define MSG_NOSIGNAL 0
#endif

namespace {

using rumo::objectstorage::Crc64Update;

constexpr size_t kBlockSize = 1 << 20;

std::vector<char> block(kBlockSize);
uint64_t object_size = 0;
uint64_t object_crc = 0;

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t HeaderNumber(const std::string& head, const char* name) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find(name);
  return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
}

void Serve(int fd) {
  std::vector<char> buffer(kBlockSize);
  std::string pending;
  for (;;) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) return close(fd), void();
      pending.append(buffer.data(), static_cast<size_t>(n));
    }
    std::string head = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    std::string reply;
    if (head.rfind("PUT ", 0) == 0) {
      uint64_t left = HeaderNumber(head, "\ncontent-length:");
      uint64_t crc = 0;
      size_t from_pending = std::min<uint64_t>(left, pending.size());
      crc = Crc64Update(crc, pending.data(), from_pending);
      pending.erase(0, from_pending);
      left -= from_pending;
      while (left > 0) {
        ssize_t n = recv(fd, buffer.data(), std::min<uint64_t>(left, buffer.size()), 0);
        if (n <= 0) return close(fd), void();
        crc = Crc64Update(crc, buffer.data(), static_cast<size_t>(n));
        left -= static_cast<uint64_t>(n);
      }
      reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nx-oss-request-id: BENCH\r\nx-oss-hash-crc64ecma: " +
              std::to_string(crc) + "\r\n\r\n";
      if (!SendAll(fd, reply.data(), reply.size())) return close(fd), void();
    } else {
      reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(object_size) +
              "\r\nx-oss-request-id: BENCH\r\nx-oss-hash-crc64ecma: " + std::to_string(object_crc) + "\r\n\r\n";
      if (!SendAll(fd, reply.data(), reply.size())) return close(fd), void();
      for (uint64_t sent = 0; sent < object_size;) {
        size_t piece = std::min<uint64_t>(kBlockSize, object_size - sent);
        if (!SendAll(fd, block.data(), piece)) return close(fd), void();
        sent += piece;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OBJECT_SIZE\n", argv[0]);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  object_size = std::strtoull(argv[1], nullptr, 10);
  for (size_t i = 0; i < kBlockSize; ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (uint64_t done = 0; done < object_size;) {
    size_t piece = std::min<uint64_t>(kBlockSize, object_size - done);
    object_crc = Crc64Update(object_crc, block.data(), piece);
    done += piece;
  }

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 16) != 0) {
    std::perror("listen");
    return 1;
  }
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  std::thread([listener] {
    for (;;) {
      int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) std::thread(Serve, fd).detach();
    }
  }).detach();
  // Serve until whoever started us closes our standard input.
  char ignored[64];
  while (read(0, ignored, sizeof ignored) > 0) {
  }
  return 0;
}
