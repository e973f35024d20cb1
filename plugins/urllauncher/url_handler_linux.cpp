#include "plugins/urllauncher/url_handler.h"

#include <gio/gio.h>

#include <memory>

namespace rumo::urllauncher {

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

}  // namespace

bool HasSystemHandler(const std::string& url) {
  std::unique_ptr<char, GFreeDeleter> scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  if (GObjectPtr<GAppInfo>(g_app_info_get_default_for_uri_scheme(scheme.get()))) return true;
  // A local file opens with the handler of its type. Other schemes are not
  // queried as files: for remote ones that would mean a network request.
  if (g_ascii_strcasecmp(scheme.get(), "file") != 0) return false;
  GObjectPtr<GFile> file(g_file_new_for_uri(url.c_str()));
  GError* error = nullptr;
  GObjectPtr<GAppInfo> handler(g_file_query_default_handler(file.get(), nullptr, &error));
  if (error != nullptr) g_error_free(error);
  return handler != nullptr;
}

}  // namespace rumo::urllauncher
