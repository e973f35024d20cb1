/*
 * Splits one turn of GLib's default main context around somebody else's poll. Prepare asks the
 * context what to wait for and appends it to the caller's list; after the wait, Dispatch hands the
 * results back and runs what is ready. Both work on the records in glib_fds_ and on the priority
 * and count left by the last Prepare, so a Dispatch belongs to the Prepare just before it.
 */
#include "shell/platform/linux/glib_loop.h"

#if !defined(__APPLE__)
#include <glib.h>
#endif

#include <algorithm>

namespace rumo {

#if defined(__APPLE__)

// The macOS shell has no GLib: its settings come from the system directly.
GlibLoop::GlibLoop() = default;
GlibLoop::~GlibLoop() = default;
void GlibLoop::Prepare(std::vector<pollfd>&, uint64_t&) {}
void GlibLoop::Dispatch(const pollfd*) {}

#else

// Acquiring fails while another thread owns the context; Prepare and Dispatch then do nothing.
GlibLoop::GlibLoop() { owner_ = g_main_context_acquire(g_main_context_default()); }

GlibLoop::~GlibLoop() {
  if (owner_) g_main_context_release(g_main_context_default());
}

void GlibLoop::Prepare(std::vector<pollfd>& fds, uint64_t& timeout_nanos) {
  prepared_count_ = 0;
  if (!owner_) return;
  GMainContext* context = g_main_context_default();
  gint max_priority = 0;
  bool ready = g_main_context_prepare(context, &max_priority);
  max_priority_ = max_priority;
  gint timeout_ms = -1;
  int capacity = static_cast<int>(glib_fds_.size() / sizeof(GPollFD));
  int count = g_main_context_query(context, max_priority, &timeout_ms,
                                   reinterpret_cast<GPollFD*>(glib_fds_.data()), capacity);
  // The query returns the number it needs even when fewer fit: with room for 0 and 3 wanted, it is
  // asked again with room for 3.
  if (count > capacity) {
    glib_fds_.resize(static_cast<size_t>(count) * sizeof(GPollFD));
    count = g_main_context_query(context, max_priority, &timeout_ms, reinterpret_cast<GPollFD*>(glib_fds_.data()),
                                 count);
  }
  prepared_count_ = count;
  const auto* records = reinterpret_cast<const GPollFD*>(glib_fds_.data());
  for (int i = 0; i < count; ++i) {
    fds.push_back(pollfd{records[i].fd, static_cast<short>(records[i].events), 0});
  }
  if (ready) timeout_nanos = 0;
  // -1 means no timeout; 5 ms lowers a wait of 16'000'000 ns to 5'000'000.
  if (timeout_ms >= 0) timeout_nanos = std::min<uint64_t>(timeout_nanos, uint64_t(timeout_ms) * 1'000'000);
}

void GlibLoop::Dispatch(const pollfd* fds) {
  if (!owner_) return;
  auto* records = reinterpret_cast<GPollFD*>(glib_fds_.data());
  for (int i = 0; i < prepared_count_; ++i) records[i].revents = static_cast<gushort>(fds[i].revents);
  GMainContext* context = g_main_context_default();
  if (g_main_context_check(context, max_priority_, records, prepared_count_)) g_main_context_dispatch(context);
}

#endif

}  // namespace rumo
