/*
 * Translates one ChooserRequest into either an AppleScript line or an argument list for zenity,
 * and checks file extensions. Both builders ignore multiple selection when saving and use the file
 * name only when saving. They differ in the filters: the script applies them to opening only,
 * zenity to saving as well.
 */
#include "plugins/pickers/chooser_request.h"

#include "plugins/pickers/zenity.h"

namespace rumo::pickers {

namespace {

// The elements of osascript's type list: every filter's extensions and
// type identifiers; none (no type clause) when a filter admits every file.
std::vector<std::string> ScriptTypes(const ChooserRequest& request) {
  std::vector<std::string> types;
  for (const FileFilter& filter : request.filters) {
    for (const std::string& pattern : filter.patterns) {
      // One filter that admits everything cancels the others, because the script has a single type
      // list for all filters and any entry in it would narrow the choice.
      if (pattern == "*") return {};
    }
    types.insert(types.end(), filter.extensions.begin(), filter.extensions.end());
    types.insert(types.end(), filter.type_identifiers.begin(), filter.type_identifiers.end());
  }
  return types;
}

// The directory with a trailing "/", so that zenity opens it rather than
// proposing its name.
std::string DirectoryArgument(const std::string& directory) {
  // An empty directory stays empty; adding "/" would turn "no preference" into the root directory.
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + "/";
}

}  // namespace

// Accepts ASCII letters, digits, "_", "-" and "+" only, so a dot fails. Empty text passes, and
// callers that need a character must check for it.
bool IsSafeExtension(std::string_view extension) {
  for (char c : extension) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

Result<std::string> CheckedExtension(std::string_view extension) {
  // Drops one leading dot only: ".tar.gz" becomes "tar.gz", while "..gz" still starts with a dot
  // and is refused, and "." ends up empty and is refused too.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  bool valid = !extension.empty() && extension.front() != '.' && extension.back() != '.';
  for (char c : extension) {
    if (c != '.' && !IsSafeExtension(std::string_view(&c, 1))) valid = false;
  }
  if (!valid) return Error("invalid extension");
  return std::string(extension);
}

std::string AppleScriptString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The backslash must be escaped as well as the quote, or one at the end of the text would
    // escape the closing quote. The text a"b becomes "a\"b".
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string ChooserScript(const ChooserRequest& request) {
  std::string script;
  switch (request.action) {
    case ChooserRequest::Action::kOpen: script = "choose file"; break;
    case ChooserRequest::Action::kDirectory: script = "choose folder"; break;
    case ChooserRequest::Action::kSave: script = "choose file name"; break;
  }
  // No list means no type clause at all, so every file can be chosen.
  if (std::vector<std::string> types = ScriptTypes(request);
      request.action == ChooserRequest::Action::kOpen && !types.empty()) {
    script += " of type {";
    for (size_t i = 0; i < types.size(); ++i) {
      if (i > 0) script += ", ";
      script += AppleScriptString(types[i]);
    }
    script += "}";
  }
  if (request.action == ChooserRequest::Action::kSave && !request.file_name.empty()) {
    script += " default name " + AppleScriptString(request.file_name);
  }
  if (!request.initial_directory.empty()) {
    script += " default location POSIX file " + AppleScriptString(request.initial_directory);
  }
  if (request.multiple && request.action != ChooserRequest::Action::kSave) {
    script += " with multiple selections allowed";
  }
  script += " with prompt " + AppleScriptString(request.title);
  return script;
}

std::vector<std::string> ZenityRequestArguments(const ChooserRequest& request) {
  std::vector<std::string> arguments = {"--file-selection"};
  if (request.action == ChooserRequest::Action::kDirectory) arguments.push_back("--directory");
  if (request.action == ChooserRequest::Action::kSave) {
    arguments.push_back("--save");
    arguments.push_back("--confirm-overwrite");
  }
  if (request.multiple && request.action != ChooserRequest::Action::kSave) {
    arguments.push_back("--multiple");
    // Puts each path on its own line; zenity's default separator "|" may also occur in file names.
    arguments.push_back("--separator=\n");
  }
  // When saving, "/tmp" and "a.txt" give "--filename=/tmp/a.txt"; the slash added to the directory
  // is what keeps the two apart. Without a directory the bare name is passed.
  std::string start = DirectoryArgument(request.initial_directory);
  if (request.action == ChooserRequest::Action::kSave) start += request.file_name;
  if (!start.empty()) arguments.push_back("--filename=" + start);
  if (request.action != ChooserRequest::Action::kDirectory) {
    for (const FileFilter& filter : request.filters) {
      // A filter that has only type identifiers is skipped, since zenity is given extensions and
      // patterns but no identifiers.
      if (filter.extensions.empty() && filter.patterns.empty()) continue;
      arguments.push_back(ZenityFileFilter(filter.extensions, filter.label, filter.patterns));
    }
  }
  arguments.push_back("--title=" + request.title);
  return arguments;
}

}  // namespace rumo::pickers
