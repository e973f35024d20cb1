// The directories the path channels name for the application, computed
// once from the base directories: the one set of rules every path channel
// answers from.
#pragma once

#include <string>

#include "plugins/paths/base_directories.h"

namespace rumo::paths {

struct ApplicationDirectories {
  std::string temporary;  // also the cache directory
  std::string support;
  std::string library;    // the system-wide library folder, "/" included
  std::string documents;
  std::string downloads;
  std::string cache;

  // `base`'s directories joined with the vendor and application names.
  static ApplicationDirectories For(const std::string& vendor_name, const std::string& application_name,
                                    const BaseDirectories& base);
};

}  // namespace rumo::paths
