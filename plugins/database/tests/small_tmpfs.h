// A small tmpfs of the test's own, mounted while it lives (root only).
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace rumo::database::test_kit {

class SmallTmpfs {
 public:
  // `options` as mount(8) takes them: "size=2m", "nr_inodes=8".
  SmallTmpfs(std::string path, const std::string& options) : path_(std::move(path)) {
    ::mkdir(path_.c_str(), 0755);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, (options + ",mode=0755").c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "); this test runs as root";
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Makes the file system read-only; false when it cannot.
  bool MakeReadOnly() { return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace rumo::database::test_kit
