// A chooser call of the newer clients (file_selector, file_picker's desktop
// methods): files, a directory or a file name to save under, with filters,
// a title and a starting directory, as osascript's script or zenity's
// arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/base/status.h"

namespace rumo::pickers {

struct FileFilter {
  std::string label;                    // may be empty
  std::vector<std::string> extensions;  // without the dot, matched in any letter case
  // Further file name patterns, for zenity as they are ("*" admits every
  // file, "makefile", "*.[1-9]"); osascript takes only "*" of them.
  std::vector<std::string> patterns = {};
  // Type identifiers ("com.adobe.pdf") osascript takes as they are.
  std::vector<std::string> type_identifiers = {};

  bool empty() const { return extensions.empty() && patterns.empty() && type_identifiers.empty(); }
  bool operator==(const FileFilter&) const = default;
};

struct ChooserRequest {
  enum class Action { kOpen, kDirectory, kSave };
  Action action = Action::kOpen;
  bool multiple = false;
  // No filter (or only empty ones) admits every file.
  std::vector<FileFilter> filters;
  std::string title;
  std::string initial_directory;  // empty: the chooser's own choice
  std::string file_name;          // the name a save chooser proposes
};

// Whether `extension` may be handed to the chooser: ASCII letters, digits,
// "_", "-" and "+" only, so that it can never end the script's quoting.
bool IsSafeExtension(std::string_view extension);

// An extension as the clients send it, with or without its leading dot;
// fails with "invalid extension" for anything but ASCII letters, digits,
// "_", "-", "+" and inner dots ("tar.gz").
Result<std::string> CheckedExtension(std::string_view extension);

// Text as an AppleScript string literal, quotes included: backslashes and
// double quotes escaped, so that no text can end the literal.
std::string AppleScriptString(std::string_view text);

// The script osascript runs for `request`, e.g.
// choose file of type {"png", "jpg"} default location POSIX file "/d" with multiple selections allowed with prompt "t"
std::string ChooserScript(const ChooserRequest& request);

// zenity's arguments (after the command name) for `request`: one
// "--file-filter=<label> | <patterns>" per filter with extensions or
// patterns; paths printed one a line.
std::vector<std::string> ZenityRequestArguments(const ChooserRequest& request);

}  // namespace rumo::pickers
