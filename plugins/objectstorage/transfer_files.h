// The local ends of a transfer: the file an upload reads while it sends, and
// the ".temp" file a download writes while it receives. Both checksum the
// bytes with CRC-64 and report each piece to the progress listener; neither
// ever holds more than the piece at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "plugins/objectstorage/progress.h"
#include "shell/status.h"

namespace rumo::objectstorage {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  // Closes now, reporting the close's own failure (errno).
  int Close();

 private:
  int fd_ = -1;
};

// "<operation> <path>: <the system's text for errno>".
Error SystemError(std::string_view operation, std::string_view path, int error_number);

class UploadSource {
 public:
  static Result<UploadSource> Open(const std::string& path, ProgressListener& listener);

  int64_t size() const { return size_; }
  uint64_t crc() const { return crc_; }
  // Set when a read failed; the transfer reports it in place of the HTTP stack's text.
  const std::optional<Error>& error() const { return error_; }

  // Reads the next piece into `buffer`: its length, 0 at the end, or -1
  // after a failed read.
  ptrdiff_t Read(char* buffer, size_t capacity);

 private:
  UploadSource(std::string path, UniqueFd fd, int64_t size, ProgressListener& listener)
      : path_(std::move(path)), fd_(std::move(fd)), size_(size), listener_(&listener) {}

  std::string path_;
  UniqueFd fd_;
  int64_t size_ = 0;
  int64_t sent_ = 0;
  uint64_t crc_ = 0;
  ProgressListener* listener_;
  std::optional<Error> error_;
};

class DownloadSink {
 public:
  DownloadSink(std::string target_path, ProgressListener& listener);

  const std::string& temp_path() const { return temp_path_; }
  uint64_t crc() const { return crc_; }
  const std::optional<Error>& error() const { return error_; }

  // Writes one piece of the body (creating the ".temp" file on the first);
  // `total` is the body's announced length (0 when unknown). False after a
  // failure, which error() then holds.
  bool Write(const char* data, size_t size, int64_t total);

  // Ends the body: creates the ".temp" file when the body was empty and closes it.
  Status Finish();
  // Removes the ".temp" file (after a checksum mismatch).
  void Discard();
  // Renames the ".temp" file to the target, replacing what is there.
  Status Commit();

 private:
  Status OpenTemp();

  std::string target_path_;
  std::string temp_path_;
  UniqueFd fd_;
  int64_t written_ = 0;
  uint64_t crc_ = 0;
  ProgressListener* listener_;
  std::optional<Error> error_;
};

}  // namespace rumo::objectstorage
