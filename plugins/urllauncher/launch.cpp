#include "plugins/urllauncher/launch.h"

#include "plugins/urllauncher/opener.h"

namespace rumo::urllauncher {

Status CheckUrl(const std::string& url) {
  if (url.empty()) return Error("url is empty");
  if (url[0] == '-') return Error("url must not begin with \"-\"");
  return Status::Ok();
}

Status LaunchUrl(const Starter& start, const std::string& url) {
  if (Status checked = CheckUrl(url); !checked) return checked;
  return start(OpenerCommand(), url);
}

}  // namespace rumo::urllauncher
