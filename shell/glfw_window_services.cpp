#include "shell/glfw_window_services.h"

#include <GLFW/glfw3.h>

#include "shell/unicode.h"

namespace rumo {

void GlfwWindowServices::OnMainThread(std::function<void()> work) {
  if (std::this_thread::get_id() == main_thread_) {
    work();
  } else {
    main_queue_.Post(std::move(work));
  }
}

std::optional<std::string> GlfwWindowServices::ClipboardText() {
  const char* text = glfwGetClipboardString(window_.handle());
  if (!text) return std::nullopt;
  return std::string(text);
}

void GlfwWindowServices::SetClipboardText(const std::string& text) {
  OnMainThread([handle = window_.handle(), text] { glfwSetClipboardString(handle, text.c_str()); });
}

void GlfwWindowServices::SetTitle(const std::string& title) {
  OnMainThread([&window = window_, title] { window.SetTitle(title); });
}

void GlfwWindowServices::RequestClose() {
  OnMainThread([&window = window_] { window.RequestClose(); });
}

char32_t GlfwWindowServices::KeyCharacter(int key, int scancode) {
  // GLFW names only the keys whose character depends on the layout, and
  // rejects the scan codes of keys it does not know (a key mapped on the fly,
  // as input tools do for characters missing from the layout).
  if (key == GLFW_KEY_UNKNOWN) return 0;
  if (key == GLFW_KEY_SPACE) return U' ';
  const char* name = glfwGetKeyName(key, scancode);
  if (!name) return 0;
  std::vector<char32_t> characters = Utf8ToCodePoints(name);
  return characters.size() == 1 ? characters[0] : 0;
}

}  // namespace rumo
