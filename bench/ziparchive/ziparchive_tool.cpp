// ziparchive_tool zip SRC DEST PASSWORD
// ziparchive_tool unzip ZIP DEST PASSWORD
//
// Runs the channel's "zip" or "unzip" work directly, as the benchmark needs
// it. Exit status 0 on success, 1 on failure (the error is logged).
#include <cstring>

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/unpack.h"
#include "shell/base/logger.h"

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "zip") != 0 && std::strcmp(argv[1], "unzip") != 0)) {
    rumo::PrintLine("usage: ziparchive_tool zip|unzip SRC DEST PASSWORD");
    return 2;
  }
  const bool pack = std::strcmp(argv[1], "zip") == 0;
  rumo::Status status = pack ? rumo::ziparchive::PackArchive(argv[2], argv[3], argv[4])
                             : rumo::ziparchive::UnpackArchive(argv[2], argv[3], argv[4]);
  if (!status) {
    RUMO_LOG(status.error().message());
    return 1;
  }
  return 0;
}
