// Environment variables set or unset for the life of an object.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rumo::test_kit {

// Every Set and Unset saves the value from before; all of them come back,
// in reverse order, when the object goes.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Save(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace rumo::test_kit
