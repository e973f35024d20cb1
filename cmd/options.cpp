/*
 * Fills one global option list during static initialization, so the plugin constructors named here
 * run before main.
 */
#include "cmd/options.h"

#include <memory>

#include "cmd/build_settings.h"
#include "plugins/objectstorage/alioss_flutter_plugin.h"
#include "plugins/packageinfo/package_info_plugin.h"
#include "plugins/pickers/file_picker_plugin.h"
#include "plugins/pickers/file_selector_apis.h"
#include "plugins/urllauncher/url_launcher_apis.h"
#include "plugins/urllauncher/url_launcher_plugin.h"

namespace rumo {

// The settings are compile-time constants, ready whatever the order in which source files are
// initialized. A static initializer in another source file cannot count on this list being filled
// yet.
std::vector<Option> options = {
    WindowInitialDimensions(settings::kInitialWidth, settings::kInitialHeight),
    AddPlugin(std::make_shared<pickers::FilePickerPlugin>()),
    AddPlugin(std::make_shared<pickers::FileSelectorApis>()),
    AddPlugin(std::make_shared<urllauncher::UrlLauncherPlugin>()),
    AddPlugin(std::make_shared<urllauncher::UrlLauncherApis>()),
    AddPlugin(std::make_shared<objectstorage::AliossFlutterPlugin>()),
    AddPlugin(std::make_shared<packageinfo::PackageInfoPlugin>(
        settings::kProjectName, settings::kProjectOrganizationName, settings::kProjectVersion)),
};

}  // namespace rumo
