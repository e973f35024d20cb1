/*
 * Gathers small writes into blocks and passes large ones through, keeping the bytes in order by
 * emptying the buffer before a direct write.
 */
#include "plugins/ziparchive/output_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/base/unique_fd.h"

namespace rumo::ziparchive {

Status OutputBuffer::WriteToFile(const uint8_t* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure_ = SystemError("write", path_, errno);
      return *failure_;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Status::Ok();
}

Status OutputBuffer::Write(const uint8_t* data, size_t size) {
  if (failure_) return *failure_;
  offset_ += size;
  // With 4000 bytes held and 5000 to add, 96 fill the buffer, it is flushed, and the other 4904 go
  // directly to the file; with 1000 to add, the last 904 are buffered.
  while (size > kCapacity - used_) {
    if (used_ == 0) return WriteToFile(data, size);
    size_t n = kCapacity - used_;
    std::memcpy(buffer_.data() + used_, data, n);
    used_ = kCapacity;
    data += n;
    size -= n;
    if (Status s = Flush(); !s) return s;
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  return Status::Ok();
}

Status OutputBuffer::Flush() {
  if (failure_) return *failure_;
  if (used_ == 0) return Status::Ok();
  Status s = WriteToFile(buffer_.data(), used_);
  if (s) used_ = 0;
  return s;
}

}  // namespace rumo::ziparchive
