/*
 * Picks the text to announce out of a decoded message. The kind of each value is checked before it
 * is read as that kind, so a missing key or a value of another shape ends in nullopt.
 */
#include "shell/framework/accessibility_message.h"

#include "shell/base/unicode.h"

namespace rumo {

std::optional<std::string> AnnouncementOf(ByteView message) {
  auto decoded = DecodeValue(message);
  if (!decoded || !decoded->is(ValueKind::kMap)) return std::nullopt;
  const ValueMap& map = decoded->AsMap();
  const Value* type = map.Find("type");
  const Value* data = map.Find("data");
  if (!type || !type->is(ValueKind::kString) || type->AsString() != "announce") return std::nullopt;
  if (!data || !data->is(ValueKind::kMap)) return std::nullopt;
  const Value* text = data->AsMap().Find("message");
  if (!text || !text->is(ValueKind::kString)) return std::nullopt;
  // Read out by assistive technology, which takes only valid UTF-8.
  return ToValidUtf8(text->AsString());
}

}  // namespace rumo
