#include "plugins/database/sqflite_plugin.h"

namespace rumo::database {

Status SqflitePlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("com.tekartik.sqflite");
  return Status::Ok();
}

}  // namespace rumo::database
