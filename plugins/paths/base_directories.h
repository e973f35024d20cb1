// The per-user base directories the path channel builds on, taken from HOME
// and the XDG variables.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rumo::paths {

struct BaseDirectories {
  std::string home;         // HOME; empty when unset or empty
  std::string data_home;    // XDG_DATA_HOME, else home/Library/Application Support
  std::string config_home;  // XDG_CONFIG_HOME, else home/Library/Preferences
  std::string cache_home;   // XDG_CACHE_HOME, else home/Library/Caches
  std::string downloads;    // XDG_DOWNLOAD_DIR, else home/Downloads

  // Reads a variable; unset and empty are the same.
  using Lookup = std::function<std::string(std::string_view name)>;

  // Computes the directories from `lookup`.
  static BaseDirectories FromLookup(const Lookup& lookup);
  // Computes the directories from the environment as it is now.
  static BaseDirectories FromEnvironment();
  // The directories as the environment gave them when the process started.
  // They are computed during static initialization, before main runs, so
  // changes of the environment made later have no effect.
  static const BaseDirectories& AtProcessStart();

  bool operator==(const BaseDirectories&) const = default;
};

// One base directory from its variable's value: "~..." and "$HOME..." are
// taken relative to home (when both are non-empty); the result is used when
// it is absolute, as it is; otherwise `fallback` is.
std::string ResolveBaseDirectory(std::string_view value, std::string_view home, std::string fallback);

}  // namespace rumo::paths
