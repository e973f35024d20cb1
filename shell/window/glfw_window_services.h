// The window services of the running shell, through GLFW. GLFW accepts
// clipboard and title calls only on the main thread, so a change asked for
// on another thread is handed to the main loop through the main queue.
#pragma once

#include <map>
#include <thread>

#include "shell/base/main_queue.h"
#include "shell/framework/window_services.h"
#include "shell/window/window.h"

struct GLFWcursor;

namespace rumo {

class GlfwWindowServices : public WindowServices {
 public:
  // Made on the main thread, which it remembers as such.
  GlfwWindowServices(Window& window, MainQueue& main_queue)
      : window_(window), main_queue_(main_queue), main_thread_(std::this_thread::get_id()) {}

  std::optional<std::string> ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void SetTitle(const std::string& title) override;
  void RequestClose() override;
  void SetCursor(SystemCursor cursor) override;
  ContentPlacement Placement() override;

  ~GlfwWindowServices() override;
  GlfwWindowServices(const GlfwWindowServices&) = delete;
  GlfwWindowServices& operator=(const GlfwWindowServices&) = delete;

 private:
  void OnMainThread(std::function<void()> work);

  Window& window_;
  MainQueue& main_queue_;
  std::thread::id main_thread_;
  // Each shape is made once, on first use, and kept while the window lives.
  std::map<SystemCursor, GLFWcursor*> cursors_;
};

}  // namespace rumo
