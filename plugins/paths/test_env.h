// An environment without the path variables for the length of a test.
#pragma once

#include "shell/testing/scoped_environment.h"

namespace rumo::paths::test_kit {

// The variables the path channel reads.
inline const char* const kPathVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_DOWNLOAD_DIR"};

// Unsets every path variable; the test sets what it needs, and everything
// set or unset comes back when the object goes.
class PathEnvironment : public rumo::test_kit::ScopedEnvironment {
 public:
  PathEnvironment() {
    for (const char* name : kPathVariables) Unset(name);
  }
};

}  // namespace rumo::paths::test_kit
