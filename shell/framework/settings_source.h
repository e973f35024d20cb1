// Where the desktop's settings come from on this platform. The source reads
// them at Start and calls `on_change` on the main thread with the new
// settings whenever the desktop reports a change (also when an answer that
// arrives later changes what Start read).
#pragma once

#include <functional>
#include <memory>

#include "shell/framework/desktop_settings.h"

namespace rumo {

class SettingsSource {
 public:
  using OnChange = std::function<void(const DesktopSettings& settings)>;

  virtual ~SettingsSource() = default;
  virtual DesktopSettings Start(OnChange on_change) = 0;
};

// The platform's source: the desktop portal and GSettings on Linux (through
// GLib's default main context, see glib_loop.h), the system preferences on
// macOS.
std::unique_ptr<SettingsSource> MakeSettingsSource();

}  // namespace rumo
