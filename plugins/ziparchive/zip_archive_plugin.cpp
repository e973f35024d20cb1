#include "plugins/ziparchive/zip_archive_plugin.h"

namespace rumo::ziparchive {

Status ZipArchivePlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("flutter_zip_archive");
  return Status::Ok();
}

}  // namespace rumo::ziparchive
