// The client's transfers, each over the connections of its own: a whole
// object in one PUT, an object in parts, an object into a local file.
#pragma once

#include <string>
#include <string_view>

#include "plugins/objectstorage/oss_client.h"
#include "plugins/objectstorage/transfer_files.h"
#include "plugins/objectstorage/transfer_progress.h"

namespace rumo::objectstorage {

struct TransferContext {
  const Signer& signer;
  std::string_view bucket;
  const ClientOptions& options;
};

// One PUT with the file's bytes, repeated after transient failures.
Status PutWholeObject(const TransferContext& context, std::string_view key, const UploadFile& file,
                      const std::string& content_type, MonotonicProgress& progress);

// InitiateMultipartUpload, the parts (several at once, each repeated after
// transient failures), CompleteMultipartUpload; AbortMultipartUpload when
// anything fails after the upload was initiated.
Status PutObjectInParts(const TransferContext& context, std::string_view key, const UploadFile& file,
                        const std::string& content_type, MonotonicProgress& progress);

// GET into the ".temp" file, continuing an earlier attempt and resuming
// after transient failures, then the checksum and the rename.
Status GetObjectIntoFile(const TransferContext& context, std::string_view key, const std::string& file_path,
                         MonotonicProgress& progress);

}  // namespace rumo::objectstorage
