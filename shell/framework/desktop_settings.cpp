/*
 * Builds the settings message as JSON, and reads the dark and 24-hour choices out of what the
 * desktop reports. The functions share no state and do not call one another; filling
 * DesktopSettings is left to the caller.
 */
#include "shell/framework/desktop_settings.h"

namespace rumo {

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

Json SettingsMessage(const DesktopSettings& settings) {
  Json message = Json::object();
  message["textScaleFactor"] = settings.text_scale_factor;
  message["alwaysUse24HourFormat"] = settings.always_use_24_hour_format;
  message["platformBrightness"] = settings.dark ? "dark" : "light";
  return message;
}

bool PrefersDark(const BrightnessSources& s) {
  // A portal value of 0 falls through to the sources below, while a nonzero value other than 1
  // means light.
  if (s.portal_color_scheme && *s.portal_color_scheme != 0) return *s.portal_color_scheme == 1;
  if (s.gnome_color_scheme) {
    if (*s.gnome_color_scheme == "prefer-dark") return true;
    if (*s.gnome_color_scheme == "prefer-light") return false;
  }
  // A theme name without the suffix decides nothing, so GTK_THEME is still asked.
  if (s.gnome_gtk_theme && EndsWith(*s.gnome_gtk_theme, "-dark")) return true;
  if (s.gtk_theme_variable) return EndsWith(*s.gtk_theme_variable, ":dark");
  return false;
}

bool Is24HourTimeFormat(const std::string& format) {
  // %I and %l are the 12-hour hour, %r the 12-hour time, %p the AM/PM mark.
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    char c = format[i + 1];
    if (c == 'I' || c == 'l' || c == 'r' || c == 'p' || c == 'P') return false;
    // Steps over the directive's letter, so the second sign of "%%" does not start a directive.
    ++i;
  }
  return true;
}

}  // namespace rumo
