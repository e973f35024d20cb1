#include "plugins/paths/base_directories.h"

#include <cstdlib>

#include "shell/base/path_join.h"

namespace rumo::paths {

std::string ResolveBaseDirectory(std::string_view value, std::string_view home, std::string fallback) {
  std::string resolved(value);
  if (!value.empty() && !home.empty()) {
    if (value.starts_with("~")) {
      resolved = JoinPath({home, value.substr(1)});
    } else if (value.size() >= 5 && value.starts_with("$HOME")) {
      resolved = JoinPath({home, value.substr(5)});
    }
  }
  // An absolute value is taken exactly as given; anything relative would
  // depend on the working directory, so the default is used instead.
  if (resolved.starts_with("/")) return resolved;
  return fallback;
}

BaseDirectories BaseDirectories::FromLookup(const Lookup& lookup) {
  BaseDirectories dirs;
  dirs.home = lookup("HOME");
  const std::string& home = dirs.home;
  dirs.data_home = ResolveBaseDirectory(lookup("XDG_DATA_HOME"), home,
                                        JoinPath({home, "Library", "Application Support"}));
  dirs.config_home =
      ResolveBaseDirectory(lookup("XDG_CONFIG_HOME"), home, JoinPath({home, "Library", "Preferences"}));
  dirs.cache_home = ResolveBaseDirectory(lookup("XDG_CACHE_HOME"), home, JoinPath({home, "Library", "Caches"}));
  dirs.downloads = ResolveBaseDirectory(lookup("XDG_DOWNLOAD_DIR"), home, JoinPath({home, "Downloads"}));
  return dirs;
}

BaseDirectories BaseDirectories::FromEnvironment() {
  return FromLookup([](std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return std::string(value ? value : "");
  });
}

const BaseDirectories& BaseDirectories::AtProcessStart() {
  static const BaseDirectories dirs = FromEnvironment();
  return dirs;
}

namespace {
// Takes the snapshot during static initialization, so that it reflects the
// environment the process started with however late the first caller comes.
// A caller from another file's static initialization that runs earlier takes
// it at that moment instead, which is still before main.
[[maybe_unused]] const BaseDirectories& snapshot_at_start = BaseDirectories::AtProcessStart();
}  // namespace

}  // namespace rumo::paths
