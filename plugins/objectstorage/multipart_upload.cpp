// An upload in parts: InitiateMultipartUpload, UploadPart for each stretch
// of the file (several in flight, each on a connection of its own, each
// repeated after transient failures), then CompleteMultipartUpload with the
// parts' ETags. The parts' CRC-64 values combine into the object's, which
// the service's answer to the completion must match. Anything that fails
// after the upload was initiated aborts it, so no parts are left behind.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "plugins/objectstorage/crc64.h"
#include "plugins/objectstorage/multipart_xml.h"
#include "plugins/objectstorage/object_transfers.h"

namespace rumo::objectstorage {

namespace {

struct UploadedPart {
  std::string etag;
  uint64_t crc = 0;
  int64_t length = 0;
};

// The error of an answer that is not the 200 asked for.
Error AnswerError(const ResponseSummary& response) {
  if (IsFailureStatus(response.status)) return FailureStatusError(response);
  return CheckUploadStatus(response.status).error();
}

class MultipartUpload {
 public:
  MultipartUpload(const TransferContext& context, std::string_view key, const UploadFile& file,
                  const std::string& content_type, MonotonicProgress& progress)
      : context_(context),
        key_(key),
        file_(file),
        content_type_(content_type),
        progress_(progress),
        part_size_(PartSizeFor(file.size(), context.options)),
        parts_(static_cast<size_t>((file.size() + part_size_ - 1) / part_size_)),
        sent_(progress, file.size(), parts_.size()) {}

  Status Run() {
    const int64_t total = file_.size();
    progress_.Started(total);
    HttpSession session(context_.options.timeouts());
    auto upload_id = Initiate(session);
    if (!upload_id) {
      progress_.Failed(total);
      return upload_id.error();
    }
    upload_id_ = std::move(*upload_id);

    const size_t workers = std::clamp<size_t>(static_cast<size_t>(context_.options.parallel_parts), 1, parts_.size());
    {
      std::vector<std::jthread> threads;
      for (size_t i = 0; i < workers; ++i) threads.emplace_back([this] { UploadParts(); });
    }
    if (error_) {
      Abort(session);
      progress_.Failed(total);
      return *error_;
    }

    std::vector<std::string> etags;
    uint64_t crc = 0;
    for (const UploadedPart& part : parts_) {
      etags.push_back(part.etag);
      crc = Crc64Combine(crc, part.crc, static_cast<uint64_t>(part.length));
    }
    MemoryBody body(CompleteMultipartUploadXml(etags));
    ObjectRequest request{"POST", key_, {{"uploadId", upload_id_}}, "application/xml", body.size(), {}};
    HttpResult result = session.Perform(Sign(request), &body, nullptr);
    if (result.transport_error || result.response.status != 200) {
      Abort(session);
      if (result.transport_error) {
        progress_.Failed(total);
        return *result.transport_error;
      }
      progress_.Completed(total);
      return AnswerError(result.response);
    }
    progress_.Completed(total);
    if (result.server_crc && *result.server_crc != crc) {
      return CrcMismatchError("CompleteMultipartUpload", crc, *result.server_crc, result.response.request_id);
    }
    return Status::Ok();
  }

 private:
  HttpRequest Sign(const ObjectRequest& request) const {
    return SignRequest(context_.signer, context_.bucket, request, std::time(nullptr));
  }

  // Not repeated: a second POST would start a second upload.
  Result<std::string> Initiate(HttpSession& session) {
    MemoryBody body("");
    MemorySink answer;
    ObjectRequest request{"POST", key_, {{"uploads", std::nullopt}}, content_type_, 0, {}};
    HttpResult result = session.Perform(Sign(request), &body, &answer);
    if (result.transport_error) return *result.transport_error;
    if (result.response.status != 200) return AnswerError(result.response);
    return ParseUploadId(answer.text());
  }

  // One worker: takes the next part until none is left or one has failed.
  void UploadParts() {
    HttpSession session(context_.options.timeouts());
    for (;;) {
      const size_t index = next_part_.fetch_add(1);
      if (index >= parts_.size() || cancel_.load()) return;
      if (Status uploaded = UploadPart(session, index); !uploaded) {
        Fail(uploaded.error());
        return;
      }
    }
  }

  Status UploadPart(HttpSession& session, size_t index) {
    const int64_t offset = static_cast<int64_t>(index) * part_size_;
    const int64_t length = std::min(part_size_, file_.size() - offset);
    const std::string number = std::to_string(index + 1);
    Backoff backoff(context_.options.retry, &cancel_);
    for (;;) {
      FileRangeBody body(file_, offset, length, [this, index](int64_t bytes) { sent_.PartSent(index, bytes); });
      ObjectRequest request{"PUT", key_, {{"partNumber", number}, {"uploadId", upload_id_}}, "", length, {}};
      HttpResult result = session.Perform(Sign(request), &body, nullptr, &cancel_);
      if (body.error()) return *body.error();
      if (cancel_.load()) return Error("cancelled");  // another part failed, and says why
      if (result.transport_error) {
        if (result.transient && backoff.Next()) continue;
        return *result.transport_error;
      }
      const ResponseSummary& response = result.response;
      if (IsTransientStatus(response.status) && backoff.Next()) continue;
      if (response.status != 200) return AnswerError(response);
      if (result.server_crc && *result.server_crc != body.crc()) {
        return CrcMismatchError("UploadPart", body.crc(), *result.server_crc, response.request_id);
      }
      if (response.etag.empty()) {
        return Error("oss: service returned no ETag for part " + number + ", RequestId = " + response.request_id);
      }
      parts_[index] = UploadedPart{response.etag, body.crc(), length};
      return Status::Ok();
    }
  }

  // The first failure stops the other parts.
  void Fail(const Error& error) {
    std::lock_guard lock(error_mutex_);
    if (!error_) error_ = error;
    cancel_.store(true);
  }

  // Drops the parts sent so far, so that none stays behind to be billed.
  // DELETE may be repeated; after the retries there is nothing more to do.
  void Abort(HttpSession& session) {
    Backoff backoff(context_.options.retry);
    ObjectRequest request{"DELETE", key_, {{"uploadId", upload_id_}}, "", 0, {}};
    for (;;) {
      HttpResult result = session.Perform(Sign(request), nullptr, nullptr);
      const bool transient = result.transport_error ? result.transient : IsTransientStatus(result.response.status);
      if (!transient || !backoff.Next()) return;
    }
  }

  const TransferContext& context_;
  std::string_view key_;
  const UploadFile& file_;
  const std::string& content_type_;
  MonotonicProgress& progress_;
  const int64_t part_size_;
  std::string upload_id_;
  std::vector<UploadedPart> parts_;  // each entry written by the one worker that sends it
  PartProgress sent_;
  std::atomic<size_t> next_part_{0};
  std::atomic<bool> cancel_{false};
  std::mutex error_mutex_;
  std::optional<Error> error_;  // read after the workers are joined
};

}  // namespace

Status PutObjectInParts(const TransferContext& context, std::string_view key, const UploadFile& file,
                        const std::string& content_type, MonotonicProgress& progress) {
  return MultipartUpload(context, key, file, content_type, progress).Run();
}

}  // namespace rumo::objectstorage
