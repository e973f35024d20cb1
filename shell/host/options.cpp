#include "shell/host/options.h"

#include <cstdlib>

#include "shell/base/logger.h"

namespace rumo {

Option WindowInitialDimensions(int width, int height) {
  if (width < 1) {
    PrintLine("invalid initial value for width, must be 1 or greater.");
    std::exit(1);
  }
  if (height < 1) {
    PrintLine("invalid initial value for height, must be 1 or greater.");
    std::exit(1);
  }
  return InitialDimensionsOption{width, height};
}

Option VirtualMachineArguments(std::vector<std::string> arguments) { return VmArgumentsOption{std::move(arguments)}; }

Option WindowIcon(IconProvider provider) { return WindowIconOption{std::move(provider)}; }

Option AddPlugin(std::shared_ptr<Plugin> plugin) { return AddPluginOption{std::move(plugin)}; }

Option ApplicationName(std::string name) { return ApplicationNameOption{std::move(name)}; }

}  // namespace rumo
