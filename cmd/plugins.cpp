/*
 * Constructs the host's plugins and gives them the build settings they need. Nothing is started
 * here: main takes the returned list, wraps each entry in an AddPlugin option and passes the
 * options to Run. The position in the list therefore carries through to the options.
 */
#include "cmd/plugins.h"

#include "cmd/build_settings.h"
#include "examples/greeting/greeting_plugin.h"
#include "plugins/database/sqflite_plugin.h"
#include "plugins/objectstorage/alioss_flutter_plugin.h"
#include "plugins/packageinfo/package_info_plugin.h"
#include "plugins/paths/path_provider_api.h"
#include "plugins/paths/path_provider_plugin.h"
#include "plugins/pickers/file_picker_plugin.h"
#include "plugins/pickers/file_selector_apis.h"
#include "plugins/pickers/image_picker_plugin.h"
#include "plugins/preferences/shared_preferences_plugin.h"
#include "plugins/preferences/user_defaults_apis.h"
#include "plugins/urllauncher/url_launcher_apis.h"
#include "plugins/urllauncher/url_launcher_plugin.h"
#include "plugins/ziparchive/zip_archive_plugin.h"

namespace rumo {

// Each call constructs a new set of plugins and keeps no reference to them, so the caller may move
// the pointers out.
std::vector<std::shared_ptr<Plugin>> HostPlugins() {
  using namespace settings;
  // The database, path and preferences plugins receive the same vendor and application names;
  // changing them for one alone would break that agreement. The nested vector's type is spelled
  // out because make_shared cannot deduce a type from a bare braced list.
  return {
      std::make_shared<pickers::FilePickerPlugin>(),
      std::make_shared<pickers::FileSelectorApis>(),
      std::make_shared<urllauncher::UrlLauncherPlugin>(),
      std::make_shared<urllauncher::UrlLauncherApis>(),
      std::make_shared<objectstorage::AliossFlutterPlugin>(),
      std::make_shared<packageinfo::PackageInfoPlugin>(kProjectName, kProjectOrganizationName, kProjectVersion),
      std::make_shared<database::SqflitePlugin>(kVendorName, kApplicationName),
      std::make_shared<paths::PathProviderPlugin>(kVendorName, kApplicationName),
      std::make_shared<paths::PathProviderApi>(kVendorName, kApplicationName),
      // The user-defaults APIs serve the same store: the preferences plugin
      // starts them itself once that store is set up.
      std::make_shared<preferences::SharedPreferencesPlugin>(
          kVendorName, kApplicationName,
          std::vector<std::shared_ptr<preferences::StoreChannels>>{std::make_shared<preferences::UserDefaultsApis>()}),
      std::make_shared<ziparchive::ZipArchivePlugin>(),
      std::make_shared<pickers::ImagePickerPlugin>(),
      // A channel of the application's own (examples/greeting): one line each.
      std::make_shared<examples::GreetingPlugin>(),
  };
}

}  // namespace rumo
