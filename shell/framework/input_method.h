// An input method (IBus, Fcitx5 through its IBus front end, the system's on
// macOS) seen from the text field: it is handed keys the framework left
// alone, told where the caret is and what text surrounds it, and answers
// with pre-edits, commits and deletions through `InputMethodEvents`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/framework/candidate_rect.h"
#include "shell/framework/key_event.h"

namespace rumo {

class InputMethod {
 public:
  virtual ~InputMethod() = default;

  // Whether keys go to it now; without one the window system's own
  // characters are typed.
  virtual bool Connected() const = 0;
  // `done(taken)` comes once, later or at once; a key it took types nothing.
  virtual void ProcessKey(const KeyEvent& key, std::function<void(bool taken)> done) = 0;
  virtual void FocusIn() = 0;
  virtual void FocusOut() = 0;
  // Drops a pre-edit (the field's text changed under it).
  virtual void Reset() = 0;
  // Screen pixels.
  virtual void SetCursorLocation(const Rect& rect) = 0;
  // Cursor and anchor in code points of `text`.
  virtual void SetSurroundingText(std::string_view text, uint32_t cursor, uint32_t anchor) = 0;
};

// What an input method does to the field.
struct InputMethodEvents {
  // The pre-edit shown, cursor in code points into it; an empty text hides it.
  std::function<void(std::string_view text, int cursor)> preedit;
  std::function<void(std::string_view text)> commit;
  // Code points from the cursor (negative: before it), and how many.
  std::function<void(int offset, int count)> delete_surrounding;
  // It wants SetSurroundingText now.
  std::function<void()> surrounding_wanted;
  // It went away: any pre-edit ends.
  std::function<void()> lost;
};

}  // namespace rumo
