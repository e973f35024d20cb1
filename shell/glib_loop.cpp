#include "shell/glib_loop.h"

#if !defined(__APPLE__)
#include <glib.h>
#endif

namespace rumo {

#if defined(__APPLE__)

// The macOS shell has no GLib: its settings come from the system directly.
GlibLoop::GlibLoop() = default;
GlibLoop::~GlibLoop() = default;
void GlibLoop::Pump() {}

#else

namespace {

// A burst of ready sources is worked off over several turns of the main
// loop, so that window events and engine tasks keep their turn.
constexpr int kMaxDispatchesPerPump = 64;

}  // namespace

GlibLoop::GlibLoop() { owner_ = g_main_context_acquire(g_main_context_default()); }

GlibLoop::~GlibLoop() {
  if (owner_) g_main_context_release(g_main_context_default());
}

void GlibLoop::Pump() {
  GMainContext* context = g_main_context_default();
  for (int i = 0; i < kMaxDispatchesPerPump && g_main_context_iteration(context, FALSE); ++i) {
  }
}

#endif

}  // namespace rumo
