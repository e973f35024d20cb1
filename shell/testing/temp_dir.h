// A temporary directory for a test, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

namespace rumo::test_kit {

// A new directory under the system's temporary directory, named
// <prefix>-XXXXXX. The destructor gives the owner full access to it back
// first, so that a test may leave it read-only.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "rumo-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/name.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace rumo::test_kit
