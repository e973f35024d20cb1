/*
 * Works out absolute paths for the running program, from the /proc link or from the name it was
 * invoked by. Both routes end in AbsoluteExecutablePath, which joins a relative path to the
 * working directory captured during static initialization, so a later chdir does not change the
 * answer.
 */
#include "shell/base/executable_path.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "shell/base/executable_search.h"

namespace rumo {

namespace {

// The working directory as it was when the process started, taken before
// anything can change it.
Result<std::string> StartDirectory() {
  // Initialized on the first call only; later calls get the same directory, or the same error if
  // getcwd failed.
  static const Result<std::string> start = []() -> Result<std::string> {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return Error(std::string("getwd: ") + std::strerror(errno));
    return std::string(buf);
  }();
  return start;
}

// Forces that first call at startup. Without it the directory would be read at the first lookup,
// possibly after a chdir.
[[maybe_unused]] const bool kStartDirectoryTaken = StartDirectory().ok();

}  // namespace

Result<std::string> AbsoluteExecutablePath(const std::string& started_as, const Result<std::string>& start_dir) {
  if (started_as.empty()) return Error("cannot find executable path");
  if (started_as[0] == '/') return started_as;
  if (!start_dir.ok()) return start_dir.error();
  std::string rest = started_as;
  if (rest.size() > 2 && rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return start_dir.value() + "/" + rest;
}

Result<std::string> ExecutablePath() {
  // Linux names the started executable in /proc; elsewhere the name the
  // process was started by stands in.
  char buf[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string started_as = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(program_invocation_name);
  return AbsoluteExecutablePath(started_as, StartDirectory());
}

Result<std::string> InvocationPath() {
  std::string_view started_as = program_invocation_name;
  if (!started_as.empty() && started_as.find('/') == std::string_view::npos) {
    auto found = FindExecutable(started_as);
    if (!found) return found.error();
    return AbsoluteExecutablePath(*found, StartDirectory());
  }
  return AbsoluteExecutablePath(std::string(started_as), StartDirectory());
}

Result<std::string> ResolveSymlinks(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return Error("lstat " + path + ": " + std::strerror(errno));
  return std::string(buf);
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/c" the substring before the slash would be empty, so the root is returned by name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace rumo
