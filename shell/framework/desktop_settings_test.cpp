/*
 * Pins the exact JSON text of the settings message, the precedence among the brightness sources
 * and the recognition of 12-hour time formats. The last two run over lists of inputs and print the
 * failing input.
 */
#include "shell/framework/desktop_settings.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

TEST(DesktopSettingsTest, MessageHasTheFrameworksKeys) {
  DesktopSettings s;
  s.text_scale_factor = 1.25;
  s.always_use_24_hour_format = false;
  s.dark = true;
  // Comparing the dumped text also fixes the order of the keys.
  EXPECT_EQ(SettingsMessage(s).dump(),
            R"({"textScaleFactor":1.25,"alwaysUse24HourFormat":false,"platformBrightness":"dark"})");
  EXPECT_EQ(SettingsMessage(DesktopSettings{}).dump(),
            R"({"textScaleFactor":1.0,"alwaysUse24HourFormat":true,"platformBrightness":"light"})");
}

TEST(DesktopSettingsTest, FirstSourceWithAPreferenceDecidesBrightness) {
  struct Case {
    BrightnessSources sources;
    bool dark;
  };
  // Rows give the sources in declaration order: portal, GNOME color scheme, GNOME theme,
  // GTK_THEME; {} leaves one empty. In the third row the portal's 2 must win over three dark
  // values.
  const Case cases[] = {
      {{}, false},
      {{1u, "prefer-light", "Adwaita", "Adwaita"}, true},
      {{2u, "prefer-dark", "Adwaita-dark", "Adwaita:dark"}, false},
      // The portal without a preference leaves it to GNOME's settings.
      {{0u, "prefer-dark", {}, {}}, true},
      {{0u, "default", "Adwaita-dark", {}}, true},
      {{{}, "default", "Adwaita", "Adwaita:dark"}, true},
      {{{}, "prefer-light", "Adwaita-dark", "Adwaita:dark"}, false},
      {{{}, {}, {}, "Adwaita:dark"}, true},
      {{{}, {}, {}, "Adwaita"}, false},
      {{{}, {}, {}, "Adwaita:darker"}, false},
  };
  for (const auto& c : cases) {
    // An absent source prints as 99 or "-", neither of which is an input in the table.
    EXPECT_EQ(PrefersDark(c.sources), c.dark) << c.sources.portal_color_scheme.value_or(99) << " "
                                              << c.sources.gnome_color_scheme.value_or("-") << " "
                                              << c.sources.gnome_gtk_theme.value_or("-") << " "
                                              << c.sources.gtk_theme_variable.value_or("-");
  }
}

TEST(DesktopSettingsTest, TwentyFourHourFormats) {
  // The empty format holds no 12-hour directive and so counts as 24-hour.
  for (const char* format : {"%H:%M:%S", "%T", "%k:%M", "%H.%M.%S", ""}) {
    EXPECT_TRUE(Is24HourTimeFormat(format)) << format;
  }
  for (const char* format : {"%r", "%I:%M:%S %p", "%l:%M %P", "%p %I時%M分%S秒"}) {
    EXPECT_FALSE(Is24HourTimeFormat(format)) << format;
  }
  // The pair "%%" is consumed whole, which leaves the p as literal text.
  EXPECT_TRUE(Is24HourTimeFormat("%%p %H")) << "an escaped percent sign is no directive";
}

}  // namespace
}  // namespace rumo
