#include "plugins/preferences/store_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace rumo::preferences {

Result<std::string> UserConfigDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Error::Wrap("failed to resolve user config dir", "$HOME is not defined");
  }
  return JoinPath({home, "Library/Application Support"});
}

std::string StorePath(std::string_view config_dir, std::string_view vendor_name,
                      std::string_view application_name) {
  return JoinPath({config_dir, vendor_name, application_name, "shared_preferences.leveldb"});
}

}  // namespace rumo::preferences
