// A minimal object server for the transfer benchmark: it must never be the
// bottleneck, so it is plain sockets, a thread per connection and no
// signature check. It answers what the client sends:
//   PUT                      reads the body, 200 with the body's CRC-64
//   POST ?uploads            200 with an UploadId
//   PUT ?partNumber&uploadId reads the part, 200 with its ETag and CRC-64
//   POST ?uploadId           200 with the parts' combined CRC-64
//   DELETE                   204
//   GET [Range: bytes=N-]    one synthetic object of the size given on the
//                            command line (206 from N), ETag "BENCH", with
//                            the whole object's CRC-64
//
//   oss_bench_server OBJECT_SIZE   prints the port, serves until stdin closes
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plugins/objectstorage/crc64.h"

#ifndef MSG_NOSIGNAL  // macOS: SIGPIPE is ignored in main instead
#define MSG_NOSIGNAL 0
#endif

namespace {

using rumo::objectstorage::Crc64Combine;
using rumo::objectstorage::Crc64Update;

constexpr size_t kBlockSize = 1 << 20;

// Filled once in main before the listener exists and only read afterwards, so connection threads
// use it, object_size and object_crc without a lock.
std::vector<char> block(kBlockSize);
uint64_t object_size = 0;
uint64_t object_crc = 0;

// Parts received, by number: (CRC-64, length). One upload at a time.
std::mutex parts_mutex;
// An ordered map, because completion combines the checksums in ascending part number whatever
// order the parts arrived in. A part sent twice keeps its last checksum and length.
std::map<int, std::pair<uint64_t, uint64_t>> parts;

// send may take only some of the bytes, so the loop advances until all are gone. False means the
// connection can't be used any more; a size of zero succeeds without a call.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string Lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number after `name` (lower case, with the colon) in the head; 0 when absent.
uint64_t HeaderNumber(const std::string& lower_head, const char* name) {
  size_t at = lower_head.find(name);
  // strtoull skips the space after the colon and stops at the first non-digit, so "content-length:
  // 42\r\n" gives 42. Callers start `name` with "\n" so that it matches only at the start of a
  // header line.
  return at == std::string::npos ? 0 : std::strtoull(lower_head.c_str() + at + std::strlen(name), nullptr, 10);
}

// The value of query parameter `name` in the request line, or "" (absent: no '=' found).
bool HasParameter(const std::string& target, const std::string& name, std::string* value = nullptr) {
  size_t q = target.find('?');
  if (q == std::string::npos) return false;
  // With an "&" at both ends, the first and last parameters look like those in the middle. For
  // "/k?partNumber=3&uploadId=U" the query becomes "&partNumber=3&uploadId=U&"; `at` is 0, `next`
  // is the "=" at 11, and the value runs from 12 up to the "&" at 13, giving "3".
  std::string query = "&" + target.substr(q + 1) + "&";
  size_t at = query.find("&" + name);
  if (at == std::string::npos) return false;
  char next = query[at + 1 + name.size()];
  // The name must end here, or a longer parameter that merely begins with it would match. A bare
  // name such as "uploads" counts as present and leaves *value untouched.
  if (next != '=' && next != '&') return false;
  if (value != nullptr && next == '=') {
    size_t start = at + 2 + name.size();
    *value = query.substr(start, query.find('&', start) - start);
  }
  return true;
}

// Owns the descriptor and closes it on destruction, so an object must not be copied: both copies
// would close the same number.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd), buffer_(kBlockSize) {}
  ~Connection() { close(fd_); }

  void Serve() {
    for (;;) {
      size_t end;
      // One receive may hold part of a head, or a head with the start of its body. Whatever
      // follows the blank line stays in pending_ for ReadBody or the next request.
      while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!Receive()) return;
      }
      const std::string head = pending_.substr(0, end + 4);
      pending_.erase(0, end + 4);
      const std::string lower = Lower(head);
      const std::string method = head.substr(0, head.find(' '));
      // Cut from the original head, not the lower-cased one, since parameter names are matched
      // with their case. "PUT /k HTTP/1.1" gives start 4 and length 6 - 3 - 1 = 2, that is "/k".
      const std::string target = head.substr(method.size() + 1, head.find(' ', method.size() + 1) - method.size() - 1);
      uint64_t length = HeaderNumber(lower, "\ncontent-length:");
      uint64_t crc = 0;
      if (method == "PUT" || method == "POST") {
        // The body is consumed before any reply, even where its checksum goes unused; otherwise
        // its bytes would be parsed as the next request's head.
        if (!ReadBody(length, crc)) return;
      }
      std::string number;
      bool ok;
      if (method == "PUT" && HasParameter(target, "partNumber", &number)) {
        {
          std::lock_guard lock(parts_mutex);
          parts[std::atoi(number.c_str())] = {crc, length};
        }
        ok = Reply("200 OK", "ETag: \"P" + number + "\"\r\nx-oss-hash-crc64ecma: " + std::to_string(crc) + "\r\n", "");
      } else if (method == "PUT") {
        ok = Reply("200 OK", "x-oss-hash-crc64ecma: " + std::to_string(crc) + "\r\n", "");
      } else if (method == "POST" && HasParameter(target, "uploads")) {
        // Starting an upload drops parts left by one that never completed, which would otherwise
        // enter the next combined checksum.
        std::lock_guard lock(parts_mutex);
        parts.clear();
        ok = Reply("200 OK", "",
                   "<InitiateMultipartUploadResult><UploadId>BENCHUPLOAD</UploadId></InitiateMultipartUploadResult>");
      } else if (method == "POST") {
        uint64_t combined = 0;
        {
          std::lock_guard lock(parts_mutex);
          for (const auto& [n, part] : parts) combined = Crc64Combine(combined, part.first, part.second);
          parts.clear();
        }
        ok = Reply("200 OK", "x-oss-hash-crc64ecma: " + std::to_string(combined) + "\r\n",
                   "<CompleteMultipartUploadResult></CompleteMultipartUploadResult>");
      } else if (method == "DELETE") {
        ok = Reply("204 No Content", "", "");
      } else {
        // The flag is passed separately because "bytes=0-" and a missing header both yield 0, yet
        // the first needs a 206.
        ok = SendObject(HeaderNumber(lower, "\nrange: bytes="), lower.find("\nrange:") != std::string::npos);
      }
      if (!ok) return;
    }
  }

 private:
  bool Receive() {
    ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (n <= 0) return false;
    pending_.append(buffer_.data(), static_cast<size_t>(n));
    return true;
  }

  bool ReadBody(uint64_t left, uint64_t& crc) {
    size_t from_pending = std::min<uint64_t>(left, pending_.size());
    crc = Crc64Update(crc, pending_.data(), from_pending);
    pending_.erase(0, from_pending);
    left -= from_pending;
    while (left > 0) {
      // Never asks for more than the body still lacks, so the next request's bytes stay in the
      // socket. These bytes bypass pending_, which is empty by now.
      ssize_t n = recv(fd_, buffer_.data(), std::min<uint64_t>(left, buffer_.size()), 0);
      if (n <= 0) return false;
      crc = Crc64Update(crc, buffer_.data(), static_cast<size_t>(n));
      left -= static_cast<uint64_t>(n);
    }
    return true;
  }

  bool Reply(const std::string& status, const std::string& headers, const std::string& body) {
    // Each line in `headers` must bring its own "\r\n". Content-Length tells the client where the
    // reply ends, as the connection stays open.
    std::string reply = "HTTP/1.1 " + status + "\r\nx-oss-request-id: BENCH\r\n" + headers +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return SendAll(fd_, reply.data(), reply.size());
  }

  bool SendObject(uint64_t from, bool ranged) {
    // A start past the end is clamped to the size, which leaves an empty body.
    from = ranged ? std::min(from, object_size) : 0;
    std::string head = std::string(ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n") +
                       "Content-Length: " + std::to_string(object_size - from) + "\r\nETag: \"BENCH\"\r\n" +
                       "x-oss-request-id: BENCH\r\nx-oss-hash-crc64ecma: " + std::to_string(object_crc) + "\r\n";
    if (ranged) {
      head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(object_size - 1) + "/" +
              std::to_string(object_size) + "\r\n";
    }
    head += "\r\n";
    if (!SendAll(fd_, head.data(), head.size())) return false;
    for (uint64_t at = from; at < object_size;) {
      // The object is `block` repeated, so a position maps to its remainder. With 3145728 bytes
      // from 1500000, the first piece starts at offset 451424 and has 597152 bytes; the next is a
      // whole block and ends the object.
      size_t offset = at % kBlockSize;
      size_t piece = std::min<uint64_t>(kBlockSize - offset, object_size - at);
      if (!SendAll(fd_, block.data() + offset, piece)) return false;
      at += piece;
    }
    return true;
  }

  int fd_;
  std::vector<char> buffer_;
  std::string pending_;
};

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
    // Carrying the checksum from piece to piece gives that of the whole object, provided the
    // pieces repeat `block` exactly as SendObject sends them.
    object_crc = Crc64Update(object_crc, block.data(), piece);
    done += piece;
  }

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The port stays zero, so the system picks a free one; getsockname reads it back below.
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
  // Output to a pipe is buffered, so without the flush the starter would wait for the port while
  // main blocks on standard input. The socket already listens, so a client can connect at once.
  std::fflush(stdout);

  std::thread([listener] {
    for (;;) {
      int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) std::thread([fd] { Connection(fd).Serve(); }).detach();
    }
  }).detach();
  // Serve until whoever started us closes our standard input.
  char ignored[64];
  // Input is discarded; end of file or an error ends the loop, and returning from main ends the
  // detached threads with the process.
  while (read(0, ignored, sizeof ignored) > 0) {
  }
  return 0;
}
