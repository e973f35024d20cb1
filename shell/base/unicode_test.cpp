/*
 * Table-driven checks of the UTF-8 and UTF-16 conversions, covering sound text in both directions
 * and the repair of broken input. Utf8ToUtf16 and ToValidUtf8 count replacements differently: the
 * first resumes one byte after the start of a bad sequence, the second skips the whole part that
 * fitted. The same truncated input therefore has different expected results in the two tables.
 */
#include "shell/base/unicode.h"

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
  // After a failure decoding resumes at the very next byte, so "\xe2\x82" gives two replacements:
  // one for the lead whose third byte is missing, one for the 82 then met as a stray. "\xc0\xaf"
  // would decode to 0x2F, below the two-byte minimum of 0x80, and is refused.
  const Case cases[] = {
      {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"truncated sequence", "a\xe2\x82", u"a\uFFFD\uFFFD"},
      {"overlong encoding", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead byte", "\xff", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xef\xbf\xbd");
  EXPECT_EQ(Utf8ToCodePoints("a\xf0\x9f\x98\x80"), (std::vector<char32_t>{U'a', U'\U0001F600'}));
}

TEST(Unicode, ToValidUtf8ReplacesEachMaximalSubpart) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"valid text stays", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", ""},
      {"empty", "", ""},
      {"NUL is valid", std::string("a\0b", 3), ""},
      {"stray continuation byte", "a\x80" "b", "a" + r + "b"},
      {"truncated sequence is one subpart", "a\xe2\x82", "a" + r},
      {"truncated four-byte sequence", "\xf0\x9f\x98" "b", r + "b"},
      {"sequence cut by ASCII", "\xe2" "a\xe2\x82" "b", r + "a" + r + "b"},
      {"overlong two bytes", "\xc0\xaf", r + r},
      {"overlong three bytes", "\xe0\x80\xaf", r + r + r},
      {"encoded surrogate (a lone one from UTF-16)", "\xed\xa0\x80", r + r + r},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
      {"bytes never in UTF-8", "\xfe\xff", r + r},
      // The Unicode standard's own example (U+FFFD for maximal subparts).
      {"standard's example", "\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const auto& c : cases) {
    // An empty `out` in the table means the input must come back unchanged.
    EXPECT_EQ(ToValidUtf8(c.in), c.out.empty() ? c.in : c.out) << c.name;
  }
}

}  // namespace
}  // namespace rumo
