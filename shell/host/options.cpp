/*
 * Each function wraps its arguments, unchecked, in one alternative of the Option variant, moving
 * strings, vectors and pointers in; Run later visits the list to apply them.
 */
#include "shell/host/options.h"

namespace rumo {

Option WindowInitialDimensions(int width, int height) { return InitialDimensionsOption{width, height}; }

Option VirtualMachineArguments(std::vector<std::string> arguments) { return VmArgumentsOption{std::move(arguments)}; }

Option WindowIcon(IconProvider provider) { return WindowIconOption{std::move(provider)}; }

Option AddPlugin(std::shared_ptr<Plugin> plugin) { return AddPluginOption{std::move(plugin)}; }

Option ApplicationName(std::string name) { return ApplicationNameOption{std::move(name)}; }

}  // namespace rumo
