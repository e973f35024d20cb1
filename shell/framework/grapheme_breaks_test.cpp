/*
 * Checks stepping between grapheme boundaries in both directions against texts whose clusters are
 * written out by hand. Boundaries joins a case's clusters into one UTF-16 text and records the
 * offset after each; the first test walks that list and also starts from offsets inside a cluster.
 * The other tests cover the ends of the text and unpaired surrogates.
 */
#include "shell/framework/grapheme_breaks.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/base/unicode.h"

namespace rumo {
namespace {

// Each case is a text written as its user-perceived characters; the
// boundaries lie between them.
struct Case {
  const char* name;
  std::vector<const char*> clusters;
};

// Neighbours matter as much as the clusters: two flags in a row are four regional indicators that
// must pair off two by two.
const Case kCases[] = {
    {"plain letters", {"a", "b", "c"}},
    {"combining acute accent", {"e\u0301", "x"}},
    {"two combining marks", {"a\u0308\u0301", "b"}},
    {"precomposed beside decomposed", {"\u00e9", "e\u0301"}},
    {"emoji with skin tone", {"\U0001F44D\U0001F3FD", "!"}},
    {"flag", {"\U0001F1EB\U0001F1F7"}},
    {"two flags side by side", {"\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA"}},
    {"ZWJ family", {"a", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "b"}},
    {"ZWJ with skin tones", {"\U0001F469\U0001F3FD\u200D\U0001F4BB", "\U0001F600"}},
    {"keycap", {"1\uFE0F\u20E3", "2"}},
    {"Hangul syllable from jamo", {"\u1100\u1161\u11A8", "\uAC00"}},
    {"CR LF is one", {"a", "\r\n", "b"}},
    {"letters beyond the basic plane", {"\U0001D400", "\U0001D401"}},
    {"Devanagari with vowel sign", {"\u0915\u093F", "\u0916"}},
};

// The boundaries of a case in UTF-16 offsets, and its text.
std::vector<int> Boundaries(const Case& c, std::u16string& text) {
  // Starting with 0 gives n clusters n + 1 offsets: "e" with its accent, then "x", yields 0, 2, 3.
  std::vector<int> boundaries{0};
  for (const char* cluster : c.clusters) {
    // Appends, so the caller must pass an empty string for the offsets to start at 0.
    text += Utf8ToUtf16(cluster);
    boundaries.push_back(static_cast<int>(text.size()));
  }
  return boundaries;
}

TEST(GraphemeBreaks, StepsOverWholeClusters) {
  for (const Case& c : kCases) {
    std::u16string text;
    std::vector<int> boundaries = Boundaries(c, text);
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
      EXPECT_EQ(NextGraphemeBoundary(text, boundaries[i]), boundaries[i + 1]) << c.name << " from " << boundaries[i];
      EXPECT_EQ(PreviousGraphemeBoundary(text, boundaries[i + 1]), boundaries[i])
          << c.name << " from " << boundaries[i + 1];
      // From inside a cluster: out to its two ends.
      for (int inside = boundaries[i] + 1; inside < boundaries[i + 1]; ++inside) {
        // For the single flag, inside takes 1, 2 and 3, where 1 and 3 split a surrogate pair.
        EXPECT_EQ(NextGraphemeBoundary(text, inside), boundaries[i + 1]) << c.name << " from " << inside;
        EXPECT_EQ(PreviousGraphemeBoundary(text, inside), boundaries[i]) << c.name << " from " << inside;
      }
    }
  }
}

TEST(GraphemeBreaks, StopsAtTheEnds) {
  // One unit each for the letter and the accent and two for each half of the flag: 6 in all.
  const std::u16string text = u"e\u0301\U0001F1EB\U0001F1F7";
  EXPECT_EQ(PreviousGraphemeBoundary(text, 0), 0);
  EXPECT_EQ(NextGraphemeBoundary(text, 6), 6);
  EXPECT_EQ(NextGraphemeBoundary(text, 99), 6);
  // From past the end the answer is the end itself, not the flag's start at 2.
  EXPECT_EQ(PreviousGraphemeBoundary(text, 99), 6);
  EXPECT_EQ(PreviousGraphemeBoundary(u"", 0), 0);
  EXPECT_EQ(NextGraphemeBoundary(u"", 0), 0);
}

TEST(GraphemeBreaks, LoneSurrogatesAreCharactersOfTheirOwn) {
  // The high surrogate at 1 and the low one at 3 do not touch, so each is one unit long.
  const std::u16string text = {u'a', 0xD83D, u'b', 0xDE00};
  EXPECT_EQ(NextGraphemeBoundary(text, 1), 2);
  EXPECT_EQ(PreviousGraphemeBoundary(text, 4), 3);
}

}  // namespace
}  // namespace rumo
