#include "shell/key_input_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rumo {
namespace {

constexpr int kPress = 1;
constexpr int kRelease = 0;

// Records what reaches the text field: "k<key>" for a key, the character
// itself for a character.
class KeyInputQueueTest : public ::testing::Test {
 protected:
  KeyInputQueue::Answer Press(int key) { return queue_.OnKey({key, 0, kPress, 0}, true); }
  KeyInputQueue::Answer Release(int key) { return queue_.OnKey({key, 0, kRelease, 0}, false); }
  void Type(char c) { queue_.OnCharacter(static_cast<char32_t>(c)); }

  std::vector<std::string> applied_;
  KeyInputQueue queue_{[this](const KeyInputQueue::Key& k) { applied_.push_back("k" + std::to_string(k.key)); },
                       [this](char32_t c) { applied_.push_back(std::string(1, static_cast<char>(c))); }};
};

using Applied = std::vector<std::string>;

TEST_F(KeyInputQueueTest, AKeyWaitsForItsAnswer) {
  auto a = Press(65);
  Type('a');
  EXPECT_EQ(applied_, Applied{});
  a(false);
  EXPECT_EQ(applied_, (Applied{"k65", "a"}));
}

TEST_F(KeyInputQueueTest, AHandledKeyAndWhatItTypedAreDropped) {
  auto v = Press(86);
  Type('v');
  auto up = Release(86);
  v(true);
  up(false);
  EXPECT_EQ(applied_, (Applied{"k86"}));  // only the release, which edits nothing in the field
}

TEST_F(KeyInputQueueTest, AnswersInAnyOrderApplyInTypingOrder) {
  auto a = Press(65);
  Type('a');
  auto backspace = Press(259);
  auto b = Press(66);
  Type('b');
  b(false);
  backspace(false);
  EXPECT_EQ(applied_, Applied{});
  a(false);
  EXPECT_EQ(applied_, (Applied{"k65", "a", "k259", "k66", "b"}));
}

TEST_F(KeyInputQueueTest, ACharacterOfNoKeyWaitsBehindTheKeysBeforeIt) {
  auto left = Press(263);
  auto up = Release(263);
  Type('x');  // after a release: a character of its own (an input method's)
  up(false);
  EXPECT_EQ(applied_, Applied{});
  left(false);
  EXPECT_EQ(applied_, (Applied{"k263", "k263", "x"}));
  Type('y');  // nothing waits: at once
  EXPECT_EQ(applied_.back(), "y");
}

TEST_F(KeyInputQueueTest, AnAnswerAtOnceAppliesAtOnce) {
  Press(65)(false);
  Type('a');
  EXPECT_EQ(applied_, (Applied{"k65", "a"}));
  Press(66)(true);
  Type('b');  // typed by a key the framework handled
  Release(66)(false);
  Type('c');
  EXPECT_EQ(applied_, (Applied{"k65", "a", "k66", "c"}));
}

TEST_F(KeyInputQueueTest, ASecondAnswerChangesNothing) {
  auto a = Press(65);
  Type('a');
  a(true);
  a(false);
  auto b = Press(66);
  b(false);
  b(true);
  EXPECT_EQ(applied_, (Applied{"k66"}));
}

}  // namespace
}  // namespace rumo
