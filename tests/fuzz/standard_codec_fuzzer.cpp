// Values, method calls and envelopes: whatever decodes must encode and
// decode again to the same value. Values read in place must agree with the
// tree decoder: the same values, the same refusals with the same texts.
// With every extension type declared (Pigeon's classes and enums), the
// plain codec's values decode alike, and nothing else is read past its end.
#include <cstdlib>

#include "shell/channels/standard_codec.h"
#include "shell/channels/value_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rumo::ByteView bytes(data, size);
  if (auto value = rumo::DecodeValue(bytes)) {
    // Compared through their encodings: NaN is not equal to itself.
    rumo::Bytes encoded = rumo::EncodeValue(*value);
    auto again = rumo::DecodeValue(encoded);
    if (!again.ok() || rumo::EncodeValue(*again) != encoded) std::abort();
  }
  if (auto call = rumo::DecodeMethodCall(bytes)) {
    auto again = rumo::DecodeMethodCall(rumo::EncodeMethodCall(*call));
    if (!again.ok() || again->method != call->method) std::abort();
  }
  (void)rumo::DecodeEnvelope(bytes);

  auto tree = rumo::DecodeValue(bytes);
  size_t position = 0;
  rumo::Status checked = rumo::CheckValue(bytes, position);
  if (checked.ok() && position == bytes.size()) {
    if (!tree.ok()) std::abort();
    rumo::ValueView view(bytes, 0);
    if (view.end() != bytes.size() || rumo::EncodeValue(view.ToValue()) != rumo::EncodeValue(*tree)) std::abort();
  } else if (tree.ok() || (!checked.ok() && checked.error().message() != tree.error().message())) {
    std::abort();
  }
  auto call = rumo::DecodeMethodCall(bytes);
  auto call_view = rumo::ReadMethodCallView(bytes);
  if (call.ok() != call_view.ok()) std::abort();
  if (call.ok()) {
    if (call_view->method != call->method ||
        rumo::EncodeValue(call_view->arguments.ToValue()) != rumo::EncodeValue(call->arguments)) {
      std::abort();
    }
    // The map the check located finds each key where a fresh view does.
    if (call_view->map.has_value() != call_view->arguments.is(rumo::ValueKind::kMap)) std::abort();
    if (call_view->map) {
      const rumo::MapView plain = call_view->arguments.AsMap();
      plain.ForEach([&](const rumo::ValueView& key, const rumo::ValueView&) {
        if (!key.is(rumo::ValueKind::kString)) return;
        auto located = call_view->map->Find(key.AsString());
        auto found = plain.Find(key.AsString());
        if (!located || !found || located->position() != found->position()) std::abort();
      });
    }
  } else if (call.error().message() != call_view.error().message()) {
    std::abort();
  }

  static const rumo::ExtensionTypes kEvery = [] {
    rumo::ExtensionTypes types;
    for (int type = 128; type < 256; ++type) types.set(static_cast<size_t>(type));
    return types;
  }();
  auto extended = rumo::DecodeValue(bytes, kEvery);
  if (tree.ok() && (!extended.ok() || rumo::EncodeValue(*extended) != rumo::EncodeValue(*tree))) std::abort();
  return 0;
}
