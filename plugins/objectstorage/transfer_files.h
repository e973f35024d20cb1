// The local ends of a transfer: the file an upload reads while it sends,
// and the ".temp" file a download writes while it receives. Both checksum
// the bytes with CRC-64 and report each piece; neither ever holds more than
// the piece at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plugins/objectstorage/http_session.h"
#include "plugins/objectstorage/transfer_progress.h"
#include "shell/base/status.h"
#include "shell/base/unique_fd.h"

namespace rumo::objectstorage {

// The file an upload sends, open for reading.
class UploadFile {
 public:
  static Result<UploadFile> Open(const std::string& path);

  const std::string& path() const { return path_; }
  int64_t size() const { return size_; }
  int fd() const { return fd_.get(); }

 private:
  UploadFile(std::string path, UniqueFd fd, int64_t size) : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}

  std::string path_;
  UniqueFd fd_;
  int64_t size_ = 0;
};

// A stretch of an upload file as a request body, read at its offsets (so
// that parts share one descriptor) and checksummed; `on_sent` hears the
// bytes read so far after each piece.
class FileRangeBody : public RequestBody {
 public:
  FileRangeBody(const UploadFile& file, int64_t offset, int64_t length, std::function<void(int64_t)> on_sent)
      : file_(&file), offset_(offset), length_(length), on_sent_(std::move(on_sent)) {}

  ptrdiff_t Read(char* buffer, size_t capacity) override;

  uint64_t crc() const { return crc_; }
  int64_t length() const { return length_; }
  // Set when a read failed; the transfer reports it in place of the HTTP stack's text.
  const std::optional<Error>& error() const { return error_; }

 private:
  const UploadFile* file_;
  int64_t offset_;
  int64_t length_;
  int64_t sent_ = 0;
  uint64_t crc_ = 0;
  std::function<void(int64_t)> on_sent_;
  std::optional<Error> error_;
};

// A body held in memory (a request's XML).
class MemoryBody : public RequestBody {
 public:
  explicit MemoryBody(std::string text) : text_(std::move(text)) {}
  ptrdiff_t Read(char* buffer, size_t capacity) override;
  int64_t size() const { return static_cast<int64_t>(text_.size()); }

 private:
  std::string text_;
  size_t at_ = 0;
};

// The body of a successful answer kept in memory, up to 1 MiB (an XML result).
class MemorySink : public ResponseBody {
 public:
  bool Begin(const ResponseSummary&, int64_t) override { return true; }
  bool Write(const char* data, size_t size) override;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Where a download goes: "<path>.temp" while the bytes come, and beside it
// "<path>.temp.etag", the ETag of the object whose first bytes the ".temp"
// file holds. The pair lets a later attempt, in this process or the next,
// ask for the rest only (Range, If-Match) instead of starting over.
//
// The ETag file is removed before the ".temp" file is truncated and
// written after, so an ETag file always describes the ".temp" file beside it.
class DownloadFile : public ResponseBody {
 public:
  DownloadFile(std::string target_path, MonotonicProgress& progress);

  const std::string& temp_path() const { return temp_path_; }
  const std::string& etag_path() const { return etag_path_; }

  // Takes up the ".temp" file of an earlier attempt when its ETag file is
  // there too (reading it once for its checksum); otherwise the download
  // starts from the first byte.
  void TakeUpEarlierAttempt();
  // Before each request: the offset to ask the rest from (0: the whole
  // object), with the ETag it must still have.
  int64_t PrepareAttempt();
  const std::string& etag() const { return etag_; }
  // Forget the bytes so far: the next request asks for the whole object.
  void Restart();
  // The answer to a ranged request was for other bytes than asked.
  bool range_mismatch() const { return range_mismatch_; }

  bool Begin(const ResponseSummary& head, int64_t content_length) override;
  bool Write(const char* data, size_t size) override;

  uint64_t crc() const { return crc_; }
  // Bytes in the ".temp" file.
  int64_t written() const { return written_; }
  // The object's size as the answer's Content-Range gave it, when it did.
  std::optional<int64_t> announced_total() const { return announced_total_; }
  const std::optional<Error>& error() const { return error_; }

  // Closes the ".temp" file.
  Status Finish();
  // Removes the ".temp" file and its ETag file (after a checksum mismatch).
  void Discard();
  // Renames the ".temp" file to the target, replacing what is there, and
  // removes the ETag file.
  Status Commit();

 private:
  Status OpenTemp(bool truncate);

  std::string target_path_;
  std::string temp_path_;
  std::string etag_path_;
  MonotonicProgress* progress_;
  UniqueFd fd_;
  std::string etag_;         // of the object the bytes so far belong to
  int64_t written_ = 0;      // bytes in the ".temp" file
  int64_t asked_from_ = 0;   // the offset the current request asked for
  int64_t total_ = 0;        // the object's size, 0 when unknown
  std::optional<int64_t> announced_total_;
  uint64_t crc_ = 0;         // of the bytes in the ".temp" file
  bool range_mismatch_ = false;
  std::optional<Error> error_;
};

}  // namespace rumo::objectstorage
