// Where the preferences store lives, and the directories above it.
#pragma once

#include <string>
#include <string_view>

#include "shell/make_directories.h"
#include "shell/path_join.h"
#include "shell/status.h"

namespace rumo::preferences {

// $HOME/Library/Application Support, cleaned.
// Fails with "failed to resolve user config dir: $HOME is not defined" when
// HOME is unset or empty.
Result<std::string> UserConfigDir();

// The store directory: <config dir>/<vendor>/<application>/shared_preferences.leveldb.
std::string StorePath(std::string_view config_dir, std::string_view vendor_name,
                      std::string_view application_name);


}  // namespace rumo::preferences
