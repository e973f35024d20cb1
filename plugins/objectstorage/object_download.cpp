// A download into a local file, continued across attempts.
#include <ctime>
#include <string>

#include "plugins/objectstorage/object_transfers.h"

namespace rumo::objectstorage {

namespace {

// Times a download may fall back to the whole object in one call: the
// object changed since the bytes kept, or the server answered the range
// with other bytes.
constexpr int kMaxRestarts = 2;

}  // namespace

Status GetObjectIntoFile(const TransferContext& context, std::string_view key, const std::string& file_path,
                         MonotonicProgress& progress) {
  DownloadFile file(file_path, progress);
  file.TakeUpEarlierAttempt();
  HttpSession session(context.options.timeouts());
  Backoff backoff(context.options.retry);
  int restarts = 0;
  const auto restart = [&] {
    if (++restarts > kMaxRestarts) return false;
    file.Restart();
    return true;
  };
  for (;;) {
    ObjectRequest request{"GET", key, {}, "", 0, {}};
    const int64_t from = file.PrepareAttempt();
    if (from > 0) {
      // The rest of the object, provided it is still the one whose first
      // bytes the ".temp" file holds.
      request.unsigned_headers = {{"Range", "bytes=" + std::to_string(from) + "-"}, {"If-Match", file.etag()}};
    }
    HttpResult result = session.Perform(SignRequest(context.signer, context.bucket, request, std::time(nullptr)),
                                        nullptr, &file);
    if (file.error()) return *file.error();
    if (file.range_mismatch()) {
      if (restart()) continue;
      return Error("oss: service answered bytes other than those asked for (Content-Range: " +
                   result.response.content_range + "), RequestId = " + result.response.request_id);
    }
    if (result.transport_error) {
      if (result.transient && backoff.Next()) continue;
      progress.Failed(0);
      return *result.transport_error;
    }
    const ResponseSummary& response = result.response;
    // 412: the object changed (If-Match); 416: the kept bytes reach past
    // its end. Either way the bytes kept are of no use.
    if (from > 0 && (response.status == 412 || response.status == 416) && restart()) continue;
    if (!IsSuccessStatus(response.status)) {
      if (IsTransientStatus(response.status) && backoff.Next()) continue;
      return FailureStatusError(response);
    }
    if (Status finished = file.Finish(); !finished) return finished;
    // A Content-Range whose object is larger or smaller than what the file
    // now holds: the file is not that object.
    if (file.announced_total() && *file.announced_total() != file.written()) {
      file.Discard();
      return Error("oss: service announced an object of " + std::to_string(*file.announced_total()) +
                   " bytes (Content-Range: " + response.content_range + ") but the download holds " +
                   std::to_string(file.written()) + ", RequestId = " + response.request_id);
    }
    // Ended by the closing connection alone, with no CRC-64 and no total
    // to hold it against, a body cut short reads like the whole object. The
    // ".temp" file stays for a later attempt to continue, as after a
    // dropped connection.
    if (!result.body_end_known && !result.server_crc && !file.announced_total()) {
      return Error("oss: the download cannot be checked: the service's answer had no Content-Length, no chunked "
                   "body and no X-Oss-Hash-Crc64ecma, so its " + std::to_string(file.written()) +
                   " bytes may be only the start of the object, RequestId = " + response.request_id);
    }
    if (result.server_crc && *result.server_crc != file.crc()) {
      file.Discard();
      return CrcMismatchError("GetObjectToFile", file.crc(), *result.server_crc, response.request_id);
    }
    return file.Commit();
  }
}

}  // namespace rumo::objectstorage
