// The XML of a multipart upload: the UploadId the service hands out, and
// the list of parts that completes the upload.
#pragma once

#include <string>
#include <vector>

#include "shell/base/status.h"

namespace rumo::objectstorage {

// The UploadId of an InitiateMultipartUploadResult document.
Result<std::string> ParseUploadId(const std::string& body);

// <CompleteMultipartUpload> with one <Part> per ETag, numbered from 1.
std::string CompleteMultipartUploadXml(const std::vector<std::string>& etags);

}  // namespace rumo::objectstorage
