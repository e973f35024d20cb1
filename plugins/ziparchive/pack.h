// "zip": packs one file, or the files directly inside a directory, into a
// password-protected archive.
#pragma once

#include <string>

#include "shell/status.h"

namespace rumo::ziparchive {

// Creates (or empties) the archive at `dest` first, then packs `src`: a
// directory's entries one level deep in ascending byte order of their names,
// hidden ones included, each named without the directory; a file under its
// own last path element. Every entry is enciphered with `password`.
// On failure, what was already written to `dest` stays there.
Status PackArchive(const std::string& src, const std::string& dest, const std::string& password);

}  // namespace rumo::ziparchive
