#include "plugins/ziparchive/zip_archive_plugin.h"

#include "plugins/ziparchive/pack.h"
#include "plugins/ziparchive/unpack.h"
#include "shell/base/logger.h"

namespace rumo::ziparchive {

namespace {

// A failed archive operation is logged and answered with an error reply;
// the host goes on serving other calls.
MethodResult Reply(const Status& status) {
  if (!status) {
    RUMO_LOG(status.error().message());
    return Error(status.error().message());
  }
  return Value();
}

}  // namespace

Status ZipArchivePlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("flutter_zip_archive");
  channel_->Handle("zip", [in_flight = in_flight_](const Value& arguments) { return HandleZip(arguments, *in_flight); });
  channel_->Handle("unzip", &ZipArchivePlugin::HandleUnZip);
  return Status::Ok();
}

void ZipArchivePlugin::Shutdown() { in_flight_->RemoveAll(); }

MethodResult ZipArchivePlugin::HandleZip(const Value& arguments, TemporariesInFlight& in_flight) {
  if (!arguments.is(ValueKind::kMap)) return Error("invalid arguments");
  const ValueMap& args = arguments.AsMap();
  // A value of another kind than string throws WrongKind here, before
  // anything is touched.
  const std::string src = StringArg(args, "src");
  const std::string dest = StringArg(args, "dest");
  const std::string password = StringArg(args, "password");
  return Reply(PackArchive(src, dest, password, in_flight));
}

MethodResult ZipArchivePlugin::HandleUnZip(const Value& arguments) {
  if (!arguments.is(ValueKind::kMap)) return Error("invalid arguments");
  const ValueMap& args = arguments.AsMap();
  const std::string zip = StringArg(args, "zip");
  const std::string dest = StringArg(args, "dest");
  const std::string password = StringArg(args, "password");
  if (zip.empty()) {
    RUMO_LOGF("[zip] %s\n", "invalid zip_src");
    return Error("invalid zip_src");
  }
  return Reply(UnpackArchive(zip, dest, password));
}

}  // namespace rumo::ziparchive
