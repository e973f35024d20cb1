// Turns the engine's FlutterSemanticsUpdate2 into the shell's own update,
// during the callback (the engine's memory is gone once it returns). Of
// each struct it reads only what its struct_size covers: an older engine's
// shorter nodes read as nodes without the later members.
#pragma once

#include "shell/engine/flutter_embedder_abi.h"
#include "shell/semantics/semantics_tree.h"

namespace rumo {

SemanticsUpdate ReadSemanticsUpdate(const FlutterSemanticsUpdate2* update);

}  // namespace rumo
