// Owning handles for libcurl: the library's one-time set-up, an easy handle
// and a header list.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "shell/base/status.h"

namespace rumo::objectstorage {

// Runs curl_global_init once per process (it is not safe to race).
void EnsureCurlInitialized();

struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

class CurlHeaders {
 public:
  CurlHeaders() = default;
  CurlHeaders(const CurlHeaders&) = delete;
  CurlHeaders& operator=(const CurlHeaders&) = delete;
  ~CurlHeaders() { curl_slist_free_all(list_); }

  // "Name: value"; "Name:" removes a header curl would add by itself.
  Status Add(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace rumo::objectstorage
