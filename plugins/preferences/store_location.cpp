/*
 * Builds the paths of preference stores and translates between suite names and directory names.
 * UserConfigDir gives the base directory that StorePath takes as its first part.
 * SuiteDirectoryName and SuiteOfDirectoryName are inverses that share the prefix, the suffix and
 * the KeptAsIs set, so a change to one of those must suit both.
 */
#include "plugins/preferences/store_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace rumo::preferences {

Result<std::string> UserConfigDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Error::Wrap("failed to resolve user config dir", "$HOME is not defined");
  }
  return JoinPath({home, "Library/Application Support"});
}

std::string StorePath(std::string_view config_dir, std::string_view vendor_name,
                      std::string_view application_name) {
  return JoinPath({config_dir, vendor_name, application_name, "shared_preferences.leveldb"});
}

namespace {

constexpr std::string_view kSuitePrefix = "shared_preferences.suite.";
constexpr std::string_view kSuiteSuffix = ".leveldb";
constexpr size_t kMaxFileName = 255;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// '%' is outside this set, so a literal percent sign is itself escaped: "%41" becomes "%2541" and
// cannot be mistaken for an escaped "A".
bool KeptAsIs(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case included: only one spelling decodes
}

}  // namespace

Result<std::string> SuiteDirectoryName(std::string_view suite) {
  const std::string context = "suiteName \"" + std::string(suite) + "\" cannot name a preferences store";
  if (suite.empty()) return Error::Wrap(context, "it is empty");
  std::string name(kSuitePrefix);
  for (char c : suite) {
    if (KeptAsIs(c)) {
      name += c;
    } else {
      // Where char is signed, 0xC3 would be negative and the shift would index before kHexDigits;
      // as unsigned it gives 12 and 3, hence "%C3".
      const auto byte = static_cast<unsigned char>(c);
      name += '%';
      name += kHexDigits[byte >> 4];
      name += kHexDigits[byte & 0xF];
    }
  }
  name += kSuiteSuffix;
  // The limit applies after escaping: prefix and suffix take 33 bytes, so 222 kept bytes fit,
  // while 75 slashes grow to 225 and make 258.
  if (name.size() > kMaxFileName) {
    return Error::Wrap(context, "its directory name would be " + std::to_string(name.size()) + " bytes, more than " +
                                    std::to_string(kMaxFileName));
  }
  return name;
}

std::optional<std::string> SuiteOfDirectoryName(std::string_view directory_name) {
  if (!directory_name.starts_with(kSuitePrefix) || !directory_name.ends_with(kSuiteSuffix)) return std::nullopt;
  // "shared_preferences.suite.leveldb" passes both tests above by sharing one dot, but has 32
  // bytes against 33; without this check the length below would wrap round.
  if (directory_name.size() <= kSuitePrefix.size() + kSuiteSuffix.size()) return std::nullopt;
  const std::string_view encoded =
      directory_name.substr(kSuitePrefix.size(), directory_name.size() - kSuitePrefix.size() - kSuiteSuffix.size());
  std::string suite;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (KeptAsIs(c)) {
      suite += c;
      continue;
    }
    // Both digits must exist before they are read: for "%4" the size is 2 and i + 2 is 2, so it is
    // refused.
    if (c != '%' || i + 2 >= encoded.size()) return std::nullopt;
    const int high = HexValue(encoded[i + 1]);
    const int low = HexValue(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const auto byte = static_cast<unsigned char>(high << 4 | low);
    // A byte written escaped that SuiteDirectoryName keeps as is: another
    // spelling of a name, not one it gives.
    if (KeptAsIs(static_cast<char>(byte))) return std::nullopt;
    suite += static_cast<char>(byte);
    i += 2;
  }
  return suite;
}

}  // namespace rumo::preferences
