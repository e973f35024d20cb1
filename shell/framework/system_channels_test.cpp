/*
 * Drives SystemChannels without an engine: messages enter through a real ChannelDispatcher, window
 * events through the On methods, and results are read from a fake window, a fake input method and
 * the list of messages sent to the framework. The fixture's messenger plays the framework: it
 * answers a message at once from a per-channel table or the key answer, or holds the reply so that
 * a test can look at the state in between. InputMethodTest builds on this fixture, adds an input
 * method and fires its pre-edit and commit events by hand.
 */
#include "shell/framework/system_channels.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "shell/base/unicode.h"
#include "shell/channels/json_codec.h"
#include "shell/framework/test_keys.h"

namespace rumo {
namespace {

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Plays the window: setters record into public fields that a test reads back or presets. The
// clipboard is one field for reading and writing, and nullopt means it holds no text, which
// differs from holding the empty string.
class FakeWindow : public WindowServices {
 public:
  std::optional<std::string> ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  void SetTitle(const std::string& text) override { title = text; }
  void RequestClose() override { close_requested = true; }
  void SetCursor(SystemCursor shape) override {
    if (!cursor_fault.empty()) throw std::runtime_error(cursor_fault);
    cursors.push_back(shape);
  }
  ContentPlacement Placement() override { return placement; }

  std::optional<std::string> clipboard;
  std::vector<SystemCursor> cursors;
  // When set, the window system fails to give the pointer a shape.
  std::string cursor_fault;
  std::string title = "Loading..";
  bool close_requested = false;
  ContentPlacement placement;
};

// An input method the test drives: it records what the field told it and
// holds each key's answer until the test gives it.
class FakeInputMethod : public InputMethod {
 public:
  bool Connected() const override { return connected; }
  void ProcessKey(const KeyEvent& key, std::function<void(bool)> done) override {
    calls.push_back((key.action == KeyAction::kRelease ? "release " : "press ") + std::to_string(key.key_code));
    answers.push_back(std::move(done));
  }
  void FocusIn() override { calls.push_back("focus in"); }
  void FocusOut() override { calls.push_back("focus out"); }
  void Reset() override { calls.push_back("reset"); }
  void SetCursorLocation(const Rect& r) override { locations.push_back(r); }
  void SetSurroundingText(std::string_view text, uint32_t cursor, uint32_t anchor) override {
    surrounding = std::string(text) + "|" + std::to_string(cursor) + "|" + std::to_string(anchor);
  }
  // Answers the oldest key still waiting.
  void Answer(bool taken) {
    // The callback is moved out and the index advanced before it runs, since answering one key may
    // hand over the next, and ProcessKey then grows this vector. With no key waiting, at() throws
    // and the test fails.
    auto done = std::move(answers.at(answered++));
    done(taken);
  }

  bool connected = true;
  std::vector<std::string> calls;
  std::vector<std::function<void(bool)>> answers;
  size_t answered = 0;
  std::vector<Rect> locations;
  std::string surrounding;
};

struct Sent {
  std::string channel;
  std::string message;
  bool wants_reply;
};

// Holds one SystemChannels, its dispatcher and the state that scripts the framework's side. The
// constructor builds it without an initial route; a test that needs one calls Make again.
class SystemChannelsTest : public ::testing::Test {
 protected:
  SystemChannelsTest() { Make(""); }

  // A second call replaces the object and then installs its handlers over the earlier ones.
  // Between the two statements the dispatcher still holds handlers that refer to the destroyed
  // object, so nothing may be dispatched there. State kept in the channels, such as the
  // framework's readiness, starts afresh.
  void Make(std::string initial_route) {
    channels_ = std::make_unique<SystemChannels>(Messenger(), window_, std::move(initial_route));
    channels_->Install(dispatcher_);
  }

  // Builds the two sending functions that stand in for the engine. Both record the message before
  // anything else, so sent_ keeps the order of sending even when a reply sets off further
  // messages.
  SystemMessenger Messenger() {
    return SystemMessenger{[this](const std::string& channel, const Bytes& message) {
                             sent_.push_back({channel, Text(message), false});
                             return Status::Ok();
                           },
                           [this](const std::string& channel, const Bytes& message,
                                  SystemMessenger::ReplyHandler on_reply) {
                             sent_.push_back({channel, Text(message), true});
                             // A held message stays unanswered until the test calls its entry in
                             // held_; the flag is looked at per message, so a test can switch it
                             // on halfway.
                             if (hold_replies_) {
                               held_.push_back(std::move(on_reply));
                               return Status::Ok();
                             }
                             // The framework answers at once.
                             auto answer = answers_.find(channel);
                             // The reply arrives inside the send call, before the shell's sending
                             // code has returned. A channel without an entry in answers_ gets
                             // key_answer_, which is empty unless a test sets it.
                             on_reply(B(answer != answers_.end() ? answer->second : key_answer_));
                             return Status::Ok();
                           }};
  }

  // Delivers a message as the engine would and returns the reply.
  std::string Deliver(const std::string& channel, std::string_view message) {
    std::optional<Bytes> reply;
    dispatcher_.Dispatch(channel, B(message), [&reply](Bytes r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value()) << "no reply on " << channel;
    return reply ? Text(*reply) : "<none>";
  }

  void Type(std::string_view ascii) {
    for (char c : ascii) channels_->OnChar(static_cast<char32_t>(c));
  }
  // A press and a release without a character between them, which is enough for editing keys and
  // shortcuts. In a test that counts raw messages this makes two.
  void Press(const TestKey& key, uint32_t mods = 0) {
    channels_->OnKey(MakeKey(key, KeyAction::kPress, mods));
    channels_->OnKey(MakeKey(key, KeyAction::kRelease, mods));
  }

  // What was sent on `channel`, in order.
  std::vector<std::string> SentOn(const std::string& channel) const {
    std::vector<std::string> out;
    for (const auto& s : sent_) {
      if (s.channel == channel) out.push_back(s.message);
    }
    return out;
  }
  // The last message on the text channel, whatever its method: after Enter in a single-line field
  // it is the performAction call. Empty when nothing was sent.
  std::string LastEditingState() const {
    auto all = SentOn("flutter/textinput");
    return all.empty() ? "" : all.back();
  }

  // The exact message for a state without composing text. The text goes into the JSON as it
  // stands, so the caller escapes it: a line break is passed as a backslash and an n.
  static std::string EditingState(int client, const std::string& text, int base, int extent) {
    return R"({"method":"TextInputClient.updateEditingState","args":[)" + std::to_string(client) +
           R"(,{"text":")" + text + R"(","selectionBase":)" + std::to_string(base) + R"(,"selectionExtent":)" +
           std::to_string(extent) +
           R"(,"selectionAffinity":"TextAffinity.downstream","selectionIsDirectional":false,"composingBase":-1,"composingExtent":-1}]})";
  }

  TaskPool tasks_;
  MainQueue main_queue_;
  ChannelDispatcher dispatcher_{tasks_, main_queue_, [](const std::string&, Bytes) { return Status::Ok(); }};
  FakeWindow window_;
  std::vector<Sent> sent_;
  // The framework's answer to each key message; empty: an older framework's.
  std::string key_answer_;
  // Answers by channel (for messages other than keys).
  std::map<std::string, std::string> answers_;
  // While set, messages that want a reply wait in `held_` for a test to answer.
  bool hold_replies_ = false;
  std::vector<SystemMessenger::ReplyHandler> held_;
  // Declared last so that it is destroyed first, while window_ and the members its messenger
  // writes to still exist.
  std::unique_ptr<SystemChannels> channels_;
};

TEST_F(SystemChannelsTest, PlatformClipboard) {
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"Clipboard.getData","args":"text/plain"})"), "[null]");
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"Clipboard.setData","args":{"text":"héllo"}})"), "[null]");
  EXPECT_EQ(window_.clipboard, "héllo");
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"Clipboard.getData","args":"text/plain"})"),
            R"([{"text":"héllo"}])");
}

// Missing text and empty text both count as nothing to paste. The last call passes null arguments,
// which works because the handler does not look at them.
TEST_F(SystemChannelsTest, PlatformClipboardHasStrings) {
  const char* has_strings = R"({"method":"Clipboard.hasStrings","args":"text/plain"})";
  EXPECT_EQ(Deliver("flutter/platform", has_strings), R"([{"value":false}])");
  window_.clipboard = "";
  EXPECT_EQ(Deliver("flutter/platform", has_strings), R"([{"value":false}])");
  window_.clipboard = "x";
  EXPECT_EQ(Deliver("flutter/platform", has_strings), R"([{"value":true}])");
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"Clipboard.hasStrings","args":null})"), R"([{"value":true}])");
}

// These methods match no branch of the platform handler and fall through to its final success. The
// checks after the loop show that the window was left alone and nothing went to the framework.
TEST_F(SystemChannelsTest, PlatformOtherCallsAreNoOpSuccesses) {
  for (const char* call : {R"({"method":"SystemSound.play","args":"SystemSoundType.click"})",
                           R"({"method":"HapticFeedback.vibrate","args":null})",
                           R"({"method":"SystemChrome.setPreferredOrientations","args":[]})"}) {
    EXPECT_EQ(Deliver("flutter/platform", call), "[null]") << call;
  }
  EXPECT_EQ(window_.clipboard, std::nullopt);
  EXPECT_EQ(window_.title, "Loading..");
  EXPECT_FALSE(window_.close_requested);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(SystemChannelsTest, SystemNavigatorPopClosesTheWindow) {
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"SystemNavigator.pop","args":null})"), "[null]");
  EXPECT_TRUE(window_.close_requested);
  EXPECT_TRUE(sent_.empty());
}

// Three cases are told apart: a message that does not decode as a method call gets the empty
// reply, a call whose arguments have the wrong shape gets an error envelope with the JSON
// library's own text, and an unknown text input method gets the empty reply again.
TEST_F(SystemChannelsTest, MalformedCallsAreAnsweredWithoutHarm) {
  struct Case {
    const char* channel;
    const char* message;
    const char* reply;
  };
  const Case cases[] = {
      {"flutter/platform", "{not json", ""},
      {"flutter/platform", R"(["Clipboard.getData"])", ""},
      {"flutter/textinput", "\xff\xfe", ""},
      {"flutter/navigation", "", ""},
      {"flutter/platform", R"({"method":"Clipboard.setData","args":{"text":5}})",
       R"(["error","[json.exception.type_error.302] type must be string, but is number",null])"},
      {"flutter/platform", R"({"method":"Clipboard.setData","args":"text"})",
       R"(["error","[json.exception.type_error.303] incompatible ReferenceType for get_ref, actual type is string",null])"},
      {"flutter/textinput", R"({"method":"TextInput.setClient","args":[]})",
       R"(["error","[json.exception.out_of_range.401] array index 1 is out of range",null])"},
      {"flutter/textinput", R"({"method":"TextInput.setEditingState","args":{"selectionBase":1}})",
       R"(["error","[json.exception.out_of_range.403] key 'text' not found",null])"},
      {"flutter/textinput", R"({"method":"TextInput.noSuchMethod","args":null})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Deliver(c.channel, c.message), c.reply) << c.message;
  EXPECT_EQ(window_.clipboard, std::nullopt);
}

// One call serves two ends: it sets the title and triggers the initial route, which goes out once
// however often the description is set.
TEST_F(SystemChannelsTest, SwitcherDescriptionSetsTitleAndPushesTheInitialRoute) {
  const char* describe = R"({"method":"SystemChrome.setApplicationSwitcherDescription","args":{"label":"Rumo","primaryColor":4280391411}})";
  EXPECT_EQ(Deliver("flutter/platform", describe), "[null]");
  EXPECT_EQ(window_.title, "Rumo");
  EXPECT_TRUE(SentOn("flutter/navigation").empty()) << "no initial route, no push";

  Make("/settings");
  EXPECT_EQ(Deliver("flutter/platform", describe), "[null]");
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"SystemChrome.setApplicationSwitcherDescription","args":{"label":null}})"),
            "[null]");
  EXPECT_EQ(window_.title, "");
  // The application sets its description again on every title change; the
  // route is pushed the first time only.
  EXPECT_EQ(SentOn("flutter/navigation"), (std::vector<std::string>{R"({"method":"pushRoute","args":"/settings"})"}));
}

// A press, a repeat and a release give one popRoute, because the pop is tied to the press.
// key_answer_ is still empty at first, and an empty answer counts as not handled.
TEST_F(SystemChannelsTest, EscapePopsTheRouteOnlyWhenTheFrameworkLeftItAlone) {
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kPress));
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kRepeat));
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kRelease));
  EXPECT_EQ(SentOn("flutter/navigation"), (std::vector<std::string>{R"({"method":"popRoute","args":null})"}));
  EXPECT_EQ(Deliver("flutter/navigation", R"({"method":"routeUpdated","args":{"routeName":"/"}})"), "[null]");

  // A dialog took the Escape: the route stays.
  key_answer_ = R"({"handled":true})";
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kPress));
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kRelease));
  EXPECT_EQ(SentOn("flutter/navigation").size(), 1u);

  // The pop waits for the answer, and follows it.
  hold_replies_ = true;
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kPress));
  EXPECT_EQ(SentOn("flutter/navigation").size(), 1u);
  ASSERT_EQ(held_.size(), 1u);
  held_[0](B(R"({"handled":false})"));
  EXPECT_EQ(SentOn("flutter/navigation").size(), 2u);
}

// A key as the engine received it.
struct KeyData {
  FlutterKeyEventType type;
  uint64_t physical;
  uint64_t logical;
  std::string character;
  bool synthesized;
};

// Copies what the tests look at, since event.character is a pointer that may not outlast the
// callback; a null pointer becomes the empty string.
KeyData KeyDataOf(const FlutterKeyEvent& event) {
  return KeyData{event.type, event.physical, event.logical, event.character ? event.character : "",
                 event.synthesized};
}

// With a sender set, an answer is needed from both sides. The raw message is answered not handled
// at once, so whether the route pops turns on when and how answers[i] is called; entry i belongs
// to key event i, counted from 0.
TEST_F(SystemChannelsTest, KeyDataResponderJoinsTheAnswer) {
  std::vector<KeyData> keys;
  std::vector<KeyAnswer> answers;
  channels_->SetKeyEventSender([&](const FlutterKeyEvent& event, KeyAnswer answer) {
    keys.push_back(KeyDataOf(event));
    answers.push_back(std::move(answer));
  });
  key_answer_ = R"({"handled":false})";
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kPress));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].physical, 0x00070029u);
  EXPECT_EQ(keys[0].logical, 0x10000001bu);
  EXPECT_FALSE(keys[0].synthesized);
  EXPECT_TRUE(SentOn("flutter/navigation").empty()) << "the second answer is still out";
  answers[0](true);
  EXPECT_TRUE(SentOn("flutter/navigation").empty()) << "handled by the engine's responder";
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kRelease));
  answers[1](false);

  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kPress));
  answers[2](false);
  EXPECT_EQ(SentOn("flutter/navigation").size(), 1u);
  channels_->OnKey(MakeKey(test_keys::kEscape, KeyAction::kRelease));

  // A key still held as the window loses the focus is let go by the window
  // system: that release is marked as made up.
  channels_->OnKey(MakeKey(test_keys::kA, KeyAction::kPress));
  channels_->OnFocus(false);
  channels_->OnKey(MakeKey(test_keys::kA, KeyAction::kRelease));
  ASSERT_EQ(keys.size(), 6u);
  // Entries 0 to 3 are the two Escape presses and releases, so 4 and 5 are the press and release
  // of A. A release carries no character.
  EXPECT_EQ(keys[4].character, "a");
  EXPECT_FALSE(keys[4].synthesized);
  EXPECT_EQ(keys[5].character, "");
  EXPECT_TRUE(keys[5].synthesized);
}

// The engine must see down and up in turn for a key, so events that break the pattern are dropped,
// recast or completed by a made-up one. Three key events after the ignored release become four:
// down, up (made up), down, up.
TEST_F(SystemChannelsTest, KeyDataKeepsInStepWithTheKeysHeld) {
  std::vector<KeyData> keys;
  channels_->SetKeyEventSender([&keys](const FlutterKeyEvent& event, KeyAnswer answer) {
    keys.push_back(KeyDataOf(event));
    answer(false);
  });
  // A release of a key pressed before the window had the focus: no key data.
  channels_->OnKey(MakeKey(test_keys::kB, KeyAction::kRelease));
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(SentOn("flutter/keyevent").size(), 1u) << "the raw message still goes";
  // A repeat of a key never seen going down is its press.
  channels_->OnKey(MakeKey(test_keys::kB, KeyAction::kRepeat));
  // A second press without the release between: the release is made up.
  channels_->OnKey(MakeKey(test_keys::kB, KeyAction::kPress));
  channels_->OnKey(MakeKey(test_keys::kB, KeyAction::kRelease));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].type, kFlutterKeyEventTypeDown);
  EXPECT_FALSE(keys[0].synthesized);
  EXPECT_EQ(keys[1].type, kFlutterKeyEventTypeUp);
  EXPECT_TRUE(keys[1].synthesized);
  EXPECT_EQ(keys[2].type, kFlutterKeyEventTypeDown);
  EXPECT_EQ(keys[3].type, kFlutterKeyEventTypeUp);
  EXPECT_FALSE(keys[3].synthesized);
  for (const auto& k : keys) EXPECT_EQ(k.logical, 0x62u);
}

// OnCloseRequested returns true before initializationComplete and false after it. From then on the
// window closes through RequestClose when the answer comes, even when it arrives within the call,
// which is why the return value is false in the rows that close as well.
TEST_F(SystemChannelsTest, CloseAsksTheFrameworkOnceItIsReady) {
  // Before the framework is ready, a close closes.
  EXPECT_TRUE(channels_->OnCloseRequested());
  EXPECT_TRUE(SentOn("flutter/platform").empty());

  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"System.initializationComplete","args":null})"), "[null]");
  const std::string request = R"({"method":"System.requestAppExit","args":{"type":"cancelable"}})";
  struct Case {
    const char* answer;
    bool closes;
  };
  const Case cases[] = {
      {R"([{"response":"cancel"}])", false},
      {R"([{"response":"exit"}])", true},
      // A framework that cannot take the request does not keep the window open.
      {"", true},
      {R"(["error","failed",null])", true},
      {R"([{"response":7}])", true},
  };
  for (const auto& c : cases) {
    window_.close_requested = false;
    sent_.clear();
    answers_["flutter/platform"] = c.answer;
    EXPECT_FALSE(channels_->OnCloseRequested()) << c.answer;
    EXPECT_EQ(SentOn("flutter/platform"), std::vector<std::string>{request}) << c.answer;
    EXPECT_EQ(window_.close_requested, c.closes) << c.answer;
  }

  // A second close while the framework thinks it over sends nothing more.
  hold_replies_ = true;
  sent_.clear();
  window_.close_requested = false;
  EXPECT_FALSE(channels_->OnCloseRequested());
  EXPECT_FALSE(channels_->OnCloseRequested());
  EXPECT_EQ(SentOn("flutter/platform").size(), 1u);
  ASSERT_EQ(held_.size(), 1u);
  held_[0](B(R"([{"response":"exit"}])"));
  EXPECT_TRUE(window_.close_requested);
}

// Goes through the branches of ExitApplication: required, cancelable before readiness, cancelable
// once ready, a second call while one is pending, and an unknown type. The reply carries the
// decision, while close_requested shows whether it was carried out.
TEST_F(SystemChannelsTest, ExitApplication) {
  // Required: ends at once, answered first.
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"System.exitApplication","args":{"type":"required"}})"),
            R"([{"response":"exit"}])");
  EXPECT_TRUE(window_.close_requested);
  EXPECT_TRUE(SentOn("flutter/platform").empty());

  // Cancelable before the framework is ready: the same.
  window_.close_requested = false;
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"System.exitApplication","args":{"type":"cancelable"}})"),
            R"([{"response":"exit"}])");
  EXPECT_TRUE(window_.close_requested);

  // Cancelable once ready: the framework is asked, and its answer passed on.
  Deliver("flutter/platform", R"({"method":"System.initializationComplete","args":null})");
  for (const char* response : {"cancel", "exit"}) {
    window_.close_requested = false;
    answers_["flutter/platform"] = std::string(R"([{"response":")") + response + R"("}])";
    EXPECT_EQ(Deliver("flutter/platform", R"({"method":"System.exitApplication","args":{"type":"cancelable"}})"),
              std::string(R"([{"response":")") + response + R"("}])");
    EXPECT_EQ(window_.close_requested, std::string(response) == "exit");
  }

  // One at a time.
  hold_replies_ = true;
  window_.close_requested = false;
  std::optional<Bytes> first;
  // Dispatch is used directly because the reply is expected to stay out; Deliver would fail the
  // test on that.
  dispatcher_.Dispatch("flutter/platform", B(R"({"method":"System.exitApplication","args":{"type":"cancelable"}})"),
                       [&first](Bytes r) { first = std::move(r); });
  EXPECT_FALSE(first.has_value());
  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"System.exitApplication","args":{"type":"cancelable"}})"),
            R"(["In Progress","Request already in progress",null])");
  ASSERT_EQ(held_.size(), 1u);
  held_[0](B(R"([{"response":"cancel"}])"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(Text(*first), R"([{"response":"cancel"}])");
  EXPECT_FALSE(window_.close_requested);

  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"System.exitApplication","args":{"type":"sometime"}})"),
            R"(["Bad Arguments","type must be \"required\" or \"cancelable\"",null])");
}

// Two parties wait on one request here: the application's cancelable exit and a close of the
// window. The required exit raises exit_request_, answers its own caller, then gives both waiters
// "exit".
TEST_F(SystemChannelsTest, RequiredExitDoesNotWaitForTheFramework) {
  Deliver("flutter/platform", R"({"method":"System.initializationComplete","args":null})");
  hold_replies_ = true;
  std::optional<Bytes> cancelable;
  dispatcher_.Dispatch("flutter/platform", B(R"({"method":"System.exitApplication","args":{"type":"cancelable"}})"),
                       [&cancelable](Bytes r) { cancelable = std::move(r); });
  EXPECT_FALSE(channels_->OnCloseRequested());
  ASSERT_EQ(held_.size(), 1u);
  ASSERT_FALSE(cancelable.has_value());

  EXPECT_EQ(Deliver("flutter/platform", R"({"method":"System.exitApplication","args":{"type":"required"}})"),
            R"([{"response":"exit"}])");
  EXPECT_TRUE(window_.close_requested);
  ASSERT_TRUE(cancelable.has_value());
  EXPECT_EQ(Text(*cancelable), R"([{"response":"exit"}])");

  // The framework's late answer changes nothing.
  window_.close_requested = false;
  // Emptied so that a second reply to the cancelable call would show. The late answer's callback
  // holds request number 1, while exit_request_ is 2 by now, so it returns before it looks at the
  // waiters.
  cancelable.reset();
  held_[0](B(R"([{"response":"exit"}])"));
  EXPECT_FALSE(cancelable.has_value());
  EXPECT_FALSE(window_.close_requested);
}

// Maps the framework's cursor kinds to the shapes the window offers. Several kinds share a shape,
// such as click, grab and grabbing, and zoomIn stands for a kind without one, which gets the
// arrow.
TEST_F(SystemChannelsTest, MouseCursorKinds) {
  struct Case {
    const char* kind;
    SystemCursor cursor;
  };
  const Case cases[] = {
      {"basic", SystemCursor::kArrow},          {"text", SystemCursor::kIBeam},
      {"click", SystemCursor::kHand},           {"precise", SystemCursor::kCrosshair},
      {"resizeLeftRight", SystemCursor::kResizeLeftRight}, {"resizeColumn", SystemCursor::kResizeLeftRight},
      {"resizeUpDown", SystemCursor::kResizeUpDown},       {"resizeRow", SystemCursor::kResizeUpDown},
      {"forbidden", SystemCursor::kNotAllowed}, {"move", SystemCursor::kResizeAll},
      {"grab", SystemCursor::kHand},            {"grabbing", SystemCursor::kHand},
      {"none", SystemCursor::kHidden},          {"zoomIn", SystemCursor::kArrow},
  };
  for (const auto& c : cases) {
    // This channel uses the standard method codec, not JSON, so calls are built with
    // EncodeMethodCall and replies compared as bytes.
    Bytes call = EncodeMethodCall({"activateSystemCursor", Value(ValueMap{{"device", 0}, {"kind", c.kind}})});
    std::optional<Bytes> reply;
    dispatcher_.Dispatch("flutter/mousecursor", call, [&reply](Bytes r) { reply = std::move(r); });
    ASSERT_TRUE(reply.has_value()) << c.kind;
    EXPECT_EQ(*reply, EncodeSuccessEnvelope(Value())) << c.kind;
    ASSERT_FALSE(window_.cursors.empty());
    EXPECT_EQ(window_.cursors.back(), c.cursor) << c.kind;
  }
  // A call without a kind is answered with an error, and changes nothing.
  size_t before = window_.cursors.size();
  std::optional<Bytes> reply;
  Bytes no_kind = EncodeMethodCall({"activateSystemCursor", Value(ValueMap{{"device", 0}})});
  dispatcher_.Dispatch("flutter/mousecursor", no_kind, [&reply](Bytes r) { reply = std::move(r); });
  ASSERT_TRUE(reply.has_value());
  auto envelope = DecodeEnvelope(*reply);
  ASSERT_TRUE(envelope.ok());
  EXPECT_FALSE(envelope->success);
  EXPECT_EQ(window_.cursors.size(), before);
}

// A fault below the cursor channel (here the window system's) is answered
// as on every other channel: one error reply, and the host goes on.
TEST_F(SystemChannelsTest, AMouseCursorFaultGetsAnErrorReply) {
  window_.cursor_fault = "no cursor theme";
  int replies = 0;
  Bytes reply;
  Bytes call = EncodeMethodCall({"activateSystemCursor", Value(ValueMap{{"device", 0}, {"kind", "text"}})});
  dispatcher_.Dispatch("flutter/mousecursor", call, [&](Bytes r) {
    ++replies;
    reply = std::move(r);
  });
  EXPECT_EQ(replies, 1);
  EXPECT_EQ(reply, EncodeErrorEnvelope("error", "no cursor theme"));
  window_.cursor_fault.clear();
  EXPECT_EQ(Deliver("flutter/mousecursor", std::string(call.begin(), call.end())),
            Text(EncodeSuccessEnvelope(Value())));
}

// The state maps physical to logical keys for what is held at that moment. No key event sender is
// set in this test, so the record is kept without one.
TEST_F(SystemChannelsTest, KeyboardStateHoldsThePressedKeys) {
  auto state = [this] {
    std::optional<Bytes> reply;
    dispatcher_.Dispatch("flutter/keyboard", EncodeMethodCall({"getKeyboardState", Value()}),
                         [&reply](Bytes r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value());
    auto envelope = DecodeEnvelope(*reply);
    EXPECT_TRUE(envelope.ok() && envelope->success);
    return envelope->result;
  };
  EXPECT_EQ(state(), Value(ValueMap{}));
  channels_->OnKey(MakeKey(test_keys::kShiftLeft, KeyAction::kPress));
  channels_->OnKey(MakeKey(test_keys::kA, KeyAction::kPress, kModShift));
  EXPECT_EQ(state(),
            Value(ValueMap{{int64_t{0x00070004}, int64_t{0x61}}, {int64_t{0x000700e1}, int64_t{0x200000102}}}));
  channels_->OnKey(MakeKey(test_keys::kA, KeyAction::kRelease, kModShift));
  channels_->OnKey(MakeKey(test_keys::kShiftLeft, KeyAction::kRelease));
  EXPECT_EQ(state(), Value(ValueMap{}));
}

// Fixes the exact raw key message. kModShift turns the character into 'A' (65); without it the
// release reports 'a' (97), while the key code is 65 in both. Shift itself types nothing, reported
// as 0.
TEST_F(SystemChannelsTest, KeyEventsForPressRepeatAndRelease) {
  channels_->OnKey(MakeKey(test_keys::kA, KeyAction::kPress, kModShift));
  channels_->OnKey(MakeKey(test_keys::kA, KeyAction::kRepeat, kModShift));
  channels_->OnKey(MakeKey(test_keys::kA, KeyAction::kRelease));
  channels_->OnKey(MakeKey(test_keys::kShiftLeft, KeyAction::kPress));
  auto key = [](const char* type, int code, int scan, int mods, int character) {
    return std::string(R"({"keymap":"linux","toolkit":"glfw","type":")") + type + R"(","keyCode":)" +
           std::to_string(code) + R"(,"scanCode":)" + std::to_string(scan) + R"(,"modifiers":)" +
           std::to_string(mods) + R"(,"unicodeScalarValues":)" + std::to_string(character) + "}";
  };
  EXPECT_EQ(SentOn("flutter/keyevent"), (std::vector<std::string>{key("keydown", 65, 38, 1, 'A'),
                                                                 key("keydown", 65, 38, 1, 'A'),
                                                                 key("keyup", 65, 38, 0, 'a'),
                                                                 key("keydown", 340, 50, 0, 0)}));
  for (const auto& s : sent_) EXPECT_TRUE(s.wants_reply);
  // The Flutter side never sends on these; were it to, it hears "not handled".
  EXPECT_EQ(Deliver("flutter/keyevent", "{}"), "");
  EXPECT_EQ(Deliver("flutter/lifecycle", "x"), "");
}

// Focus changes before Start send nothing; Start sends the first state. A repeated focus loss adds
// nothing, and losing the focus while iconified does not turn paused into inactive. The final
// unfocus, restore and focus together give a single resumed.
TEST_F(SystemChannelsTest, LifecycleFollowsFocusAndIconify) {
  channels_->OnFocus(false);
  EXPECT_TRUE(SentOn("flutter/lifecycle").empty()) << "nothing before the engine runs";
  channels_->OnFocus(true);
  channels_->Start();
  channels_->OnFocus(false);
  channels_->OnFocus(false);
  channels_->OnFocus(true);
  channels_->OnFocus(false);
  channels_->OnIconify(true);
  channels_->OnFocus(false);
  channels_->OnIconify(false);
  channels_->OnFocus(true);
  EXPECT_EQ(SentOn("flutter/lifecycle"),
            (std::vector<std::string>{"AppLifecycleState.resumed", "AppLifecycleState.inactive",
                                      "AppLifecycleState.resumed", "AppLifecycleState.inactive",
                                      "AppLifecycleState.paused", "AppLifecycleState.resumed"}));
  for (const auto& s : sent_) EXPECT_FALSE(s.wants_reply);
}

TEST_F(SystemChannelsTest, AccessibilityIsAnsweredWithStandardNull) {
  // One zero byte is null in the standard message codec, unlike the "[null]" of the JSON channels.
  EXPECT_EQ(Deliver("flutter/accessibility", "\x0d\x00"), std::string(1, '\0'));
}

// Four messages, one announcement: the tooltip has another type, the third has no text, and the
// last is two bytes without an announcement. The reply is the same null for the four of them.
TEST_F(SystemChannelsTest, AccessibilityAnnouncementsReachTheAnnouncerAndAreAnsweredWithNull) {
  std::vector<std::string> announced;
  channels_->SetAnnouncer([&announced](const std::string& text) { announced.push_back(text); });
  auto encode = [](Value message) {
    Bytes bytes = EncodeValue(message);
    return std::string(bytes.begin(), bytes.end());
  };
  ValueMap data;
  data.Set("message", "Saved");
  data.Set("textDirection", int32_t{1});
  ValueMap announce;
  announce.Set("type", "announce");
  announce.Set("data", Value(data));
  ValueMap tooltip;
  tooltip.Set("type", "tooltip");
  tooltip.Set("data", Value(data));
  ValueMap no_text;
  no_text.Set("type", "announce");
  no_text.Set("data", Value(ValueMap()));
  for (const auto& message : {encode(Value(announce)), encode(Value(tooltip)), encode(Value(no_text)),
                              std::string("\x0d\x01")}) {
    EXPECT_EQ(Deliver("flutter/accessibility", message), std::string(1, '\0'));
  }
  EXPECT_EQ(announced, std::vector<std::string>{"Saved"});
}

TEST_F(SystemChannelsTest, TypingWithoutClientSendsNoEditingState) {
  Type("ab");
  Press(test_keys::kBackspace);
  EXPECT_TRUE(SentOn("flutter/textinput").empty());
}

// Walks one single-line field through typing, moving, selecting and deleting. The client number 7
// from setClient comes back in the messages about that field, and a change of the text or the
// selection sends a whole new state.
TEST_F(SystemChannelsTest, TypingEditsTheClientsState) {
  EXPECT_EQ(Deliver("flutter/textinput",
                    R"({"method":"TextInput.setClient","args":[7,{"inputType":{"name":"TextInputType.text"},"inputAction":"TextInputAction.done"}]})"),
            "[null]");
  EXPECT_EQ(Deliver("flutter/textinput", R"({"method":"TextInput.show","args":null})"), "[null]");
  EXPECT_EQ(Deliver("flutter/textinput", R"({"method":"TextInput.setEditableSizeAndTransform","args":{}})"), "[null]");
  Type("hi");
  EXPECT_EQ(SentOn("flutter/textinput"), (std::vector<std::string>{EditingState(7, "h", 1, 1), EditingState(7, "hi", 2, 2)}));

  // One code point, two UTF-16 units: the offset goes from 2 to 4.
  channels_->OnChar(U'\U0001F600');
  EXPECT_EQ(LastEditingState(), EditingState(7, "hi\xf0\x9f\x98\x80", 4, 4));

  struct Step {
    TestKey key;
    uint32_t mods;
    std::string expected;
  };
  // The steps build on one another. Backspace removes the emoji whole, 4 to 2; Shift+Left moves
  // the extent and leaves the base, 1 and 0; Delete then removes the selected "h"; the last Right
  // collapses the selection to its right end, 1.
  const Step steps[] = {
      {test_keys::kBackspace, 0, EditingState(7, "hi", 2, 2)},
      {test_keys::kArrowLeft, 0, EditingState(7, "hi", 1, 1)},
      {test_keys::kArrowLeft, kModShift, EditingState(7, "hi", 1, 0)},
      {test_keys::kDelete, 0, EditingState(7, "i", 0, 0)},
      {test_keys::kEnd, 0, EditingState(7, "i", 1, 1)},
      {test_keys::kHome, kModShift, EditingState(7, "i", 1, 0)},
      {test_keys::kArrowRight, 0, EditingState(7, "i", 1, 1)},
  };
  for (const auto& step : steps) {
    Press(step.key, step.mods);
    EXPECT_EQ(LastEditingState(), step.expected) << step.key.code;
  }

  // A repeat edits like a press; keys that change nothing send nothing.
  size_t before = SentOn("flutter/textinput").size();
  channels_->OnKey(MakeKey(test_keys::kArrowRight, KeyAction::kRepeat));
  Press(test_keys::kF1);
  EXPECT_EQ(SentOn("flutter/textinput").size(), before);
  channels_->OnKey(MakeKey(test_keys::kBackspace, KeyAction::kRepeat));
  EXPECT_EQ(LastEditingState(), EditingState(7, "", 0, 0));

  // The state the Flutter side sets is where editing goes on, in UTF-16 offsets.
  EXPECT_EQ(Deliver("flutter/textinput",
                    R"({"method":"TextInput.setEditingState","args":{"text":"é😀z","selectionBase":3,"selectionExtent":3,"composingBase":-1}})"),
            "[null]");
  // Offset 3 lies after the emoji: one unit for the accented letter and two for the emoji.
  // Backspace takes both of the emoji's units and leaves the caret at 1.
  Press(test_keys::kBackspace);
  EXPECT_EQ(LastEditingState(), EditingState(7, "éz", 1, 1));

  // Enter in a single-line field sends its action and changes nothing.
  Press(test_keys::kEnter);
  EXPECT_EQ(LastEditingState(), R"({"method":"TextInputClient.performAction","args":[7,"TextInputAction.done"]})");
  Press(test_keys::kNumpadEnter);
  // Four messages since before was taken: two Backspaces and two Enter actions. A setEditingState
  // from the framework is not echoed back.
  EXPECT_EQ(SentOn("flutter/textinput").size(), before + 4);

  EXPECT_EQ(Deliver("flutter/textinput", R"({"method":"TextInput.clearClient","args":null})"), "[null]");
  Type("x");
  EXPECT_EQ(SentOn("flutter/textinput").size(), before + 4);
}

// Once key_answer_ says handled, neither editing keys nor shortcuts nor the character of a handled
// key reach the field, so the two states from typing "ab" remain the full list. PASTED is on the
// clipboard so that a paste that slipped through would show.
TEST_F(SystemChannelsTest, KeysTheFrameworkHandledDoNotEditTheField) {
  Deliver("flutter/textinput", R"({"method":"TextInput.setClient","args":[3,{"inputAction":"TextInputAction.done"}]})");
  Type("ab");
  window_.clipboard = "PASTED";
  key_answer_ = R"({"handled":true})";
  Press(test_keys::kBackspace);
  Press(test_keys::kArrowLeft, kModShift);
  Press(test_keys::kV, kModControl);
  Press(test_keys::kEnter);
  channels_->OnKey(MakeKey(test_keys::kC, KeyAction::kPress));
  channels_->OnChar(U'c');  // typed by the handled key
  channels_->OnKey(MakeKey(test_keys::kC, KeyAction::kRelease));
  EXPECT_EQ(SentOn("flutter/textinput"), (std::vector<std::string>{EditingState(3, "a", 1, 1), EditingState(3, "ab", 2, 2)}));

  // Every other answer leaves the key to the field.
  const std::string answers[] = {R"({"handled":false})", "", "{}", "null", R"({"handled":"yes"})", "not json"};
  // A string, an empty object, null, text that is not JSON and the empty reply count as not
  // handled, just like false; it takes the boolean true to claim a key.
  for (const std::string& answer : answers) {
    key_answer_ = answer;
    // The x is typed and then removed, which ends at "ab" again; if just one of the two got
    // through, the state would be "abx" or "a".
    Type("x");
    Press(test_keys::kBackspace);
    EXPECT_EQ(LastEditingState(), EditingState(3, "ab", 2, 2)) << answer;
  }
  key_answer_ = R"({"handled":false})";
  Press(test_keys::kV, kModControl);
  EXPECT_EQ(LastEditingState(), EditingState(3, "abPASTED", 8, 8));
}

// Enter inserts the break itself here, since Press sends no character event. The break is one
// unit, so the caret ends at 3, and Home goes to 2, the start of the second line, not to 0.
TEST_F(SystemChannelsTest, EnterInAMultilineFieldTypesALineBreak) {
  Deliver("flutter/textinput",
          R"({"method":"TextInput.setClient","args":[2,{"inputType":{"name":"TextInputType.multiline"},"inputAction":"TextInputAction.newline"}]})");
  Type("a");
  Press(test_keys::kEnter);
  Type("b");
  EXPECT_EQ(LastEditingState(), EditingState(2, "a\\nb", 3, 3));
  Press(test_keys::kHome);
  EXPECT_EQ(LastEditingState(), EditingState(2, "a\\nb", 2, 2));
}

// Copy and cut take the selection, and paste inserts what the window's clipboard holds. Pasting 7
// letters after 7 gives 14; two Shift+Left then select "me", and cutting it leaves 12.
TEST_F(SystemChannelsTest, ShortcutsGoThroughTheClipboard) {
  Deliver("flutter/textinput", R"({"method":"TextInput.setClient","args":[1,{"inputAction":"TextInputAction.done"}]})");
  Type("copy me");
  const uint32_t shortcut = kModControl;

  Press(test_keys::kC, shortcut);  // nothing selected: the clipboard stays as it is
  EXPECT_EQ(window_.clipboard, std::nullopt);

  Press(test_keys::kA, shortcut);
  EXPECT_EQ(LastEditingState(), EditingState(1, "copy me", 0, 7));
  Press(test_keys::kC, shortcut);
  EXPECT_EQ(window_.clipboard, "copy me");
  Press(test_keys::kArrowRight);
  Press(test_keys::kV, shortcut);
  EXPECT_EQ(LastEditingState(), EditingState(1, "copy mecopy me", 14, 14));

  Press(test_keys::kArrowLeft, kModShift);
  Press(test_keys::kArrowLeft, kModShift);
  Press(test_keys::kX, shortcut);
  EXPECT_EQ(window_.clipboard, "me");
  EXPECT_EQ(LastEditingState(), EditingState(1, "copy mecopy ", 12, 12));

  window_.clipboard.reset();
  size_t before = sent_.size();
  Press(test_keys::kV, shortcut);  // an empty clipboard pastes nothing
  EXPECT_EQ(sent_.size(), before + 2);  // only the two key events
}

// Shortcuts are matched by the physical key, not by the letter it prints. The key in the Q
// position prints a and does nothing with the shortcut modifier; the one in the A position prints
// q and selects the text, 0 to 2.
TEST_F(SystemChannelsTest, ShortcutsGoByWhereTheKeyIs) {
  Deliver("flutter/textinput", R"({"method":"TextInput.setClient","args":[1,{"inputAction":"TextInputAction.done"}]})");
  Type("ab");
#if defined(__APPLE__)
  const uint32_t shortcut = kModSuper;
#else
  const uint32_t shortcut = kModControl;
#endif
  // An AZERTY layout: the key where a US layout has A prints "q", and the
  // one where it has Q prints "a".
  const TestKey q_on_a{65, 38, physical_keys::kKeyA, 0x71, U'q'};
  const TestKey a_on_q{81, 24, 0x00070014, 0x61, U'a'};
  size_t before = SentOn("flutter/textinput").size();
  Press(a_on_q, shortcut);
  EXPECT_EQ(SentOn("flutter/textinput").size(), before);
  Press(q_on_a, shortcut);
  EXPECT_EQ(LastEditingState(), EditingState(1, "ab", 0, 2));
}

// A key's character is reported twice, in the key data and in the raw message, and the two must
// agree. Each case sends a press and a release, so the press is the second entry from the end in
// both lists.
TEST_F(SystemChannelsTest, KeyDataAndTheRawMessageTypeTheSameCharacter) {
  std::vector<KeyData> keys;
  std::vector<double> times;
  channels_->SetKeyEventSender([&](const FlutterKeyEvent& event, KeyAnswer answer) {
    keys.push_back(KeyDataOf(event));
    times.push_back(event.timestamp);
    answer(false);
  });
  struct Case {
    TestKey key;
    uint32_t mods;
    const char* typed;
  };
  const TestKey e_acute{50, 11, 0x0007001f, 0xe9, U'\u00e9'};
  // Shift makes a letter a capital; other characters stay as the key prints them.
  const Case cases[] = {
      {test_keys::kA, 0, "a"},
      {test_keys::kA, kModShift, "A"},
      {test_keys::kA, kModShift | kModCapsLock, "A"},
      {e_acute, kModShift, "\u00e9"},
      {test_keys::kSpace, kModShift, " "},
      {test_keys::kEscape, kModShift, ""},
  };
  // Nanoseconds that do not divide evenly by 1000: the key data carries microseconds as a double,
  // 5'000'000.123, so the fraction must survive.
  uint64_t nanos = 5'000'000'123;
  for (const Case& c : cases) {
    KeyEvent press = MakeKey(c.key, KeyAction::kPress, c.mods);
    press.timestamp_nanos = nanos;
    channels_->OnKey(press);
    channels_->OnKey(MakeKey(c.key, KeyAction::kRelease, c.mods));
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[keys.size() - 2].character, c.typed) << c.key.code;
    EXPECT_EQ(times[times.size() - 2], 5'000'000.123);
    auto raw = Json::parse(SentOn("flutter/keyevent").at(SentOn("flutter/keyevent").size() - 2));
    std::string typed;
    if (uint32_t v = raw["unicodeScalarValues"].get<uint32_t>()) AppendUtf8(typed, static_cast<char32_t>(v));
    EXPECT_EQ(typed, c.typed) << c.key.code;
    EXPECT_EQ(raw["modifiers"], c.mods);
  }
}

// Adds an input method to the fixture. The framework answers keys not handled by default, because
// a key it handles does not get as far as the input method.
class InputMethodTest : public SystemChannelsTest {
 protected:
  InputMethodTest() {
    key_answer_ = R"({"handled":false})";
    channels_->SetInputMethod(&im_);
    events_ = channels_->InputMethodEventsForField();
  }
  // im_ is a member of this class and is destroyed before the base's channels_, so the pointer has
  // to be taken back here, while im_ still exists.
  ~InputMethodTest() override { channels_->SetInputMethod(nullptr); }

  void SetClient(bool deltas) {
    Deliver("flutter/textinput", std::string(R"({"method":"TextInput.setClient","args":[5,{"inputAction":"TextInputAction.done","enableDeltaModel":)") +
                                     (deltas ? "true" : "false") + "}]}");
    Deliver("flutter/textinput", R"({"method":"TextInput.show","args":null})");
  }
  // A key as the window reports it: the press, the character it typed, the release.
  void Key(const TestKey& key, char c) {
    // Press and release each reach ProcessKey when the framework leaves them alone, so one Key
    // call needs two Answer calls, and the typed character waits for the answer to the press.
    channels_->OnKey(MakeKey(key, KeyAction::kPress));
    channels_->OnChar(static_cast<char32_t>(c));
    channels_->OnKey(MakeKey(key, KeyAction::kRelease));
  }

  static std::string State(const std::string& text, int cursor, int composing_base, int composing_extent) {
    return R"({"method":"TextInputClient.updateEditingState","args":[5,{"text":")" + text +
           R"(","selectionBase":)" + std::to_string(cursor) + R"(,"selectionExtent":)" + std::to_string(cursor) +
           R"(,"selectionAffinity":"TextAffinity.downstream","selectionIsDirectional":false,"composingBase":)" +
           std::to_string(composing_base) + R"(,"composingExtent":)" + std::to_string(composing_extent) + "}]}";
  }

  FakeInputMethod im_;
  InputMethodEvents events_;
};

// Shows that a taken key drops its Latin letter while the pre-edit edits the field. In the fourth
// step 하 is committed first, which ends the marked text, and the composing range moves on to 나, 1
// to 2. The space is not taken, so it is typed after the committed text.
TEST_F(InputMethodTest, KoreanTypingSendsPreeditsAndCommitsAndNoLatinLetter) {
  SetClient(false);
  // "gksk" then space with a Hangul input method: each letter is taken, the
  // space is not (the method commits first).
  struct Step {
    TestKey key;
    char typed;
    std::vector<std::pair<std::string, int>> preedits;  // before the answer
    std::string commit;
  };
  const Step steps[] = {
      {test_keys::kG, 'g', {{"ㅎ", 1}}, ""},
      {test_keys::kK, 'k', {{"하", 1}}, ""},
      {test_keys::kS, 's', {{"한", 1}}, ""},
      {test_keys::kK, 'k', {{"나", 1}}, "하"},
      {test_keys::kSpace, ' ', {{"", 0}}, "나"},
  };
  for (const Step& step : steps) {
    Key(step.key, step.typed);
    if (!step.commit.empty()) events_.commit(step.commit);
    for (const auto& [text, cursor] : step.preedits) events_.preedit(text, cursor);
    im_.Answer(step.key.code != test_keys::kSpace.code);  // the press
    im_.Answer(false);                        // its release
  }
  EXPECT_EQ(SentOn("flutter/textinput"),
            (std::vector<std::string>{State("ㅎ", 1, 0, 1), State("하", 1, 0, 1), State("한", 1, 0, 1),
                                      State("하", 1, -1, -1), State("하나", 2, 1, 2), State("하나", 2, -1, -1),
                                      State("하나 ", 3, -1, -1)}));
  EXPECT_EQ(im_.calls.front(), "focus in");
  EXPECT_EQ(im_.calls.at(1), "press " + std::to_string(test_keys::kG.code));
}

// The space is typed while 나 is still marked, so it lands after the mark, and the caret is at 2.
// The commit then replaces the marked range 0 to 1 and keeps the caret; the final empty pre-edit
// finds nothing marked and sends nothing.
TEST_F(InputMethodTest, AKeyAnsweredBeforeTheCommitItCausedTypesAfterThePreedit) {
  // Fcitx5 answers the space "not taken" first, then commits the pre-edit.
  SetClient(false);
  events_.preedit("나", 1);
  Key(test_keys::kSpace, ' ');
  im_.Answer(false);
  im_.Answer(false);
  events_.commit("나");
  events_.preedit("", 0);
  EXPECT_EQ(SentOn("flutter/textinput"),
            (std::vector<std::string>{State("나", 1, 0, 1), State("나 ", 2, 0, 1), State("나 ", 2, -1, -1)}));
}

// Rebuilds the text from the deltas as the framework would, checking that each one starts from the
// text the previous one left. The empty pre-edit after the last commit sends nothing, which leaves
// five composing ranges for six events.
TEST_F(InputMethodTest, TheDeltaModelGetsTheSameTextThroughDeltas) {
  SetClient(true);
  events_.preedit("ㅎ", 1);
  events_.preedit("한", 1);
  events_.commit("하");
  events_.preedit("나", 1);
  events_.commit("나");
  events_.preedit("", 0);
  std::u16string text;
  std::vector<std::string> composing;
  for (const std::string& message : SentOn("flutter/textinput")) {
    Json call = Json::parse(message);
    ASSERT_EQ(call["method"], "TextInputClient.updateEditingStateWithDeltas");
    for (const Json& d : call["args"][1]["deltas"]) {
      ASSERT_EQ(d["oldText"].get<std::string>(), Utf16ToUtf8(text));
      int start = d["deltaStart"], end = d["deltaEnd"];
      // Offsets count UTF-16 units, hence the u16string. A negative start marks a delta that
      // changes no text, just the selection or the composing range.
      if (start >= 0) text.replace(start, end - start, Utf8ToUtf16(d["deltaText"].get<std::string>()));
      composing.push_back(std::to_string(d["composingBase"].get<int>()) + "-" +
                          std::to_string(d["composingExtent"].get<int>()));
    }
  }
  EXPECT_EQ(Utf16ToUtf8(text), "하나");
  EXPECT_EQ(composing, (std::vector<std::string>{"0-1", "0-1", "-1--1", "1-2", "-1--1"}));
}

// The field is set as usual, but the filter sees that the daemon is not connected and lets the key
// through itself, so ProcessKey is not called and no answer is waited for.
TEST_F(InputMethodTest, WithoutADaemonCharactersTypeAsBefore) {
  im_.connected = false;
  SetClient(false);
  Key(test_keys::kG, 'g');
  EXPECT_EQ(SentOn("flutter/textinput"), std::vector<std::string>{State("g", 1, -1, -1)});
  EXPECT_TRUE(im_.answers.empty());
}

// The framework's answer comes before the filter is asked; a handled key ends there, along with
// its character.
TEST_F(InputMethodTest, AKeyTheFrameworkHandledNeverReachesTheInputMethod) {
  SetClient(false);
  key_answer_ = R"({"handled":true})";
  Key(test_keys::kG, 'g');
  EXPECT_TRUE(im_.answers.empty());
  EXPECT_TRUE(SentOn("flutter/textinput").empty());
}

// Text being composed is kept when the client goes: the second state has the same text with no
// composing range. The input method is reset before it loses the focus.
TEST_F(InputMethodTest, ClearClientKeepsAPendingPreeditAsText) {
  SetClient(false);
  events_.preedit("한", 1);
  Deliver("flutter/textinput", R"({"method":"TextInput.clearClient","args":null})");
  EXPECT_EQ(SentOn("flutter/textinput"), (std::vector<std::string>{State("한", 1, 0, 1), State("한", 1, -1, -1)}));
  EXPECT_EQ(im_.calls, (std::vector<std::string>{"focus in", "reset", "focus out"}));
  // Events after that reach no field.
  events_.commit("x");
  EXPECT_EQ(SentOn("flutter/textinput").size(), 2u);
}

// Unlike clearClient, which keeps the marked text, losing the daemon removes it and here leaves
// the field empty.
TEST_F(InputMethodTest, TheDaemonGoingAwayEndsThePreedit) {
  SetClient(false);
  events_.preedit("한", 1);
  events_.lost();
  EXPECT_EQ(LastEditingState(), State("", 0, -1, -1));
}

// The location is the caret rectangle moved by the field's transform, then scaled and offset by
// the window's placement. With translation 10,20, placement 100,50 and scale 2, a caret at 5,0
// gives x = (5 + 10) * 2 + 100 = 130 and y = (0 + 20) * 2 + 50 = 90; its size 1 by 16 becomes 2 by
// 32.
TEST_F(InputMethodTest, CandidatePlacementFollowsRectTransformAndWindow) {
  SetClient(false);
  window_.placement = {100, 50, 2};
  const char* translate = R"({"method":"TextInput.setEditableSizeAndTransform","args":{"width":200,"height":40,"transform":[1,0,0,0,0,1,0,0,0,0,1,0,10,20,0,1]}})";
  Deliver("flutter/textinput", translate);
  EXPECT_TRUE(im_.locations.empty());  // no rectangle yet
  Deliver("flutter/textinput", R"({"method":"TextInput.setCaretRect","args":{"x":5,"y":0,"width":1,"height":16}})");
  ASSERT_EQ(im_.locations.size(), 1u);
  EXPECT_EQ(im_.locations.back(), (Rect{130, 90, 2, 32}));
  // While composing, the marked text's rectangle wins.
  Deliver("flutter/textinput", R"({"method":"TextInput.setMarkedTextRect","args":{"x":0,"y":0,"width":30,"height":16}})");
  // The pre-edit switches to the marked rectangle: x = (0 + 10) * 2 + 100 = 120, width 30 * 2 =
  // 60.
  events_.preedit("한", 1);
  EXPECT_EQ(im_.locations.back(), (Rect{120, 90, 60, 32}));
  window_.placement = {300, 50, 2};
  channels_->OnWindowPlacementChanged();
  EXPECT_EQ(im_.locations.back(), (Rect{320, 90, 60, 32}));
  // A singular or broken transform places nothing.
  size_t sent = im_.locations.size();
  Deliver("flutter/textinput", R"({"method":"TextInput.setEditableSizeAndTransform","args":{"width":200,"height":40,"transform":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}})");
  Deliver("flutter/textinput", R"({"method":"TextInput.setEditableSizeAndTransform","args":{"width":200,"height":40,"transform":[1,0,0]}})");
  Deliver("flutter/textinput", R"({"method":"TextInput.setMarkedTextRect","args":{"x":1,"y":0,"width":30,"height":16}})");
  // The new marked rectangle also sends nothing, because there is no usable transform to place it
  // with.
  EXPECT_EQ(im_.locations.size(), sent);
  // Focus back on the window sends it again.
  Deliver("flutter/textinput", translate);
  channels_->OnFocus(false);
  channels_->OnFocus(true);
  // The rectangle given at x = 1 during the broken transform was kept: (1 + 10) * 2 + 300 = 322.
  EXPECT_EQ(im_.locations.back(), (Rect{322, 90, 60, 32}));
}

// Framework offsets count UTF-16 units, while the input method counts code points: offset 3, after
// the a and the emoji, is code point 2.
TEST_F(InputMethodTest, SurroundingTextCountsCodePoints) {
  SetClient(false);
  Deliver("flutter/textinput",
          R"({"method":"TextInput.setEditingState","args":{"text":"a😀b","selectionBase":3,"selectionExtent":3,"composingBase":-1,"composingExtent":-1}})");
  EXPECT_EQ(im_.surrounding, "a😀b|2|2");
  // Starts 1 code point before the cursor and deletes 1; in the field that is two units, so the
  // caret goes from 3 to 1.
  events_.delete_surrounding(-1, 1);  // the emoji before the cursor
  EXPECT_EQ(LastEditingState(), R"({"method":"TextInputClient.updateEditingState","args":[5,{"text":"ab","selectionBase":1,"selectionExtent":1,"selectionAffinity":"TextAffinity.downstream","selectionIsDirectional":false,"composingBase":-1,"composingExtent":-1}]})");
}

}  // namespace
}  // namespace rumo
