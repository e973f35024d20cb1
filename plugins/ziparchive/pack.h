// "zip": packs one file, or the tree below a directory, into a
// password-protected archive.
#pragma once

#include <string>

#include "plugins/ziparchive/temporaries_in_flight.h"
#include "shell/base/status.h"

namespace rumo::ziparchive {

// Packs `src` into a new archive at `dest`, every entry enciphered with
// `password`. A directory gives its whole tree: each regular file under its
// path relative to `src` ("sub/file.txt"), each directory below `src` with
// nothing packed inside it as "sub/", all in ascending byte order of those
// names. Symbolic links are followed, and each directory is packed once,
// under the first path that reaches it; other kinds of file (FIFOs, sockets,
// devices) are never opened. What is left out (those, links that lead
// nowhere or cannot be followed, later paths to a directory already packed)
// gets a line on standard output. A file `src` is packed under its own last
// path element.
//
// The archive is written to a temporary file beside `dest`, made in
// `in_flight`, and renamed over it only once it is complete and on disk; the
// directory is then synced so that the rename lasts too. A failure leaves
// `dest` as it was and no temporary file behind. Temporaries that earlier
// runs left in that directory are removed first.
Status PackArchive(const std::string& src, const std::string& dest, const std::string& password,
                   TemporariesInFlight& in_flight);
// The same, with temporaries of its own.
Status PackArchive(const std::string& src, const std::string& dest, const std::string& password);

}  // namespace rumo::ziparchive
