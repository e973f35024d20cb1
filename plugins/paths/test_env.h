// Sets environment variables for the length of a test and restores them.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace rumo::paths::testing {

// The variables the path channel reads.
inline const char* const kPathVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_DOWNLOAD_DIR"};

class ScopedEnvironment {
 public:
  // Unsets every path variable; the test sets what it needs.
  ScopedEnvironment() {
    for (const char* name : kPathVariables) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
  void Unset(const std::string& name) { ::unsetenv(name.c_str()); }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace rumo::paths::testing
