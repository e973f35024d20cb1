/*
 * Checks a bucket name byte by byte, without the locale, and quotes it in the error. The length
 * check comes first, so front() and back() are never called on an empty name.
 */
#include "plugins/objectstorage/bucket_name.h"

#include <string>

namespace rumo::objectstorage {

Status CheckBucketName(std::string_view name) {
  const std::string text(name);
  if (name.size() < 3 || name.size() > 63) {
    return Error("bucket name " + text + " len is between [3-63],now is " + std::to_string(name.size()));
  }
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
      return Error("bucket name " + text + " can only include lowercase letters, numbers, and -");
    }
  }
  if (name.front() == '-' || name.back() == '-') {
    return Error("bucket name " + text + " must start and end with a lowercase letter or number");
  }
  return Status::Ok();
}

}  // namespace rumo::objectstorage
