#include "plugins/paths/application_directories.h"

#include "shell/base/path_join.h"

namespace rumo::paths {

ApplicationDirectories ApplicationDirectories::For(const std::string& vendor_name,
                                                   const std::string& application_name,
                                                   const BaseDirectories& base) {
  auto per_application = [&](const std::string& home) { return JoinPath({home, vendor_name, application_name}); };
  ApplicationDirectories directories;
  directories.temporary = per_application(base.cache_home);
  directories.support = per_application(base.data_home);
  directories.library = "/Library/";
  // Documents live under the configuration home, not in the user's
  // Documents folder: stored files rely on this location.
  directories.documents = per_application(base.config_home);
  directories.downloads = base.downloads;
  // What newer clients ask for cached files: the same per-application
  // directory under the cache home as the temporary directory.
  directories.cache = per_application(base.cache_home);
  return directories;
}

}  // namespace rumo::paths
