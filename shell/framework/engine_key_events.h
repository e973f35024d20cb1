// The shell's keys as the engine's key data (FlutterEngineSendKeyEvent), the
// responder that today's framework's key handling listens to beside the raw
// "flutter/keyevent" message.
#pragma once

#include "shell/engine/engine_host.h"
#include "shell/framework/system_channels.h"

namespace rumo {

SystemChannels::KeyDataResponder EngineKeyResponder(EngineHost& engine);

}  // namespace rumo
