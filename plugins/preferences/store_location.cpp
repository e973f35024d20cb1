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

namespace {

Error MkdirError(const std::string& path, int error_number) {
  return Error("mkdir " + path + ": " + std::generic_category().message(error_number));
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Status MakeDirectories(const std::string& dir) {
  if (IsDirectory(dir)) return Status::Ok();
  // Create from the top down; every prefix that ends before a "/" is a parent.
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string prefix = dir.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0755) != 0) {
      const int error_number = errno;
      // Another process may have created it in the meantime; only a directory will do.
      if (error_number != EEXIST) return MkdirError(prefix, error_number);
      if (!IsDirectory(prefix)) return MkdirError(prefix, ENOTDIR);
    }
    if (slash == std::string::npos) break;
  }
  return Status::Ok();
}

}  // namespace rumo::preferences
