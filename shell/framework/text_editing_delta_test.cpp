#include "shell/framework/text_editing_delta.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

TEST(TextEditingDelta, SmallestReplacementThatKeepsSurrogatePairsWhole) {
  // U+1F600 is D83D DE00, U+1F601 is D83D DE01: they share the high half.
  struct Case {
    const char16_t* before;
    const char16_t* after;
    int start;
    int end;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"", u"\u314e", 0, 0, u"\u314e"},                    // a first pre-edit
      {u"\u314e", u"\ud558", 0, 1, u"\ud558"},              // the pre-edit replaced
      {u"\ud558\ub098", u"\ud558\ub098 ", 2, 2, u" "},      // typed at the end
      {u"abc", u"ac", 1, 2, u""},                           // deleted
      {u"abc", u"abc", -1, -1, u""},                        // no text change
      {u"aa", u"aaa", 2, 2, u"a"},                          // repeated letters: insert at the end
      {u"x\U0001F600", u"x\U0001F601", 1, 3, u"\U0001F601"}, // shared high half
      {u"\U0001F600y", u"\U0001F601y", 0, 2, u"\U0001F601"},
      {u"\U0001F600", u"\U0001F600\U0001F600", 2, 2, u"\U0001F600"},
      {u"a\U0001F600b", u"ab", 1, 3, u""},
  };
  for (const auto& c : cases) {
    TextEditingDelta d = DeltaBetween(c.before, c.after);
    EXPECT_EQ(d.old_text, c.before);
    EXPECT_EQ(d.start, c.start) << "start";
    EXPECT_EQ(d.end, c.end) << "end";
    EXPECT_EQ(d.text, c.text);
    if (d.start >= 0) {
      std::u16string applied = d.old_text;
      applied.replace(d.start, d.end - d.start, d.text);
      EXPECT_EQ(applied, c.after);
    }
  }
}

}  // namespace
}  // namespace rumo
