#include "plugins/pickers/file_picker_plugin.h"

#include <cstdlib>

#include "plugins/pickers/chooser_request.h"

namespace rumo::pickers {

namespace {

struct KindFilters {
  std::string_view kind;
  std::string_view single;    // a type identifier, quoted in the script
  std::string_view multiple;  // one type element listing extensions
};

constexpr KindFilters kKinds[] = {
    {"any", R"("public.item")", "*"},
    {"audio", R"("public.audio")", "mp3, wav, midi, ogg, aac"},
    {"image", R"("public.image")", "jpg, jpeg, bmp, gif, png"},
    {"media", R"("public.audiovisual-content")", "webm, mpeg, mkv, mp4, avi, mov, flv, jpg, jpeg, bmp, gif, png"},
    {"video", R"("public.movie")", "webm, mpeg, mkv, mp4, avi, mov, flv"},
};

std::string JoinExtensions(const std::vector<std::string>& extensions) {
  std::string joined;
  for (size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += extensions[i];
  }
  return joined;
}

// The client drops a leading "~/" or "~" from the starting directory, which
// leaves it relative to the home directory.
std::string InitialDirectory(const ValueMap& arguments) {
  std::string directory = OptionalString(arguments, "initialDirectory", NullMeans::kAbsent).value_or("");
  if (directory.empty() || directory.front() == '/') return directory;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::string();
  return std::string(home) + "/" + directory;
}

// The extensions the client lists (already those of the kind it asked for).
Result<std::vector<FileFilter>> ExtensionFilters(const ValueMap& arguments) {
  std::vector<FileFilter> filters;
  const ValueList* allowed = OptionalList(arguments, "allowedExtensions", NullMeans::kAbsent);
  if (!allowed || allowed->empty()) return filters;
  FileFilter filter;
  for (const Value& extension : *allowed) {
    auto checked = CheckedExtension(extension.AsString());
    if (!checked) return checked.error();
    filter.extensions.push_back(std::move(*checked));
  }
  filters.push_back(std::move(filter));
  return filters;
}

// The client escapes the title for an AppleScript string ("\\", "\"" and a
// backslash before a line break); the choosers get the text itself.
std::string Unescaped(std::string_view title) {
  std::string text;
  for (size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '\\' && i + 1 < title.size()) ++i;
    text += title[i];
  }
  return text;
}

}  // namespace

Result<std::string> FileTypeFilter(std::string_view kind, bool multiple, const std::vector<std::string>& extensions) {
  if (kind == "custom") return JoinExtensions(extensions);
  for (const KindFilters& filters : kKinds) {
    if (filters.kind == kind) return std::string(multiple ? filters.multiple : filters.single);
  }
  return Error("unknown method");
}

Status FilePickerPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("miguelruivo.flutter.plugins.filepicker");
  // The method name is the kind of file to choose.
  channel_->HandleAll([this](const MethodCall& call) { return Pick(call); });
  channel_->Handle("pickFiles", [this](const Value& arguments) { return PickFiles(arguments); });
  channel_->Handle("getDirectoryPath", [this](const Value& arguments) { return GetDirectoryPath(arguments); });
  channel_->Handle("saveFile", [this](const Value& arguments) { return SaveFile(arguments); });
  return Status::Ok();
}

MethodResult FilePickerPlugin::Pick(const MethodCall& call) const {
  const ValueMap& arguments = call.arguments.AsMap();

  std::vector<std::string> extensions;
  if (const ValueList* allowed = OptionalList(arguments, "allowedExtensions", NullMeans::kAbsent)) {
    for (const Value& extension : *allowed) extensions.push_back(extension.AsString());
  }

  const Value* multiple_value = arguments.Find("allowMultipleSelection");
  if (!multiple_value || !multiple_value->is(ValueKind::kBool)) {
    return Error("invalid format for argument, not a bool");
  }
  const bool multiple = multiple_value->AsBool();

  auto filter = FileTypeFilter(call.method, multiple, extensions);
  if (!filter) return Error::Wrap("failed to get filter", filter.error());

  // The extensions become part of a script that the chooser runs; anything
  // that could end their quoting is refused before the chooser starts.
  if (call.method == "custom") {
    for (const std::string& extension : extensions) {
      if (!IsSafeExtension(extension)) return Error("failed to open dialog picker: invalid extension");
    }
  }

  if (multiple) {
    auto paths = dialog_.ChooseFiles(*filter, "Select one or more files");
    if (!paths) return Error::Wrap("failed to open dialog picker", paths.error());
    ValueList reply;
    reply.reserve(paths->size());
    for (std::string& path : *paths) reply.emplace_back(std::move(path));
    return Value(std::move(reply));
  }
  auto path = dialog_.ChooseFile(*filter, "Select a file");
  if (!path) return Error::Wrap("failed to open dialog picker", path.error());
  return Value(std::move(*path));
}

// {"allowedExtensions": [...], "initialDirectory": path or null,
// "allowMultiple": bool}: the paths chosen, or null when cancelled.
MethodResult FilePickerPlugin::PickFiles(const Value& arguments) const {
  const ValueMap& args = arguments.AsMap();
  ChooserRequest request;
  request.multiple = OptionalBool(args, "allowMultiple", NullMeans::kAbsent).value_or(false);
  auto filters = ExtensionFilters(args);
  if (!filters) return Error::Wrap("failed to open dialog picker", filters.error());
  request.filters = std::move(*filters);
  request.initial_directory = InitialDirectory(args);
  request.title = request.multiple ? "Select one or more files" : "Select a file";
  auto paths = dialog_.Choose(request);
  if (!paths) return Error::Wrap("failed to open dialog picker", paths.error());
  if (paths->empty()) return Value();
  ValueList reply;
  for (std::string& path : *paths) reply.emplace_back(std::move(path));
  return Value(std::move(reply));
}

// {"initialDirectory": path or null}: the directory chosen, or null.
MethodResult FilePickerPlugin::GetDirectoryPath(const Value& arguments) const {
  ChooserRequest request;
  request.action = ChooserRequest::Action::kDirectory;
  request.initial_directory = InitialDirectory(arguments.AsMap());
  request.title = "Select a folder";
  auto paths = dialog_.Choose(request);
  if (!paths) return Error::Wrap("failed to open dialog picker", paths.error());
  if (paths->empty()) return Value();
  return Value(paths->front());
}

// {"dialogTitle", "fileName", "initialDirectory", "allowedExtensions"}: the
// path to save under, or null. The client writes the bytes itself.
MethodResult FilePickerPlugin::SaveFile(const Value& arguments) const {
  const ValueMap& args = arguments.AsMap();
  ChooserRequest request;
  request.action = ChooserRequest::Action::kSave;
  auto filters = ExtensionFilters(args);
  if (!filters) return Error::Wrap("failed to open dialog picker", filters.error());
  request.filters = std::move(*filters);
  request.initial_directory = InitialDirectory(args);
  request.file_name = OptionalString(args, "fileName", NullMeans::kAbsent).value_or("");
  request.title = Unescaped(OptionalString(args, "dialogTitle", NullMeans::kAbsent).value_or(""));
  if (request.title.empty()) request.title = "Save as";
  auto paths = dialog_.Choose(request);
  if (!paths) return Error::Wrap("failed to open dialog picker", paths.error());
  if (paths->empty()) return Value();
  return Value(paths->front());
}

}  // namespace rumo::pickers
