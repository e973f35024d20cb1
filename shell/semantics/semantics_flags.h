// The shell's names for the engine's semantics flag and action bits, made
// from the one list in semantics_flags.inc with the embedder ABI's own
// values: there are no numbers here to drift.
#pragma once

#include <cstdint>

#include "shell/engine/flutter_embedder_abi.h"

namespace rumo {

// The older flag field's bits; today's flags struct is read into them.
enum class SemanticsFlag : uint32_t {
#define RUMO_SEMANTICS_FLAG(name, framework_name) k##name = kFlutterSemanticsFlag##name,
#include "shell/semantics/semantics_flags.inc"
};

// The action bits a node offers, also the values dispatched back.
enum class SemanticsAction : uint32_t {
#define RUMO_SEMANTICS_ACTION(name, framework_name) k##name = kFlutterSemanticsAction##name,
#include "shell/semantics/semantics_flags.inc"
};

constexpr uint32_t Bit(SemanticsFlag flag) { return static_cast<uint32_t>(flag); }
constexpr uint32_t Bit(SemanticsAction action) { return static_cast<uint32_t>(action); }

// Every flag bit the list names.
inline constexpr uint32_t kKnownSemanticsFlagBits = 0
#define RUMO_SEMANTICS_FLAG(name, framework_name) | Bit(SemanticsFlag::k##name)
#include "shell/semantics/semantics_flags.inc"
    ;

// The engine's enumerator for an action, to dispatch it; 0 (no action,
// which the engine refuses) for a value that is none of the list's.
constexpr FlutterSemanticsAction EngineAction(SemanticsAction action) {
  switch (action) {
#define RUMO_SEMANTICS_ACTION(name, framework_name) \
  case SemanticsAction::k##name: return kFlutterSemanticsAction##name;
#include "shell/semantics/semantics_flags.inc"
  }
  return FlutterSemanticsAction{};
}

}  // namespace rumo
