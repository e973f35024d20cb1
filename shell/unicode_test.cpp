/*
 * Checks the conversions between UTF-8, UTF-16 and code points, with well-formed text in both
 * directions and with ill-formed text, which must yield replacement characters.
 */
#include "shell/unicode.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

TEST(Unicode, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two-byte", "\xc3\xa9", u"\u00e9"},
      {"three-byte", "\xe2\x82\xac", u"\u20ac"},
      {"four-byte is a surrogate pair", "\xf0\x9f\x98\x80", u"\U0001F600"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
  }
}

TEST(Unicode, IllFormedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  // Each ill-formed byte is expected to give its own U+FFFD, so the two bytes of the truncated
  // sequence give two. The first literal is split because "b" would otherwise be read as another
  // hex digit.
  const Case cases[] = {
      {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"truncated sequence", "a\xe2\x82", u"a\uFFFD\uFFFD"},
      {"overlong encoding", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead byte", "\xff", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
  // A lone high surrogate becomes U+FFFD, here as its three UTF-8 bytes.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xef\xbf\xbd");
  EXPECT_EQ(Utf8ToCodePoints("a\xf0\x9f\x98\x80"), (std::vector<char32_t>{U'a', U'\U0001F600'}));
}

}  // namespace
}  // namespace rumo
