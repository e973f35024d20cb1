// Where the preferences store lives, and the directories above it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/base/make_directories.h"
#include "shell/base/path_join.h"
#include "shell/base/status.h"

namespace rumo::preferences {

// $HOME/Library/Application Support, cleaned.
// Fails with "failed to resolve user config dir: $HOME is not defined" when
// HOME is unset or empty.
Result<std::string> UserConfigDir();

// The store directory: <config dir>/<vendor>/<application>/shared_preferences.leveldb.
std::string StorePath(std::string_view config_dir, std::string_view vendor_name,
                      std::string_view application_name);

// The directory name of a suite's store, beside the default store:
// "shared_preferences.suite.<name>.leveldb", where every byte of the name
// other than a-z, 0-9, ".", "_" and "-" is written "%XX" (upper-case hex).
// Capitals are escaped too, so that two suites never share a directory on a
// file system that ignores case. Fails for an empty name and for one whose
// directory name would be longer than a file name may be (255 bytes).
Result<std::string> SuiteDirectoryName(std::string_view suite);

// The suite whose store `directory_name` is, as SuiteDirectoryName writes
// it; nothing for any other name.
std::optional<std::string> SuiteOfDirectoryName(std::string_view directory_name);
}  // namespace rumo::preferences
