/*
 * Wraps curl's process-wide set-up and the growth of a header list.
 */
#include "plugins/objectstorage/curl_easy.h"

#include <mutex>

namespace rumo::objectstorage {

void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Status CurlHeaders::Add(const std::string& line) {
  curl_slist* extended = curl_slist_append(list_, line.c_str());
  // On failure curl leaves the old list intact, and list_ still owns it for the destructor.
  if (extended == nullptr) return Error("out of memory building request headers");
  list_ = extended;
  return Status::Ok();
}

}  // namespace rumo::objectstorage
