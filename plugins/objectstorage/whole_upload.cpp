// An upload in one PUT.
#include <ctime>

#include "plugins/objectstorage/object_transfers.h"

namespace rumo::objectstorage {

// Repeats the PUT until it succeeds, fails for good or the backoff gives no further try. Each
// attempt gets a new body and a signature with the current time, while the session, backoff and
// progress carry over.
Status PutWholeObject(const TransferContext& context, std::string_view key, const UploadFile& file,
                      const std::string& content_type, MonotonicProgress& progress) {
  const int64_t total = file.size();
  // Lives outside the loop so that a retry stays silent until it passes the earlier attempt: after
  // 600 bytes, the next report comes above 600.
  PartProgress sent(progress, total, 1);
  HttpSession session(context.options.timeouts());
  Backoff backoff(context.options.retry);
  progress.Started(total);
  for (;;) {
    // Every attempt sends the file from its first byte.
    FileRangeBody body(file, 0, total, [&sent](int64_t bytes) { sent.PartSent(0, bytes); });
    ObjectRequest request{"PUT", key, {}, content_type, total, {}};
    HttpResult result = session.Perform(SignRequest(context.signer, context.bucket, request, std::time(nullptr)),
                                        &body, nullptr);
    // Checked before the transport result, so an error of the body ends the upload without a
    // retry.
    if (body.error()) {
      progress.Failed(total);
      return *body.error();
    }
    if (result.transport_error) {
      if (result.transient && backoff.Next()) continue;
      progress.Failed(total);
      return *result.transport_error;
    }
    const ResponseSummary& response = result.response;
    // When the backoff is used up, a transient status falls through and is judged below like any
    // other.
    if (IsTransientStatus(response.status) && backoff.Next()) continue;
    progress.Completed(total);
    if (IsFailureStatus(response.status)) return FailureStatusError(response);
    if (result.server_crc && *result.server_crc != body.crc()) {
      return CrcMismatchError("DoPutObject", body.crc(), *result.server_crc, response.request_id);
    }
    return CheckUploadStatus(response.status);
  }
}

}  // namespace rumo::objectstorage
