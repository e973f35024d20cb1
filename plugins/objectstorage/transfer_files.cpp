#include "plugins/objectstorage/transfer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plugins/objectstorage/crc64.h"

namespace rumo::objectstorage {

namespace {

// The most an error-free answer's XML may hold.
constexpr size_t kMaxMemoryBody = 1024 * 1024;
// An ETag is short; a longer ETag file is not ours.
constexpr size_t kMaxEtagSize = 1024;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t ReadRetrying(int fd, char* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// The whole of a small file, or nothing when it is missing, unreadable or
// larger than `limit`.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t n = ReadRetrying(fd.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > limit) return std::nullopt;
  }
  return text;
}

}  // namespace

Result<UploadFile> UploadFile::Open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return SystemError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return SystemError("stat", path, errno);
  return UploadFile(path, std::move(fd), static_cast<int64_t>(info.st_size));
}

ptrdiff_t FileRangeBody::Read(char* buffer, size_t capacity) {
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(capacity), length_ - sent_));
  if (want == 0) return 0;
  ssize_t n;
  do {
    n = ::pread(file_->fd(), buffer, want, offset_ + sent_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error_ = SystemError("read", file_->path(), errno);
    return -1;
  }
  if (n == 0) {
    // The file shrank while it was being sent: the length already announced
    // cannot be kept.
    error_ = Error("read " + file_->path() + ": the file ended before its size at the start of the upload");
    return -1;
  }
  crc_ = Crc64Update(crc_, buffer, static_cast<size_t>(n));
  sent_ += n;
  if (on_sent_) on_sent_(sent_);
  return n;
}

ptrdiff_t MemoryBody::Read(char* buffer, size_t capacity) {
  size_t n = std::min(capacity, text_.size() - at_);
  std::memcpy(buffer, text_.data() + at_, n);
  at_ += n;
  return static_cast<ptrdiff_t>(n);
}

bool MemorySink::Write(const char* data, size_t size) {
  if (text_.size() + size > kMaxMemoryBody) return false;
  text_.append(data, size);
  return true;
}

DownloadFile::DownloadFile(std::string target_path, MonotonicProgress& progress)
    : target_path_(std::move(target_path)),
      temp_path_(target_path_ + ".temp"),
      etag_path_(temp_path_ + ".etag"),
      progress_(&progress) {}

void DownloadFile::TakeUpEarlierAttempt() {
  std::optional<std::string> etag = ReadSmallFile(etag_path_, kMaxEtagSize);
  if (!etag || etag->empty()) return;
  UniqueFd fd(::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return;
  // The checksum of the bytes kept: the whole file's is checked at the end.
  std::vector<char> buffer(128 * 1024);
  uint64_t crc = 0;
  int64_t size = 0;
  for (;;) {
    ssize_t n = ReadRetrying(fd.get(), buffer.data(), buffer.size());
    if (n < 0) return;
    if (n == 0) break;
    crc = Crc64Update(crc, buffer.data(), static_cast<size_t>(n));
    size += n;
  }
  etag_ = std::move(*etag);
  written_ = size;
  crc_ = crc;
}

int64_t DownloadFile::PrepareAttempt() {
  fd_.Reset();
  range_mismatch_ = false;
  announced_total_.reset();
  // Without an ETag nothing proves the rest belongs to the same object.
  asked_from_ = etag_.empty() ? 0 : written_;
  return asked_from_;
}

void DownloadFile::Restart() {
  fd_.Reset();
  etag_.clear();
  written_ = 0;
  crc_ = 0;
}

Status DownloadFile::OpenTemp(bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  fd_ = UniqueFd(::open(temp_path_.c_str(), flags, 0664));
  if (!fd_.valid()) return SystemError("open", temp_path_, errno);
  return Status::Ok();
}

bool DownloadFile::Begin(const ResponseSummary& head, int64_t content_length) {
  if (asked_from_ > 0) {
    // Only the rest of the same object continues the ".temp" file.
    std::optional<ContentRange> range = ParseContentRange(head.content_range);
    const bool same_object = head.etag.empty() || head.etag == etag_;
    if (head.status != 206 || !range || range->first != asked_from_ || !same_object) {
      range_mismatch_ = head.status == 206;
      if (range_mismatch_) return false;
      // Anything else successful is the whole object: start over with it.
    } else {
      if (Status opened = OpenTemp(false); !opened) {
        error_ = opened.error();
        return false;
      }
      // Drop whatever lies past the bytes counted, then append.
      if (::ftruncate(fd_.get(), written_) != 0 || ::lseek(fd_.get(), written_, SEEK_SET) < 0) {
        error_ = SystemError("seek", temp_path_, errno);
        return false;
      }
      total_ = range->total >= 0 ? range->total : (content_length >= 0 ? written_ + content_length : 0);
      if (range->total >= 0) announced_total_ = range->total;
      return true;
    }
  }
  // A part of the object answering a request for all of it would stand in
  // for the whole file: nothing of it is written, the ".temp" file of an
  // earlier attempt stays as it was.
  if (head.status == 206) {
    error_ = Error("oss: service answered 206 Partial Content to a request for the whole object (Content-Range: " +
                   head.content_range + "), RequestId = " + head.request_id);
    return false;
  }
  if (std::optional<ContentRange> range = ParseContentRange(head.content_range); range && range->total >= 0) {
    announced_total_ = range->total;
  }
  // The whole object from its first byte.
  ::unlink(etag_path_.c_str());
  if (Status opened = OpenTemp(true); !opened) {
    error_ = opened.error();
    return false;
  }
  written_ = 0;
  crc_ = 0;
  total_ = content_length >= 0 ? content_length : 0;
  etag_ = head.etag;
  if (!etag_.empty()) {
    // Without it the download still works, it just cannot be continued.
    UniqueFd etag_fd(::open(etag_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664));
    if (!etag_fd.valid() || !WriteAll(etag_fd.get(), etag_.data(), etag_.size()) || etag_fd.Close() != 0) {
      ::unlink(etag_path_.c_str());
    }
  }
  return true;
}

bool DownloadFile::Write(const char* data, size_t size) {
  if (error_ || !fd_.valid()) return false;
  if (!WriteAll(fd_.get(), data, size)) {
    error_ = SystemError("write", temp_path_, errno);
    return false;
  }
  crc_ = Crc64Update(crc_, data, size);
  written_ += static_cast<int64_t>(size);
  progress_->Transferred(written_, total_);
  return true;
}

Status DownloadFile::Finish() {
  if (!fd_.valid()) return Status::Ok();
  if (fd_.Close() != 0) return SystemError("close", temp_path_, errno);
  return Status::Ok();
}

void DownloadFile::Discard() {
  fd_.Reset();
  ::unlink(temp_path_.c_str());
  ::unlink(etag_path_.c_str());
}

Status DownloadFile::Commit() {
  if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    return SystemError("rename", temp_path_ + " " + target_path_, errno);
  }
  ::unlink(etag_path_.c_str());
  return Status::Ok();
}

}  // namespace rumo::objectstorage
