// "zip": packs one file, or the tree below a directory, into a
// password-protected archive.
#pragma once

#include <string>

#include "shell/status.h"

namespace rumo::ziparchive {

// Packs `src` into a new archive at `dest`, every entry enciphered with
// `password`. A directory gives its whole tree: each regular file under its
// path relative to `src` ("sub/file.txt"), each directory below `src` with
// nothing packed inside it as "sub/", all in ascending byte order of those
// names. Symbolic links are followed; other kinds of file (FIFOs, sockets,
// devices) are never opened: they are left out with a line on standard
// output. A file `src` is packed under its own last path element.
//
// The archive is written to a temporary file beside `dest` and renamed over
// it only once it is complete, so a failure leaves `dest` as it was and no
// temporary file behind.
Status PackArchive(const std::string& src, const std::string& dest, const std::string& password);

}  // namespace rumo::ziparchive
