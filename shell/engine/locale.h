// The user's first preferred locale, from the POSIX locale variables.
#pragma once

#include <optional>
#include <string>

namespace rumo {

struct Locale {
  std::string language;
  std::string country;
  std::string script;
  std::string variant;
};

// Parses a POSIX locale name such as "de_DE.UTF-8@euro"; nullopt for "C",
// "POSIX", empty or unparsable names.
std::optional<Locale> ParsePosixLocale(const std::string& name);

// LC_ALL, then LC_MESSAGES, then LANG (the first that is set and not empty);
// English when none gives a locale.
Locale DetectLocale();

}  // namespace rumo
