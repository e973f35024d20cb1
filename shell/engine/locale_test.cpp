/*
 * Checks the parser on accepted and rejected names, then the environment lookup, which it steers
 * through LC_ALL because that variable is read first and hides the others.
 */
#include "shell/engine/locale.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace rumo {
namespace {

TEST(Locale, ParsesPosixNames) {
  struct Case {
    const char* name;
    const char* language;
    const char* country;
    const char* variant;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "de", "DE", ""},
      {"fr_CA", "fr", "CA", ""},
      {"en_US.UTF-8@euro", "en", "US", "euro"},
      {"pt", "pt", "", ""},
      {"es-419", "es", "419", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto locale = ParsePosixLocale(c.name);
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(locale);
    EXPECT_EQ(locale->language, c.language);
    EXPECT_EQ(locale->country, c.country);
    EXPECT_EQ(locale->variant, c.variant);
  }
  // The C names are refused outright, x is too short for a language, and 12 is not made of
  // letters.
  for (const char* bad : {"", "C", "POSIX", "C.UTF-8", "x", "12_34"}) EXPECT_FALSE(ParsePosixLocale(bad)) << bad;
}

TEST(Locale, FallsBackToEnglish) {
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(DetectLocale().language, "en");
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(DetectLocale().language, "ja");
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace rumo
