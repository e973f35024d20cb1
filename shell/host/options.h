// The options that configure a run of the shell, taken in list order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "shell/base/image.h"
#include "shell/base/status.h"
#include "shell/channels/plugin.h"

namespace rumo {

using IconProvider = std::function<Result<std::vector<Image>>()>;

struct InitialDimensionsOption {
  int width;
  int height;
};
struct VmArgumentsOption {
  std::vector<std::string> arguments;
};
struct WindowIconOption {
  IconProvider provider;
};
struct AddPluginOption {
  std::shared_ptr<Plugin> plugin;
};
struct ApplicationNameOption {
  std::string name;
};

using Option =
    std::variant<InitialDimensionsOption, VmArgumentsOption, WindowIconOption, AddPluginOption, ApplicationNameOption>;

// Initial window size in screen coordinates. A width or height below 1
// makes Run fail before it opens anything, with "invalid initial value for
// width, must be 1 or greater." (or height), which main prints before it
// ends the process with status 1.
Option WindowInitialDimensions(int width, int height);
Option VirtualMachineArguments(std::vector<std::string> arguments);
Option WindowIcon(IconProvider provider);
Option AddPlugin(std::shared_ptr<Plugin> plugin);
// The application's name (the build's RUMO_APP_NAME): the window's X11
// class and instance, which a desktop entry's StartupWMClass names, and the
// engine's program name. "rumo" without it.
Option ApplicationName(std::string name);

}  // namespace rumo
