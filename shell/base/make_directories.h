// Creating a directory together with the missing ones above it.
#pragma once

#include <sys/types.h>

#include <string>

#include "shell/base/status.h"

namespace rumo {

// Creates `path` and every missing directory above it, each with `mode`
// (less the process's file-creation mask). Succeeds when `path` already is a
// directory, also when another process creates it meanwhile; fails with
// "mkdir <dir>: <reason>" for the first directory that cannot be made.
Status MakeDirectories(const std::string& path, mode_t mode);

}  // namespace rumo
