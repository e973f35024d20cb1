// The host's entry point: builds the option list and runs the shell.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cmd/build_settings.h"
#include "cmd/icon_provider.h"
#include "cmd/plugins.h"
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
  std::vector<Option> all = {WindowInitialDimensions(settings::kInitialWidth, settings::kInitialHeight)};
  // None at all when the text is empty (not one empty argument).
  if (*settings::kVmArguments) all.push_back(VirtualMachineArguments(Split(settings::kVmArguments, ';')));
  all.push_back(WindowIcon(iconProvider));
  all.push_back(ApplicationName(settings::kProjectName));
  log::SetFlags(log::kDate | log::kTime | log::kShortFile);
  for (std::shared_ptr<Plugin>& plugin : HostPlugins()) all.push_back(AddPlugin(std::move(plugin)));

  Status status = Run(all);
  if (!status.ok()) {
    PrintLine(status.error().message());
    Exit(1);
  }
  Exit(0);
}
