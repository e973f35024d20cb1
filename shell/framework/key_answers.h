// A key goes to more than one responder (the engine's key data, the raw
// "flutter/keyevent" message); the key counts as handled when any of them
// says so, and only the whole answer decides what the shell does with it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace rumo {

using KeyAnswer = std::function<void(bool handled)>;

// One answer function per responder; `done` is called once, after the last
// of them, with whether any said handled. A responder answering twice counts
// once.
std::vector<KeyAnswer> SplitKeyAnswer(size_t responders, KeyAnswer done);

}  // namespace rumo
