// Built only with an embedder SDK at hand (RUMO_FLUTTER_ENGINE): holds our
// declarations of the engine's ABI to the SDK's own header, so that a drift
// between the two stops the build with the name of the struct or member.
//
// The SDK's types live in the global namespace, ours (types only) in
// namespace `ours`. What is allowed depends on who fills a struct
// (flutter_embedder_abi_layout.inc):
// - one the shell hands to the engine must be at least as long as the SDK's:
//   an engine may read members past the struct_size it is given, so a
//   shorter one would have it read what lies behind our struct;
// - one the engine hands to the shell may be shorter or longer than the SDK's
//   (the shell reads no member beyond the struct_size it is given);
// - one without struct_size must have the SDK's size.
// Every member both declare must lie where the SDK's does, with its size; a
// member only we declare must lie past the end of the SDK's struct (it was
// appended after that SDK, not renamed or moved). Every enumerator must have
// the SDK's value.
#include <cstddef>

#include <flutter_embedder.h>

namespace ours {
#define RUMO_EMBEDDER_ABI_TYPES_ONLY
#include "shell/engine/flutter_embedder_abi.h"
#undef RUMO_EMBEDDER_ABI_TYPES_ONLY
}  // namespace ours

static_assert(FLUTTER_ENGINE_VERSION == 1, "the SDK's embedder ABI version is not the one the shell speaks");

namespace {

enum class Direction { to_engine, from_engine, both };

template <class T>
constexpr bool HasStructSize() {
  if constexpr (requires { T::struct_size; }) {
    return offsetof(T, struct_size) == 0;
  } else {
    return false;
  }
}

template <class Ours, class Sdk>
constexpr bool LongEnough(Direction direction) {
  if (!HasStructSize<Ours>()) return sizeof(Ours) == sizeof(Sdk);
  if (direction == Direction::from_engine) return true;
  return sizeof(Ours) >= sizeof(Sdk);
}

}  // namespace

#define ABI_STRUCT(type, size, direction)                                                            \
  static_assert(LongEnough<ours::type, ::type>(Direction::direction),                                \
                "size of " #type " differs from the SDK's: " #type " is shorter than the SDK's "   \
                "(declare its new members) or, without struct_size, not the same");
// A member the SDK lacks is checked to lie past the SDK's struct; one it has,
// to agree in offset and size. The templates defer naming the SDK's member
// until it is known to exist.
#define ABI_MEMBER(type, member, offset, size)                                                       \
  template <class Sdk>                                                                               \
  constexpr bool AbiOffsetAgrees_##type##_##member() {                                               \
    if constexpr (requires { Sdk::member; }) {                                                       \
      return offsetof(ours::type, member) == offsetof(Sdk, member);                                  \
    } else {                                                                                         \
      return offsetof(ours::type, member) >= sizeof(Sdk);                                            \
    }                                                                                                \
  }                                                                                                  \
  template <class Sdk>                                                                               \
  constexpr bool AbiSizeAgrees_##type##_##member() {                                                 \
    if constexpr (requires { Sdk::member; }) {                                                       \
      return sizeof(ours::type::member) == sizeof(Sdk::member);                                      \
    } else {                                                                                         \
      return true;                                                                                   \
    }                                                                                                \
  }                                                                                                  \
  static_assert(AbiOffsetAgrees_##type##_##member<::type>(),                                         \
                "offset of " #type "::" #member " differs from the SDK's");                          \
  static_assert(AbiSizeAgrees_##type##_##member<::type>(),                                           \
                "size of " #type "::" #member " differs from the SDK's");
#define ABI_ENUM(name, value)                                                                        \
  static_assert(static_cast<long long>(ours::name) == static_cast<long long>(::name),                \
                "value of " #name " differs from the SDK's");
#include "shell/engine/flutter_embedder_abi_layout.inc"
#undef ABI_STRUCT
#undef ABI_MEMBER
#undef ABI_ENUM
