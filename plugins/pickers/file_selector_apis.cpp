#include "plugins/pickers/file_selector_apis.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "plugins/pickers/mime_globs.h"
#include "plugins/pickers/zenity.h"
#include "shell/channels/pigeon_api.h"

namespace rumo::pickers {

namespace {

// file_selector_macos: AllowedTypes, SavePanelOptions, OpenPanelOptions.
constexpr uint8_t kAllowedTypesType = 129;
constexpr uint8_t kSavePanelOptionsType = 130;
constexpr uint8_t kOpenPanelOptionsType = 131;
// file_selector_linux: PlatformFileChooserActionType (open, chooseDirectory,
// save), PlatformTypeGroup, PlatformFileChooserOptions.
constexpr uint8_t kActionType = 129;
constexpr uint8_t kTypeGroupType = 130;
constexpr uint8_t kChooserOptionsType = 131;

std::string OptionalText(const Value& value) { return value.is_null() ? std::string() : value.AsString(); }
bool OptionalFlag(const Value& value) { return !value.is_null() && value.AsBool(); }

void AddUnique(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// The extensions of a type identifier or a MIME type the chooser can
// filter by, through the identifiers the choosers know ("public.image").
std::vector<std::string> KnownExtensions(std::string_view identifier) {
  auto extensions = ExtensionsOfTypeList("\"" + std::string(identifier) + "\"");
  return extensions ? *extensions : std::vector<std::string>{};
}

// A type identifier as the system spells them: reverse-DNS names of ASCII
// letters, digits, "-" and ".", with a dot inside ("com.adobe.pdf").
bool IsTypeIdentifier(std::string_view identifier) {
  if (identifier.empty() || identifier.front() == '.' || identifier.back() == '.' ||
      identifier.find('.') == std::string_view::npos) {
    return false;
  }
  for (char c : identifier) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  return true;
}

// The extensions of the few MIME types known without a MIME database.
std::vector<std::string> BuiltInMimeExtensions(std::string_view mime) {
  size_t slash = mime.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view major = mime.substr(0, slash);
  std::string_view minor = mime.substr(slash + 1);
  if (minor == "*") {
    if (major == "image") return KnownExtensions("public.image");
    if (major == "audio") return KnownExtensions("public.audio");
    if (major == "video") return KnownExtensions("public.movie");
    return {};
  }
  if (minor == "jpeg") return {"jpg", "jpeg"};
  if (major == "image" || major == "audio" || major == "video" || minor == "pdf" || minor == "json" ||
      minor == "zip") {
    auto extension = CheckedExtension(minor);
    if (extension) return {*extension};
  }
  return {};
}

// A database glob in any letter case, as zenity matches it: each letter
// outside a bracket expression becomes "[xX]".
std::string AnyCaseGlob(std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(pattern[i]);
    if (c == '[') {
      // Copied as it is up to its "]" ("]" right after "[" or "[!" is
      // part of the set).
      size_t close = i + 1;
      if (close < pattern.size() && pattern[close] == '!') ++close;
      if (close < pattern.size() && pattern[close] == ']') ++close;
      close = pattern.find(']', close);
      if (close != std::string_view::npos) {
        out.append(pattern.substr(i, close - i + 1));
        i = close;
        continue;
      }
    }
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// zenity reads a filter's patterns as one space-separated list after its
// name's "|".
bool ZenityCanTake(std::string_view pattern) {
  if (pattern.empty()) return false;
  for (char c : pattern) {
    if (c == '|' || std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// The MIME database, read once for a request and only when a MIME type
// comes up.
class MimeDatabase {
 public:
  // Adds the file name patterns of `mime` to `filter`: the database's globs
  // when one is installed ("*.txt" as the extension "txt"), otherwise the
  // extensions of the few types known here.
  void AddPatterns(std::string_view mime, FileFilter& filter) {
    if (!loaded_) {
      globs_ = LoadMimeGlobs();
      loaded_ = true;
    }
    if (!globs_) {
      for (std::string& extension : BuiltInMimeExtensions(mime)) AddUnique(filter.extensions, std::move(extension));
      return;
    }
    for (const MimeGlob& glob : globs_->Of(mime)) {
      std::string_view pattern = glob.pattern;
      if (!glob.case_sensitive && pattern.starts_with("*.") &&
          pattern.find_first_of("*?[", 2) == std::string_view::npos) {
        if (auto extension = CheckedExtension(pattern.substr(2))) {
          AddUnique(filter.extensions, std::move(*extension));
          continue;
        }
      }
      if (!ZenityCanTake(pattern)) continue;
      AddUnique(filter.patterns, glob.case_sensitive ? std::string(pattern) : AnyCaseGlob(pattern));
    }
  }

 private:
  bool loaded_ = false;
  std::optional<MimeGlobs> globs_;
};

// The chooser's outcome as the APIs answer it: the paths, none when
// cancelled.
Result<Value> PathList(const Result<std::vector<std::string>>& paths) {
  if (!paths) return Error::Wrap("failed to open file dialog", paths.error());
  ValueList list;
  for (const std::string& path : *paths) list.emplace_back(path);
  return Value(std::move(list));
}

// SavePanelOptions: [allowedFileTypes, directoryPath, nameFieldStringValue,
// prompt, canCreateDirectories].
Result<ChooserRequest> FromSavePanelOptions(const Value& options) {
  const ValueList& fields = options.AsList();
  ChooserRequest request;
  auto filters = MacAllowedTypesFilters(Element(fields, 0));
  if (!filters) return filters.error();
  request.filters = std::move(*filters);
  request.initial_directory = OptionalText(Element(fields, 1));
  request.file_name = OptionalText(Element(fields, 2));
  request.title = OptionalText(Element(fields, 3));
  return request;
}

}  // namespace

Result<std::vector<FileFilter>> LinuxTypeGroupFilters(const Value& groups) {
  std::vector<FileFilter> filters;
  if (groups.is_null()) return filters;
  MimeDatabase database;
  for (const Value& group : groups.AsList()) {
    const ValueList& fields = group.AsList();
    FileFilter filter;
    filter.label = Element(fields, 0).AsString();
    for (const Value& pattern : Element(fields, 1).AsList()) {
      std::string_view text = pattern.AsString();
      if (text == "*") {
        AddUnique(filter.patterns, "*");
        continue;
      }
      if (text.starts_with("*.")) text.remove_prefix(2);
      auto extension = CheckedExtension(text);
      if (!extension) return extension.error();
      AddUnique(filter.extensions, std::move(*extension));
    }
    for (const Value& mime : Element(fields, 2).AsList()) database.AddPatterns(mime.AsString(), filter);
    // A group none of whose types can be told by file name is left out;
    // the others still filter.
    if (filter.empty()) continue;
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<std::vector<FileFilter>> MacAllowedTypesFilters(const Value& allowed_types) {
  std::vector<FileFilter> filters;
  if (allowed_types.is_null()) return filters;
  const ValueList& fields = allowed_types.AsList();
  FileFilter filter;
  for (const Value& extension : Element(fields, 0).AsList()) {
    auto checked = CheckedExtension(extension.AsString());
    if (!checked) return checked.error();
    AddUnique(filter.extensions, std::move(*checked));
  }
  MimeDatabase database;
  for (const Value& mime : Element(fields, 1).AsList()) database.AddPatterns(mime.AsString(), filter);
  for (const Value& value : Element(fields, 2).AsList()) {
    const std::string& identifier = value.AsString();
    if (AdmitsEverything(identifier)) {
      AddUnique(filter.patterns, "*");
    } else if (std::vector<std::string> known = identifier.starts_with("public.") ? KnownExtensions(identifier)
                                                                                    : std::vector<std::string>{};
               !known.empty()) {
      for (std::string& extension : known) AddUnique(filter.extensions, std::move(extension));
    } else if (IsTypeIdentifier(identifier)) {
      AddUnique(filter.type_identifiers, identifier);
    }
  }
  if (!filter.empty()) filters.push_back(std::move(filter));
  return filters;
}

Status FileSelectorApis::InitPlugin(Messenger& messenger) {
  PigeonApi macos_api(messenger, "dev.flutter.pigeon.file_selector_macos.FileSelectorApi",
                      {kAllowedTypesType, kSavePanelOptionsType, kOpenPanelOptionsType});
  // OpenPanelOptions: [allowsMultipleSelection, canChooseDirectories,
  // canChooseFiles, baseOptions]. A panel for directories only chooses
  // directories; one for both chooses files, as the choosers cannot offer both.
  macos_api.Handle("displayOpenPanel", [this](const ValueList& args) -> Result<Value> {
    const ValueList& fields = Element(args, 0).AsList();
    const bool multiple = Element(fields, 0).AsBool();
    const bool directories = Element(fields, 1).AsBool();
    const bool files = Element(fields, 2).AsBool();
    auto request = FromSavePanelOptions(Element(fields, 3));
    if (!request) return request.error();
    request->multiple = multiple;
    request->file_name.clear();
    request->action = directories && !files ? ChooserRequest::Action::kDirectory : ChooserRequest::Action::kOpen;
    if (request->title.empty()) {
      request->title = request->action == ChooserRequest::Action::kDirectory ? "Select a folder" : "Select a file";
    }
    return PathList(dialog_.Choose(*request));
  });
  // The path to save under, or null when cancelled.
  macos_api.Handle("displaySavePanel", [this](const ValueList& args) -> Result<Value> {
    auto request = FromSavePanelOptions(Element(args, 0));
    if (!request) return request.error();
    request->action = ChooserRequest::Action::kSave;
    if (request->title.empty()) request->title = "Save as";
    auto paths = dialog_.Choose(*request);
    if (!paths) return Error::Wrap("failed to open file dialog", paths.error());
    if (paths->empty()) return Value();
    return Value(paths->front());
  });

  PigeonApi linux_api(messenger, "dev.flutter.pigeon.file_selector_linux.FileSelectorApi",
                      {kActionType, kTypeGroupType, kChooserOptionsType});
  // PlatformFileChooserOptions: [allowedFileTypes, currentFolderPath,
  // currentName, acceptButtonLabel, selectMultiple].
  linux_api.Handle("showFileChooser", [this](const ValueList& args) -> Result<Value> {
    const int64_t action = Element(args, 0).AsInteger();
    const ValueList& fields = Element(args, 1).AsList();
    ChooserRequest request;
    switch (action) {
      case 0: request.action = ChooserRequest::Action::kOpen; break;
      case 1: request.action = ChooserRequest::Action::kDirectory; break;
      case 2: request.action = ChooserRequest::Action::kSave; break;
      default: return Error("type: no file chooser action " + std::to_string(action));
    }
    auto filters = LinuxTypeGroupFilters(Element(fields, 0));
    if (!filters) return filters.error();
    request.filters = std::move(*filters);
    request.initial_directory = OptionalText(Element(fields, 1));
    if (request.action == ChooserRequest::Action::kSave) request.file_name = OptionalText(Element(fields, 2));
    request.title = OptionalText(Element(fields, 3));
    request.multiple = request.action != ChooserRequest::Action::kSave && OptionalFlag(Element(fields, 4));
    if (request.title.empty()) {
      request.title = request.action == ChooserRequest::Action::kDirectory ? "Select a folder"
                      : request.action == ChooserRequest::Action::kSave    ? "Save as"
                                                                           : "Select a file";
    }
    return PathList(dialog_.Choose(request));
  });
  return Status::Ok();
}

}  // namespace rumo::pickers
