#include "plugins/packageinfo/package_info_plugin.h"

namespace rumo::packageinfo {

Status PackageInfoPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/package_info");
  channel_->Handle("getAll", [this](const Value&) -> MethodResult { return Value(GetAll()); });
  plus_channel_ = messenger.OpenChannel("dev.fluttercommunity.plus/package_info");
  plus_channel_->Handle("getAll", [this](const Value&) -> MethodResult { return Value(GetAllPlus()); });
  return Status::Ok();
}

ValueMap PackageInfoPlugin::GetAll() const {
  // There is no separate build number: the version stands for both.
  return ValueMap{
      {Value("appName"), Value(project_name_)},
      {Value("packageName"), Value(organization_name_ + "." + project_name_)},
      {Value("version"), Value(version_)},
      {Value("buildNumber"), Value(version_)},
  };
}

ValueMap PackageInfoPlugin::GetAllPlus() const {
  ValueMap all = GetAll();
  // The build is not signed, and no store installed it.
  all.Append(Value("buildSignature"), Value(""));
  all.Append(Value("installerStore"), Value());
  return all;
}

}  // namespace rumo::packageinfo
