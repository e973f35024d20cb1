// Buffered output to a file descriptor through a fixed 4096-byte buffer.
// Writes larger than the free space go straight to the file once the buffer
// is empty. The first failure sticks: later writes report it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/base/status.h"

namespace rumo::ziparchive {

class OutputBuffer {
 public:
  static constexpr size_t kCapacity = 4096;

  // `fd` is not owned; `path` names the file in error texts.
  OutputBuffer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  Status Write(const uint8_t* data, size_t size);
  // Writes out what the buffer holds.
  Status Flush();

  // Bytes handed to Write so far, buffered or not: the offset of the next
  // byte in the file.
  uint64_t offset() const { return offset_; }

 private:
  Status WriteToFile(const uint8_t* data, size_t size);

  int fd_;
  std::string path_;
  std::array<uint8_t, kCapacity> buffer_{};
  size_t used_ = 0;
  uint64_t offset_ = 0;
  std::optional<Error> failure_;
};

}  // namespace rumo::ziparchive
