/*
 * Breaks a POSIX locale name into language, country and variant, and picks the user's locale by
 * passing the first non-empty environment variable through that parser, with English as the
 * fallback.
 */
#include "shell/engine/locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace rumo {

namespace {

bool AllAlpha(const std::string& s) {
  for (char c : s)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

}  // namespace

std::optional<Locale> ParsePosixLocale(const std::string& name) {
  if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return std::nullopt;
  std::string rest = name;
  Locale locale;
  // The variant is cut first because it follows the codeset: in en_US.UTF-8@euro, cutting at the
  // dot first would lose euro. The rest then shrinks to en_US and finally en.
  if (auto at = rest.find('@'); at != std::string::npos) {
    locale.variant = rest.substr(at + 1);
    rest.resize(at);
  }
  if (auto dot = rest.find('.'); dot != std::string::npos) rest.resize(dot);
  if (auto sep = rest.find_first_of("_-"); sep != std::string::npos) {
    locale.country = rest.substr(sep + 1);
    rest.resize(sep);
  }
  locale.language = rest;
  if (locale.language.size() < 2 || locale.language.size() > 3 || !AllAlpha(locale.language)) return std::nullopt;
  // The country may be empty, all letters or all digits, as in es-419; a mix such as U5 rejects
  // the whole name.
  if (!locale.country.empty() && !AllAlpha(locale.country) &&
      !std::all_of(locale.country.begin(), locale.country.end(), ::isdigit)) {
    return std::nullopt;
  }
  for (auto& c : locale.language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : locale.country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return locale;
}

Locale DetectLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    if (auto locale = ParsePosixLocale(value)) return *locale;
    break;  // the variable that decides names no usable locale
  }
  return Locale{"en", "", "", ""};
}

}  // namespace rumo
