#include "plugins/pickers/file_picker_plugin.h"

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

}  // namespace

Result<std::string> FileTypeFilter(std::string_view kind, bool multiple, const std::vector<std::string>& extensions) {
  if (kind == "custom") return JoinExtensions(extensions);
  for (const KindFilters& filters : kKinds) {
    if (filters.kind == kind) return std::string(multiple ? filters.multiple : filters.single);
  }
  return Error("unknown method");
}

bool IsSafeExtension(std::string_view extension) {
  for (char c : extension) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

Status FilePickerPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("miguelruivo.flutter.plugins.filepicker");
  // The method name is the kind of file to choose.
  channel_->HandleAll([this](const MethodCall& call) { return Pick(call); });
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

}  // namespace rumo::pickers
