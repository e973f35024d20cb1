// "unzip": unpacks every entry of an archive into a directory.
#pragma once

#include <string>

#include "plugins/ziparchive/zip_records.h"
#include "shell/base/status.h"

namespace rumo::ziparchive {

// Whether an entry stands for a directory: its name ends in "/", or its
// external attributes say so for the host system that made it.
bool IsDirectoryEntry(const CentralEntry& entry);

// Unpacks the archive at `zip` into `dest` (created with its parents), entry
// by entry in central-directory order; `password` serves every encrypted
// entry. A file entry's missing directories are created, inside `dest`
// only: an entry whose path climbs out of `dest` or meets a symbolic link
// below it is refused. For each file entry it prints "WriteFile <path>:"
// once the entry's data has been read and verified, and an empty line after
// every entry. The first failure stops the work; entries unpacked before it
// stay.
Status UnpackArchive(const std::string& zip, const std::string& dest, const std::string& password);

}  // namespace rumo::ziparchive
