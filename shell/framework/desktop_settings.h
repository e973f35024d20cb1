// What the desktop says about how the application should look, as the
// framework takes it on "flutter/settings".
#pragma once

#include <optional>
#include <string>

#include "shell/channels/json_codec.h"

namespace rumo {

struct DesktopSettings {
  double text_scale_factor = 1.0;
  bool always_use_24_hour_format = true;
  bool dark = false;

  bool operator==(const DesktopSettings&) const = default;
};

// The "flutter/settings" message (JSON message codec).
Json SettingsMessage(const DesktopSettings& settings);

// The sources of the dark/light choice, most trusted first; each empty when
// the desktop does not say.
struct BrightnessSources {
  // The desktop portal's "org.freedesktop.appearance" "color-scheme":
  // 0 no preference, 1 prefer dark, 2 prefer light.
  std::optional<uint32_t> portal_color_scheme;
  // GNOME's "color-scheme" ("default", "prefer-dark", "prefer-light") and
  // "gtk-theme" (a theme whose name ends in "-dark" is dark).
  std::optional<std::string> gnome_color_scheme;
  std::optional<std::string> gnome_gtk_theme;
  // The GTK_THEME variable ("Adwaita:dark").
  std::optional<std::string> gtk_theme_variable;
};

// Whether the application should be dark: the first source that states a
// preference decides.
bool PrefersDark(const BrightnessSources& sources);

// Whether a time format of the C library (nl_langinfo's T_FMT: "%H:%M:%S",
// "%r", "%I:%M:%S %p") shows the 24-hour clock.
bool Is24HourTimeFormat(const std::string& format);

}  // namespace rumo
