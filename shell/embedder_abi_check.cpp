// Built only with an embedder SDK at hand (RUMO_FLUTTER_ENGINE): holds our
// declarations of the engine's ABI to the SDK's own header, so that a drift
// between the two stops the build with the name of the struct or member.
//
// The SDK's types live in the global namespace, ours (types only) in
// namespace `ours`. A struct with struct_size may be declared shorter than
// the SDK's (the engine reads no further than struct_size says); one without
// it must have the SDK's size. Every member we declare must lie where the
// SDK's does, with its size; every enumerator must have the SDK's value.
#include <cstddef>

#include <flutter_embedder.h>

namespace ours {
#define RUMO_EMBEDDER_ABI_TYPES_ONLY
#include "shell/flutter_embedder_abi.h"
#undef RUMO_EMBEDDER_ABI_TYPES_ONLY
}  // namespace ours

static_assert(FLUTTER_ENGINE_VERSION == 1, "the SDK's embedder ABI version is not the one the shell speaks");

namespace {

template <class T>
constexpr bool HasStructSize() {
  if constexpr (requires { T::struct_size; }) {
    return offsetof(T, struct_size) == 0;
  } else {
    return false;
  }
}

}  // namespace

#define ABI_STRUCT(type, size, whole)                                                          \
  static_assert(HasStructSize<ours::type>() ? sizeof(ours::type) <= sizeof(::type)             \
                                            : sizeof(ours::type) == sizeof(::type),            \
                "size of " #type " differs from the SDK's");
#define ABI_MEMBER(type, member, offset, size)                                                 \
  static_assert(offsetof(ours::type, member) == offsetof(::type, member),                      \
                "offset of " #type "::" #member " differs from the SDK's");                    \
  static_assert(sizeof(ours::type::member) == sizeof(::type::member),                          \
                "size of " #type "::" #member " differs from the SDK's");
#define ABI_ENUM(name, value)                                                                  \
  static_assert(static_cast<long long>(ours::name) == static_cast<long long>(::name),          \
                "value of " #name " differs from the SDK's");
#include "shell/flutter_embedder_abi_layout.inc"
#undef ABI_STRUCT
#undef ABI_MEMBER
#undef ABI_ENUM
