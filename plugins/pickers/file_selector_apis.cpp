#include "plugins/pickers/file_selector_apis.h"

#include <algorithm>

#include "plugins/pickers/zenity.h"
#include "shell/pigeon_api.h"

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

std::vector<std::string> MimeExtensions(std::string_view mime) {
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
  for (const Value& group : groups.AsList()) {
    const ValueList& fields = group.AsList();
    FileFilter filter;
    filter.label = Element(fields, 0).AsString();
    bool any = false;
    for (const Value& pattern : Element(fields, 1).AsList()) {
      std::string_view text = pattern.AsString();
      if (text == "*") {
        any = true;
        continue;
      }
      if (text.starts_with("*.")) text.remove_prefix(2);
      auto extension = CheckedExtension(text);
      if (!extension) return extension.error();
      AddUnique(filter.extensions, std::move(*extension));
    }
    bool unmapped = false;
    for (const Value& mime : Element(fields, 2).AsList()) {
      std::vector<std::string> extensions = MimeExtensions(mime.AsString());
      if (extensions.empty()) unmapped = true;
      for (std::string& extension : extensions) AddUnique(filter.extensions, std::move(extension));
    }
    // A group that admits every file, or that names types no file name
    // pattern can express, filters nothing: better every file than too few.
    if (any || unmapped || filter.extensions.empty()) return std::vector<FileFilter>{};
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
  bool unmapped = false;
  for (const Value& mime : Element(fields, 1).AsList()) {
    std::vector<std::string> extensions = MimeExtensions(mime.AsString());
    if (extensions.empty()) unmapped = true;
    for (std::string& extension : extensions) AddUnique(filter.extensions, std::move(extension));
  }
  for (const Value& identifier : Element(fields, 2).AsList()) {
    std::vector<std::string> extensions = KnownExtensions(identifier.AsString());
    if (extensions.empty()) unmapped = true;
    for (std::string& extension : extensions) AddUnique(filter.extensions, std::move(extension));
  }
  if (filter.extensions.empty() || unmapped) return filters;
  filters.push_back(std::move(filter));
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
