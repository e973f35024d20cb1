#include "plugins/objectstorage/alioss_flutter_plugin.h"

#include <optional>

#include "plugins/objectstorage/event_json.h"
#include "plugins/objectstorage/oss_progress_listener.h"
#include "shell/base/logger.h"

namespace rumo::objectstorage {

Status AliossFlutterPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("aliossflutter");
  channel_->Handle("secretInit", [this](const Value& arguments) { return HandleSecretInit(arguments); });
  channel_->Handle("upload",
                   [this](const Value& arguments) { return HandleTransfer(Direction::kUpload, arguments); });
  channel_->Handle("download",
                   [this](const Value& arguments) { return HandleTransfer(Direction::kDownload, arguments); });
  channel_->Handle("init", [this](const Value& arguments) { return HandleInit(arguments); });
  // Offered on other platforms; here they answer null and do nothing.
  for (const char* method : {"signurl", "delete", "doesObjectExist", "asyncHeadObject", "listObjects"}) {
    channel_->Handle(method, [](const Value&) -> MethodResult { return Value(); });
  }
  return Status::Ok();
}

MethodResult AliossFlutterPlugin::HandleSecretInit(const Value& arguments) {
  if (!arguments.is(ValueKind::kMap)) return Error("invalid arguments");
  const ValueMap& map = arguments.AsMap();
  // All present values are stored under one hold of the lock, so a transfer
  // starting meanwhile sees the old set or the new one, never a mix. A
  // value of the wrong kind fails the call; those read before it are still
  // stored, as they have always been. A new endpoint without "region"
  // drops the old endpoint's region (see CredentialUpdate).
  CredentialUpdate update;
  try {
    update.endpoint = OptionalString(map, "endpoint", NullMeans::kWrongKind);
    update.access_key_id = OptionalString(map, "accessKeyId", NullMeans::kWrongKind);
    update.access_key_secret = OptionalString(map, "accessKeySecret", NullMeans::kWrongKind);
    update.region = OptionalString(map, "region", NullMeans::kWrongKind);
  } catch (...) {
    credentials_.Update(update);
    throw;
  }
  credentials_.Update(update);
  return Value();
}

MethodResult AliossFlutterPlugin::HandleInit(const Value& arguments) {
  // Otherwise a no-op whatever its argument: only a region given as text
  // is taken, and nothing here fails.
  if (!arguments.is(ValueKind::kMap)) return Value();
  const Value* region = arguments.AsMap().Find("region");
  if (region != nullptr && region->is(ValueKind::kString)) {
    CredentialUpdate update;
    update.region = region->AsString();
    credentials_.Update(update);
  }
  return Value();
}

MethodResult AliossFlutterPlugin::HandleTransfer(Direction direction, const Value& arguments) {
  if (!arguments.is(ValueKind::kMap)) return Error("invalid arguments");
  const ValueMap& map = arguments.AsMap();
  const bool upload = direction == Direction::kUpload;
  const std::string id = StringArg(map, "id");
  const std::string key = StringArg(map, "key");
  const std::string bucket_name = StringArg(map, "bucket");
  const std::string local_path = StringArg(map, upload ? "file" : "path");
  const char* result_method = upload ? "onUpload" : "onDownload";
  EventMembers result = {{"key", key}, {"id", id}};

  // A failed transfer is reported to the Flutter side and answered with an
  // error; the host and the other transfers go on.
  const auto fail = [&](const Error& error) -> MethodResult {
    PrintLine("Error: " + error.message());
    result.emplace_back("message", error.message());
    result.emplace_back("result", "fail");
    (void)channel_->InvokeWithoutReply(result_method, Value(EventJson(std::move(result))));
    return Error(error.message());
  };

  Credentials credentials = credentials_.Snapshot();
  auto client = OssClient::Create(credentials.endpoint, std::move(credentials.access_key_id),
                                  std::move(credentials.access_key_secret), client_options_, credentials.region);
  if (!client) return fail(client.error());
  auto bucket = client->Bucket(bucket_name);
  if (!bucket) return fail(bucket.error());

  OssProgressListener listener(channel_, key, id);
  Status transferred = upload ? bucket->PutObjectFromFile(key, local_path, listener)
                              : bucket->GetObjectToFile(key, local_path, listener);
  if (!transferred) return fail(transferred.error());

  result.emplace_back("result", "success");
  (void)channel_->InvokeWithoutReply(result_method, Value(EventJson(std::move(result))));
  return Value();
}

}  // namespace rumo::objectstorage
