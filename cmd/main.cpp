// The host's entry point: completes the option list and runs the shell.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cmd/build_settings.h"
#include "cmd/icon_provider.h"
#include "cmd/options.h"
#include "examples/greeting/greeting_plugin.h"
#include "plugins/database/sqflite_plugin.h"
#include "plugins/paths/path_provider_api.h"
#include "plugins/paths/path_provider_plugin.h"
#include "plugins/pickers/image_picker_plugin.h"
#include "plugins/preferences/shared_preferences_plugin.h"
#include "plugins/preferences/user_defaults_apis.h"
#include "plugins/ziparchive/zip_archive_plugin.h"
#include "shell/base/allocator_tuning.h"
#include "shell/base/logger.h"
#include "shell/host/run.h"

namespace {

// Splits at every separator, keeping empty pieces.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    pieces.push_back(text.substr(start, at - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Ends the process without running static destructors: calls may still be
// running on their tasks, and the plugins they use live until the very end.
[[noreturn]] void Exit(int status) { ::_exit(status); }

}  // namespace

int main() {
  using namespace rumo;
  TuneAllocatorForChannelTraffic();
  std::vector<Option> all = options;
  // None at all when the text is empty (not one empty argument).
  if (*settings::kVmArguments) all.push_back(VirtualMachineArguments(Split(settings::kVmArguments, ';')));
  all.push_back(WindowIcon(iconProvider));
  all.push_back(ApplicationName(settings::kProjectName));
  log::SetFlags(log::kDate | log::kTime | log::kShortFile);

  all.push_back(AddPlugin(std::make_shared<database::SqflitePlugin>(settings::kVendorName, settings::kApplicationName)));
  all.push_back(AddPlugin(std::make_shared<paths::PathProviderPlugin>(settings::kVendorName, settings::kApplicationName)));
  all.push_back(AddPlugin(std::make_shared<paths::PathProviderApi>(settings::kVendorName, settings::kApplicationName)));
  auto preferences =
      std::make_shared<preferences::SharedPreferencesPlugin>(settings::kVendorName, settings::kApplicationName);
  all.push_back(AddPlugin(preferences));
  // After the store's owner: it serves the same open store.
  all.push_back(AddPlugin(std::make_shared<preferences::UserDefaultsApis>(preferences)));
  all.push_back(AddPlugin(std::make_shared<ziparchive::ZipArchivePlugin>()));
  all.push_back(AddPlugin(std::make_shared<pickers::ImagePickerPlugin>()));
  // A channel of the application's own (examples/greeting): one line each.
  all.push_back(AddPlugin(std::make_shared<examples::GreetingPlugin>()));

  Status status = Run(all);
  if (!status.ok()) {
    PrintLine(status.error().message());
    Exit(1);
  }
  Exit(0);
}
