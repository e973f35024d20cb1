/*
 * Translates the shell's key data into the engine's event struct and sends it, handing the answer
 * callback on. The returned responder holds a reference to the host, so the host must outlive it.
 */
#include "shell/framework/engine_key_events.h"

#include <GLFW/glfw3.h>

#include <string>

#include "shell/base/unicode.h"

namespace rumo {

SystemChannels::KeyDataResponder EngineKeyResponder(EngineHost& engine) {
  return [&engine](const SystemChannels::KeyData& key, KeyAnswer answer) {
    FlutterKeyEvent event{};
    event.struct_size = sizeof(event);
    // The engine's clock counts nanoseconds and the event takes microseconds: 2500 becomes 2.5.
    event.timestamp = static_cast<double>(FlutterEngineGetCurrentTime()) / 1000.0;
    event.type = key.action == GLFW_RELEASE ? kFlutterKeyEventTypeUp
                 : key.action == GLFW_REPEAT ? kFlutterKeyEventTypeRepeat
                                             : kFlutterKeyEventTypeDown;
    event.physical = key.physical;
    event.logical = key.logical;
    std::string character;
    if (key.character != 0) AppendUtf8(character, key.character);
    // Points into the local string, which must stay unchanged until the send returns.
    event.character = character.empty() ? nullptr : character.c_str();
    event.synthesized = key.synthesized;
    event.device_type = kFlutterKeyEventDeviceTypeKeyboard;
    // The engine copies the event before this returns.
    engine.SendKeyEvent(event, std::move(answer));
  };
}

}  // namespace rumo
