// The desktop's settings on macOS: dark when the user chose the dark
// appearance ("AppleInterfaceStyle" is "Dark"), the 24-hour clock from the
// user's locale's short time format, and a text scale of 1 (macOS has no
// system-wide text size for applications to follow). Read once at start.
#include <CoreFoundation/CoreFoundation.h>

#include "shell/framework/settings_source.h"

namespace rumo {

namespace {

bool PrefersDarkAppearance() {
  CFPropertyListRef style = CFPreferencesCopyAppValue(CFSTR("AppleInterfaceStyle"), kCFPreferencesAnyApplication);
  if (!style) return false;
  bool dark = CFGetTypeID(style) == CFStringGetTypeID() &&
              CFStringCompare(static_cast<CFStringRef>(style), CFSTR("Dark"), kCFCompareCaseInsensitive) ==
                  kCFCompareEqualTo;
  CFRelease(style);
  return dark;
}

bool Uses24HourClock() {
  CFLocaleRef locale = CFLocaleCopyCurrent();
  CFDateFormatterRef formatter =
      CFDateFormatterCreate(nullptr, locale, kCFDateFormatterNoStyle, kCFDateFormatterShortStyle);
  bool result = true;
  if (CFStringRef format = CFDateFormatterGetFormat(formatter)) {
    // "a" is the AM/PM mark of a 12-hour format.
    result = CFStringFind(format, CFSTR("a"), 0).location == kCFNotFound;
  }
  CFRelease(formatter);
  CFRelease(locale);
  return result;
}

class MacSettingsSource : public SettingsSource {
 public:
  DesktopSettings Start(OnChange) override {
    DesktopSettings s;
    s.dark = PrefersDarkAppearance();
    s.always_use_24_hour_format = Uses24HourClock();
    return s;
  }
};

}  // namespace

std::unique_ptr<SettingsSource> MakeSettingsSource() { return std::make_unique<MacSettingsSource>(); }

}  // namespace rumo
