/*
 * Checks what the caller passes in, chooses the signing region and the upload route, and leaves
 * the requests themselves to the functions of object_transfers.h. OssClient::Create settles
 * endpoint, keys and region once; Bucket then pairs a copy of that client with a checked name.
 * Each transfer checks its key first, then lends the signer, bucket name and options by reference
 * through a TransferContext for the length of the call.
 */
#include "plugins/objectstorage/oss_client.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "plugins/objectstorage/bucket_name.h"
#include "plugins/objectstorage/media_types.h"
#include "plugins/objectstorage/object_transfers.h"
#include "plugins/objectstorage/region.h"

namespace rumo::objectstorage {

namespace {

// A positive byte count from the environment, when `name` holds one.
void OverrideFromEnvironment(const char* name, int64_t& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return;
  int64_t parsed = 0;
  std::string_view view(text);
  auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), parsed);
  // The whole text must be one number: "8M", "", "0" or a value too large for int64_t leaves the
  // default in place.
  if (ec == std::errc() && end == view.data() + view.size() && parsed > 0) value = parsed;
}

// An empty key would address the bucket itself: a GET lists it and a PUT
// creates it, both validly signed.
Status CheckObjectKey(std::string_view key) {
  if (key.empty()) return Error("oss: object key must not be empty");
  return Status::Ok();
}

}  // namespace

ClientOptions ClientOptions::FromEnvironment() {
  ClientOptions options;
  OverrideFromEnvironment("RUMO_OSS_TEST_MULTIPART_THRESHOLD", options.multipart_threshold);
  OverrideFromEnvironment("RUMO_OSS_TEST_PART_SIZE", options.part_size);
  return options;
}

int64_t PartSizeFor(int64_t size, const ClientOptions& options) {
  // Both limits are raised to at least 1, which keeps the divisions below from dividing by zero.
  const int64_t max_parts = std::max(1, options.max_parts);
  int64_t part = std::max<int64_t>(1, options.part_size);
  if ((size + part - 1) / part > max_parts) {
    // Grow to the smallest multiple of 1 MiB that keeps within the count.
    constexpr int64_t kMiB = int64_t{1} << 20;
    // Two divisions, each rounding up: bytes per part, then whole MiB. With the defaults, 100 GiB
    // would need 12,800 parts of 8 MiB; 10.24 MiB per part becomes 11 MiB, giving 9,310 parts.
    part = ((size + max_parts - 1) / max_parts + kMiB - 1) / kMiB * kMiB;
  }
  return part;
}

Result<OssClient> OssClient::Create(std::string_view endpoint, std::string access_key_id,
                                    std::string access_key_secret, ClientOptions options, std::string_view region) {
  auto parsed = ParseEndpoint(endpoint);
  if (!parsed) return parsed.error();
  std::string signing_region(region);
  // A region passed in wins over the endpoint's and must pass CheckRegion. An IP address names no
  // region, so without one passed in it stays empty.
  if (!signing_region.empty()) {
    if (Status checked = CheckRegion(signing_region); !checked) return checked.error();
  } else if (!parsed->host_is_ip) {
    signing_region = RegionFromEndpointHost(parsed->host);
  }
  return OssClient(Signer{std::move(*parsed), std::move(access_key_id), std::move(access_key_secret),
                          std::move(signing_region)},
                   options);
}

Result<OssBucket> OssClient::Bucket(std::string_view name) const {
  if (Status checked = CheckBucketName(name); !checked) return checked.error();
  return OssBucket(*this, std::string(name));
}

Status OssBucket::PutObjectFromFile(std::string_view key, const std::string& file_path,
                                    ProgressListener& listener) const {
  if (Status checked = CheckObjectKey(key); !checked) return checked;
  auto file = UploadFile::Open(file_path);
  // A file that cannot be opened ends the call before the listener hears of any progress.
  if (!file) return file.error();
  const std::string content_type = UploadContentType(MediaTypeTable::System(), file_path, key);
  const TransferContext context{client_.signer_, name_, client_.options_};
  MonotonicProgress progress(listener);
  // By default a file of exactly 64 MiB still goes in one PUT; one byte more makes nine parts, the
  // last holding a single byte.
  if (file->size() > client_.options_.multipart_threshold) {
    return PutObjectInParts(context, key, *file, content_type, progress);
  }
  return PutWholeObject(context, key, *file, content_type, progress);
}

Status OssBucket::GetObjectToFile(std::string_view key, const std::string& file_path,
                                  ProgressListener& listener) const {
  if (Status checked = CheckObjectKey(key); !checked) return checked;
  MonotonicProgress progress(listener);
  return GetObjectIntoFile(TransferContext{client_.signer_, name_, client_.options_}, key, file_path, progress);
}

}  // namespace rumo::objectstorage
