/*
 * Splits one answer callback into several that share a Pending record; the last to answer calls
 * the original, with true if any answer was true.
 */
#include "shell/framework/key_answers.h"

namespace rumo {

std::vector<KeyAnswer> SplitKeyAnswer(size_t responders, KeyAnswer done) {
  struct Pending {
    size_t remaining;
    bool handled = false;
    KeyAnswer done;
  };
  auto pending = std::make_shared<Pending>(Pending{responders, false, std::move(done)});
  std::vector<KeyAnswer> answers;
  for (size_t i = 0; i < responders; ++i) {
    answers.push_back([pending, answered = std::make_shared<bool>(false)](bool handled) {
      // A repeated call must not count twice, or done would run before the others had answered.
      if (*answered) return;
      *answered = true;
      pending->handled = pending->handled || handled;
      if (--pending->remaining == 0) pending->done(pending->handled);
    });
  }
  // With no responders nothing would ever call done, so it is answered here.
  if (responders == 0) pending->done(false);
  return answers;
}

}  // namespace rumo
