#include "plugins/objectstorage/transfer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plugins/objectstorage/crc64.h"

namespace rumo::objectstorage {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { Close(); }

int UniqueFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

namespace {

// strerror_r comes in two forms: GNU's returns the text (maybe a static
// one), POSIX's fills the buffer and returns 0.
[[maybe_unused]] const char* StrerrorText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* StrerrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}

}  // namespace

Error SystemError(std::string_view operation, std::string_view path, int error_number) {
  char buffer[256] = "";
  const char* text = StrerrorText(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return Error(std::string(operation) + " " + std::string(path) + ": " + text);
}

Result<UploadSource> UploadSource::Open(const std::string& path, ProgressListener& listener) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return SystemError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return SystemError("stat", path, errno);
  return UploadSource(path, std::move(fd), static_cast<int64_t>(info.st_size), listener);
}

ptrdiff_t UploadSource::Read(char* buffer, size_t capacity) {
  ssize_t n;
  do {
    n = ::read(fd_.get(), buffer, capacity);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error_ = SystemError("read", path_, errno);
    return -1;
  }
  if (n > 0) {
    crc_ = Crc64Update(crc_, buffer, static_cast<size_t>(n));
    sent_ += n;
    listener_->ProgressChanged({sent_, size_, n, ProgressEventKind::kTransferred});
  }
  return n;
}

DownloadSink::DownloadSink(std::string target_path, ProgressListener& listener)
    : target_path_(std::move(target_path)), temp_path_(target_path_ + ".temp"), listener_(&listener) {}

Status DownloadSink::OpenTemp() {
  fd_ = UniqueFd(::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664));
  if (!fd_.valid()) return SystemError("open", temp_path_, errno);
  return Status::Ok();
}

bool DownloadSink::Write(const char* data, size_t size, int64_t total) {
  if (error_) return false;
  if (!fd_.valid()) {
    if (Status opened = OpenTemp(); !opened) {
      error_ = opened.error();
      return false;
    }
  }
  const char* start = data;
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd_.get(), start, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = SystemError("write", temp_path_, errno);
      return false;
    }
    start += n;
    left -= static_cast<size_t>(n);
  }
  crc_ = Crc64Update(crc_, data, size);
  written_ += static_cast<int64_t>(size);
  listener_->ProgressChanged({written_, total, static_cast<int64_t>(size), ProgressEventKind::kTransferred});
  return true;
}

Status DownloadSink::Finish() {
  if (!fd_.valid()) {
    if (Status opened = OpenTemp(); !opened) return opened;
  }
  if (int error_number = fd_.Close(); error_number != 0) return SystemError("close", temp_path_, error_number);
  return Status::Ok();
}

void DownloadSink::Discard() {
  fd_.Close();
  ::unlink(temp_path_.c_str());
}

Status DownloadSink::Commit() {
  if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    return SystemError("rename", temp_path_ + " " + target_path_, errno);
  }
  return Status::Ok();
}

}  // namespace rumo::objectstorage
