/*
 * Runs a native file chooser as a child process and turns what it prints into POSIX paths. Each
 * public method looks the chooser up anew, runs it to its end and picks the parser by the command
 * that ran, since osascript and zenity print paths differently. A chooser that can't be found or
 * started is an error; a nonzero exit code is a successful, empty result. FileDialog holds nothing
 * but a constant log prefix, so calls share no changing state through it.
 */
#include "plugins/pickers/file_dialog.h"

#include "plugins/pickers/applescript.h"
#include "plugins/pickers/child_process.h"
#include "plugins/pickers/zenity.h"
#include "shell/base/executable_search.h"
#include "shell/base/logger.h"

namespace rumo::pickers {

namespace {

enum class Chooser { kOsascript, kZenity };

// The kind decides both the arguments and, later, how the output is parsed, so it must stay
// together with the path it was found with.
struct ChooserCommand {
  Chooser chooser;
  std::string path;
};

// osascript whenever it is found; zenity in its place; with neither, the
// failure to find osascript.
Result<ChooserCommand> FindChooser() {
  // Kept until zenity has been looked up too, because its error is the one returned when both are
  // absent.
  auto osascript = FindExecutable("osascript");
  if (osascript) return ChooserCommand{Chooser::kOsascript, *osascript};
  if (auto zenity = FindExecutable("zenity")) return ChooserCommand{Chooser::kZenity, *zenity};
  return osascript.error();
}

Result<ProcessOutput> RunChooser(const ChooserCommand& command, std::string_view types, std::string_view prompt,
                                 bool multiple) {
  if (command.chooser == Chooser::kOsascript) {
    std::string script = multiple ? MultipleSelectionScript(types, prompt) : SingleSelectionScript(types, prompt);
    return RunProcess(command.path, {"osascript", "-e", std::move(script)});
  }
  // ZenityArguments yields only what follows the command name, which the list has to start with.
  std::vector<std::string> arguments = {"zenity"};
  for (std::string& argument : ZenityArguments(types, prompt, multiple)) arguments.push_back(std::move(argument));
  return RunProcess(command.path, arguments);
}

}  // namespace

Result<std::string> FileDialog::ChooseFile(std::string_view type_list, std::string_view prompt) const {
  auto command = FindChooser();
  if (!command) return command.error();
  auto output = RunChooser(*command, type_list, prompt, /*multiple=*/false);
  if (!output) return Error::Wrap("failed to open file dialog", output.error());
  // A chooser killed by a signal ends here as well, with code -1.
  if (output->exit_code != 0) {
    // Cancelled by the user, or the chooser failed: nothing was chosen.
    PrintLine(log_prefix_ + ": " +
              log::Format("file dialog exited with code %d and output `%s`", output->exit_code,
                          output->standard_output.c_str()));
    return std::string();
  }
  if (command->chooser == Chooser::kOsascript) return PosixPathFromChooser(output->standard_output);
  std::vector<std::string> paths = PathsFromZenity(output->standard_output);
  // No path at all reads the same to the caller as a cancelled chooser.
  return paths.empty() ? std::string() : paths.front();
}

Result<std::vector<std::string>> FileDialog::ChooseFiles(std::string_view filter, std::string_view prompt) const {
  auto command = FindChooser();
  if (!command) return command.error();
  auto output = RunChooser(*command, filter, prompt, /*multiple=*/true);
  // Unlike in ChooseFile, the error goes on without a prefix and a cancelled chooser is not
  // logged; callers see the difference in the message.
  if (!output) return output.error();
  if (output->exit_code != 0) return std::vector<std::string>();
  if (command->chooser == Chooser::kOsascript) return PosixPathsFromChooser(output->standard_output);
  return PathsFromZenity(output->standard_output);
}

Result<std::vector<std::string>> FileDialog::Choose(const ChooserRequest& request) const {
  auto command = FindChooser();
  if (!command) return command.error();
  auto run = [&]() -> Result<ProcessOutput> {
    if (command->chooser == Chooser::kOsascript) {
      return RunProcess(command->path, {"osascript", "-e", ChooserScript(request)});
    }
    std::vector<std::string> arguments = {"zenity"};
    for (std::string& argument : ZenityRequestArguments(request)) arguments.push_back(std::move(argument));
    return RunProcess(command->path, arguments);
  };
  auto output = run();
  if (!output) return Error::Wrap("failed to open file dialog", output.error());
  if (output->exit_code != 0) {
    // Cancelled by the user, or the chooser failed: nothing was chosen.
    PrintLine(log_prefix_ + ": " +
              log::Format("file dialog exited with code %d and output `%s`", output->exit_code,
                          output->standard_output.c_str()));
    return std::vector<std::string>();
  }
  std::vector<std::string> paths;
  // A chooser that printed nothing chose nothing (osascript's conversion
  // would make "/" of it).
  if (TrimSpace(output->standard_output).empty()) return paths;
  if (command->chooser == Chooser::kZenity) {
    paths = PathsFromZenity(output->standard_output);
  } else if (request.multiple && request.action != ChooserRequest::Action::kSave) {
    // This parser cuts at every comma followed by a space, so it serves only requests that can
    // return several paths. A save returns one path even when `multiple` is set.
    paths = PosixPathsFromChooser(output->standard_output);
  } else {
    paths.push_back(PosixPathFromChooser(output->standard_output));
  }
  // Only zenity's branch can hold more than one path here, as its output is split at line breaks.
  if (!request.multiple && paths.size() > 1) paths.resize(1);
  return paths;
}

}  // namespace rumo::pickers
