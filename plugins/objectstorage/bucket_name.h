// The rule a bucket name must follow before any request is made.
#pragma once

#include <string_view>

#include "shell/base/status.h"

namespace rumo::objectstorage {

// 3 to 63 bytes; only a-z, 0-9 and "-"; neither first nor last "-". The
// checks run in that order and the first that fails gives the error.
Status CheckBucketName(std::string_view name);

}  // namespace rumo::objectstorage
