/*
 * Changes environment variables and undoes the changes on destruction, from a log that grows by
 * one old value per change.
 */
#include "shell/testing/scoped_environment.h"

#include <stdlib.h>

namespace rumo::test_kit {

ScopedEnvironment::~ScopedEnvironment() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
  Save(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
  Save(name);
  ::unsetenv(name.c_str());
}

void ScopedEnvironment::Save(const std::string& name) {
  const char* old = ::getenv(name.c_str());
  // nullopt marks a variable that was not set, which the destructor unsets rather than setting it
  // to an empty string.
  saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
}

}  // namespace rumo::test_kit
