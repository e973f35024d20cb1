// A client of the IBus D-Bus protocol, as IBus and Fcitx5's IBus front end
// serve it, over GDBus on GLib's default main context (the main loop
// dispatches it at once). It finds the daemon by its address (ibus_address.h)
// or as "org.freedesktop.portal.IBus" on the session bus, keeps one input
// context, and picks up a daemon that appears or comes back later. Without
// one, keys type through the window system as before. Linux only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/framework/input_method.h"

namespace rumo {

class IbusInputMethod : public InputMethod {
 public:
  // Key codes are read against GLFW's X connection; made after glfwInit.
  explicit IbusInputMethod(InputMethodEvents events);
  ~IbusInputMethod() override;
  IbusInputMethod(const IbusInputMethod&) = delete;
  IbusInputMethod& operator=(const IbusInputMethod&) = delete;

  // Looks for a daemon now, and watches for one from then on.
  void Start();

  bool Connected() const override;
  void ProcessKey(const KeyEvent& key, std::function<void(bool taken)> done) override;
  void FocusIn() override;
  void FocusOut() override;
  void Reset() override;
  void SetCursorLocation(const Rect& rect) override;
  void SetSurroundingText(std::string_view text, uint32_t cursor, uint32_t anchor) override;

  // Whether a daemon is there to be used at start-up (address or portal);
  // asks the session bus once, with a short bound.
  static bool DaemonPresent();

  // How long a key waits for the daemon's answer.
  static constexpr int kKeyAnswerMillis = 200;

 private:
  struct Connection;
  std::unique_ptr<Connection> state_;
};

}  // namespace rumo
