// The native file choosers both chooser channels open. Each call runs the
// chooser as a command of its own and blocks only the calling thread until
// the user is done: osascript when it is on the executable search path,
// zenity otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugins/pickers/chooser_request.h"
#include "shell/base/status.h"

namespace rumo::pickers {

class FileDialog {
 public:
  // `log_prefix` starts the line written when a single-selection chooser is
  // cancelled.
  explicit FileDialog(std::string log_prefix) : log_prefix_(std::move(log_prefix)) {}

  // Lets the user choose one file of the types in `type_list` (AppleScript
  // list elements). The empty path when the user cancelled.
  Result<std::string> ChooseFile(std::string_view type_list, std::string_view prompt) const;

  // Lets the user choose several files matching `filter` (one AppleScript
  // type element; empty admits every file). An empty list when the user
  // cancelled.
  Result<std::vector<std::string>> ChooseFiles(std::string_view filter, std::string_view prompt) const;

  // Runs the chooser for `request`: the paths chosen (one unless the
  // request allows several), or an empty list when the user cancelled.
  Result<std::vector<std::string>> Choose(const ChooserRequest& request) const;

 private:
  const std::string log_prefix_;
};

}  // namespace rumo::pickers
