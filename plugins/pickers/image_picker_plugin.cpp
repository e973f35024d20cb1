/*
 * Answers image and video picks by checking the call's arguments and then running the native
 * chooser through one shared path. InitPlugin registers the handlers; PickImage and PickVideo
 * decide from "source" whether to refuse, reply null or go on, and Choose gets the type list and
 * turns the chooser's outcome into a reply. A chooser opens for the gallery source and no other.
 */
#include "plugins/pickers/image_picker_plugin.h"

namespace rumo::pickers {

namespace {

// Where the image comes from, as the Flutter side numbers it.
constexpr int32_t kSourceCamera = 0;
constexpr int32_t kSourceGallery = 1;

// The chooser's type list for a kind of file.
Result<std::string> TypeList(std::string_view file_type) {
  // The quotes and spacing are part of the value: the list reaches the osascript command verbatim
  // between braces, and the tests compare that script as a whole.
  if (file_type == "image") return std::string(R"("PNG", "public.png", "JPEG", "jpg", "public.jpeg")");
  if (file_type == "video") return std::string(R"("MOV","mov","MP4","mp4","AVI","avi","MKV","mkv")");
  return Error("unsupported fileType");
}

// "source" must be a 32-bit integer; anything else (also its absence) fails
// the call's task.
int32_t Source(const ValueMap& arguments) {
  const Value* source = arguments.Find("source");
  return (source ? *source : Value()).AsInt32();
}

}  // namespace

Status ImagePickerPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/image_picker");
  channel_->Handle("pickImage", [this](const Value& arguments) { return PickImage(arguments); });
  channel_->Handle("pickVideo", [this](const Value& arguments) { return PickVideo(arguments); });
  channel_->Handle("retrieve", [](const Value&) -> MethodResult {
    return Error("retrieve is not supported by desktop image_picker plugin");
  });
  return Status::Ok();
}

// The order of the checks decides the reply: source 0 with a maxWidth gets the camera error, and
// source -1 with a maxWidth gets null, since sizes are looked at for the gallery alone. A size
// sent as null counts as absent.
MethodResult ImagePickerPlugin::PickImage(const Value& arguments) const {
  const ValueMap& map = arguments.AsMap();
  const int32_t source = Source(map);
  if (source == kSourceCamera) return Error("source camera is not yet supported by image_picker desktop plugin");
  if (source != kSourceGallery) return Value();
  // Of any kind: only their presence is refused.
  if (OptionalArg(map, "maxWidth", NullMeans::kAbsent) || OptionalArg(map, "maxHeight", NullMeans::kAbsent)) {
    return Error("maxWidth and maxHeight are not yet supported by image_picker desktop plugin");
  }
  return Choose("image", "Select an image", "failed to pick an image");
}

MethodResult ImagePickerPlugin::PickVideo(const Value& arguments) const {
  const int32_t source = Source(arguments.AsMap());
  if (source == kSourceCamera) return Error("source camera is not yet supported by image_picker desktop plugin");
  if (source != kSourceGallery) return Value();
  return Choose("video", "Select a video", "failed to pick a video");
}

MethodResult ImagePickerPlugin::Choose(std::string_view file_type, std::string_view prompt,
                                       std::string_view failure) const {
  auto type_list = TypeList(file_type);
  if (!type_list) return Error::Wrap(failure, type_list.error());
  auto path = dialog_.ChooseFile(*type_list, prompt);
  if (!path) return Error::Wrap(failure, path.error());
  // An empty path is how a cancelled chooser arrives here; it is a success with null, not an
  // error.
  if (path->empty()) return Value();
  return Value(std::move(*path));
}

}  // namespace rumo::pickers
