#include "plugins/packageinfo/package_info_plugin.h"

namespace rumo::packageinfo {

Status PackageInfoPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/package_info");
  channel_->Handle("getAll", [this](const Value&) { return GetAll(); });
  return Status::Ok();
}

MethodResult PackageInfoPlugin::GetAll() const {
  // There is no separate build number: the version stands for both.
  return Value(ValueMap{
      {Value("appName"), Value(project_name_)},
      {Value("packageName"), Value(organization_name_ + "." + project_name_)},
      {Value("version"), Value(version_)},
      {Value("buildNumber"), Value(version_)},
  });
}

}  // namespace rumo::packageinfo
