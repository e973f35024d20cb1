#include "shell/framework/key_input_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rumo {
namespace {

// Keys are told apart by their number alone here.
KeyEvent Key(int code, KeyAction action) {
  KeyEvent key;
  key.key_code = code;
  key.action = action;
  return key;
}

// Records what reaches the text field: "k<key>" for a key, the character
// itself for a character.
class KeyInputQueueTest : public ::testing::Test {
 protected:
  KeyInputQueue::Answer Press(int key) { return queue_.OnKey(Key(key, KeyAction::kPress), true); }
  KeyInputQueue::Answer Release(int key) { return queue_.OnKey(Key(key, KeyAction::kRelease), false); }
  void Type(char c) { queue_.OnCharacter(static_cast<char32_t>(c)); }

  std::vector<std::string> applied_;
  KeyInputQueue queue_{[this](const KeyEvent& k) { applied_.push_back("k" + std::to_string(k.key_code)); },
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

// A stand-in input method: records the keys handed to it and answers when
// the test says, or at once when told to.
struct FakeInputMethod {
  std::vector<int> keys;
  std::vector<std::function<void(bool)>> pending;
  std::optional<bool> answer_at_once;
  KeyInputQueue::InputMethodFilter Filter() {
    return [this](const KeyEvent& key, std::function<void(bool)> done) {
      keys.push_back(key.key_code);
      if (answer_at_once) {
        done(*answer_at_once);
      } else {
        pending.push_back(std::move(done));
      }
    };
  }
};

TEST_F(KeyInputQueueTest, TheInputMethodGetsOnlyKeysTheFrameworkLeftAlone) {
  FakeInputMethod im;
  queue_.SetInputMethodFilter(im.Filter());
  auto v = Press(86);
  Type('v');
  auto g = Press(71);
  Type('g');
  v(true);
  g(false);
  EXPECT_EQ(im.keys, std::vector<int>{71});
  EXPECT_EQ(applied_, Applied{});  // waits for the input method
  im.pending.at(0)(true);
  EXPECT_EQ(applied_, Applied{});  // taken: no key, no "g"
}

TEST_F(KeyInputQueueTest, KeysWaitInOrderBehindTheInputMethodsAnswer) {
  struct Case {
    const char* name;
    bool first_taken;
    Applied expected;
  };
  const Case cases[] = {
      {"taken: its character is never typed", true, Applied{"k75", "k32", " "}},
      {"left alone: key and character go on in order", false, Applied{"k71", "g", "k75", "k32", " "}},
  };
  for (const auto& c : cases) {
    applied_.clear();
    FakeInputMethod im;
    queue_.SetInputMethodFilter(im.Filter());
    auto g = Press(71);
    Type('g');
    auto k = Press(75);
    auto space = Press(32);
    Type(' ');
    g(false);
    k(false);
    space(false);
    // Only the first key is handed over until it is answered.
    EXPECT_EQ(im.keys, std::vector<int>{71}) << c.name;
    im.pending.at(0)(c.first_taken);
    ASSERT_EQ(im.keys, (std::vector<int>{71, 75})) << c.name;
    im.pending.at(1)(false);
    ASSERT_EQ(im.keys, (std::vector<int>{71, 75, 32})) << c.name;
    im.pending.at(2)(false);
    EXPECT_EQ(applied_, c.expected) << c.name;
    // A late second answer changes nothing.
    im.pending.at(0)(!c.first_taken);
    EXPECT_EQ(applied_, c.expected) << c.name;
  }
}

TEST_F(KeyInputQueueTest, AnAnswerAtOnceAndCharactersAfterIt) {
  FakeInputMethod im;
  im.answer_at_once = true;
  queue_.SetInputMethodFilter(im.Filter());
  auto g = Press(71);
  g(false);
  Type('g');  // GLFW's character after the key was taken
  EXPECT_EQ(applied_, Applied{});
  im.answer_at_once = false;
  auto a = Press(65);
  Type('a');
  a(false);
  EXPECT_EQ(applied_, (Applied{"k65", "a"}));
}

TEST(KeyInputQueue, AnAnswerAfterTheQueueIsGoneIsDropped) {
  std::function<void(bool)> late;
  std::vector<int> applied;
  {
    KeyInputQueue queue([&applied](const KeyEvent& k) { applied.push_back(k.key_code); }, [](char32_t) {});
    queue.SetInputMethodFilter([&late](const KeyEvent&, std::function<void(bool)> done) { late = done; });
    queue.OnKey(Key(71, KeyAction::kPress), true)(false);
  }
  late(false);
  EXPECT_TRUE(applied.empty());
}

}  // namespace
}  // namespace rumo
