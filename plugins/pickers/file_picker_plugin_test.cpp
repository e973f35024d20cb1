/*
 * Drives the file picker's channel from the method call to the reply, with fake osascript and
 * zenity commands in place of the real ones. A test installs the fake it wants and sets its output
 * or exit code before the call; then it compares the reply and the argument lists the fake
 * recorded. The method names are kinds of file, so the calls pass through FilePickerPlugin::Pick
 * to ChooseFile or ChooseFiles, depending on "allowMultipleSelection". The last two tests hold
 * choosers open to show that calls overlap.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "plugins/pickers/picker_channels.h"

namespace rumo::pickers::test_kit {
namespace {

using std::chrono::milliseconds;

// Names osascript even though zenity is looked for as well, since FindChooser returns the first
// lookup's error.
constexpr char kNotFound[] = "exec: \"osascript\": executable file not found in $PATH";

using FilePickerTest = PickerChannelTest;

// By default "allowedExtensions" is present with a null value, which the plugin treats like an
// absent key.
ValueMap Args(bool multiple, Value extensions = Value()) {
  return ValueMap{{"allowedExtensions", std::move(extensions)}, {"allowMultipleSelection", multiple}};
}

ValueList Strings(std::initializer_list<const char*> items) {
  ValueList list;
  for (const char* item : items) list.emplace_back(item);
  return list;
}

TEST_F(FilePickerTest, ScriptForEveryKindAndMode) {
  fakes_.Install("osascript");
  // Scripts are compared to the letter, including the two spaces after "choose file" in multiple
  // mode. Single mode names a type identifier, multiple mode one quoted element with all
  // extensions. Without extensions, "custom" gives an empty list in single mode and no type clause
  // in multiple mode.
  const struct {
    const char* method;
    bool multiple;
    Value extensions;
    const char* script;
  } cases[] = {
      {"any", false, Value(), R"(choose file of type {"public.item"} with prompt "Select a file")"},
      {"audio", false, Value(), R"(choose file of type {"public.audio"} with prompt "Select a file")"},
      {"image", false, Value(), R"(choose file of type {"public.image"} with prompt "Select a file")"},
      {"media", false, Value(), R"(choose file of type {"public.audiovisual-content"} with prompt "Select a file")"},
      {"video", false, Value(), R"(choose file of type {"public.movie"} with prompt "Select a file")"},
      {"custom", false, Strings({"pdf", "doc"}), R"(choose file of type {pdf, doc} with prompt "Select a file")"},
      {"custom", false, Value(), R"(choose file of type {} with prompt "Select a file")"},
      {"custom", false, ValueList{}, R"(choose file of type {} with prompt "Select a file")"},
      // The extensions are ignored by the other kinds.
      {"image", false, Strings({"pdf"}), R"(choose file of type {"public.image"} with prompt "Select a file")"},
      {"any", true, Value(),
       R"(choose file  of type {"*"} with multiple selections allowed with prompt "Select one or more files")"},
      {"audio", true, Value(),
       R"(choose file  of type {"mp3, wav, midi, ogg, aac"} with multiple selections allowed with prompt "Select one or more files")"},
      {"image", true, Value(),
       R"(choose file  of type {"jpg, jpeg, bmp, gif, png"} with multiple selections allowed with prompt "Select one or more files")"},
      {"media", true, Value(),
       R"(choose file  of type {"webm, mpeg, mkv, mp4, avi, mov, flv, jpg, jpeg, bmp, gif, png"} with multiple selections allowed with prompt "Select one or more files")"},
      {"video", true, Value(),
       R"(choose file  of type {"webm, mpeg, mkv, mp4, avi, mov, flv"} with multiple selections allowed with prompt "Select one or more files")"},
      {"custom", true, Strings({"pdf", "doc"}),
       R"(choose file  of type {"pdf, doc"} with multiple selections allowed with prompt "Select one or more files")"},
      {"custom", true, Value(),
       R"(choose file  with multiple selections allowed with prompt "Select one or more files")"},
  };
  // The conversion drops everything up to the first colon, turns the other colons into slashes and
  // trims the line end, which gives "/Users/me/Documents/report.pdf".
  fakes_.SetOutput("alias Macintosh HD:Users:me:Documents:report.pdf\n");
  size_t runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.multiple ? " multiple " : " single ") + DebugString(c.extensions));
    auto reply = CallFile(c.method, Args(c.multiple, c.extensions));
    ASSERT_TRUE(reply.is_success()) << reply.message;
    if (c.multiple) {
      EXPECT_EQ(reply.value, Value(ValueList{Value("/Users/me/Documents/report.pdf")}));
    } else {
      EXPECT_EQ(reply.value, Value("/Users/me/Documents/report.pdf"));
    }
    auto all = fakes_.Runs();
    // Exactly one new run per case; otherwise the last run could belong to an earlier case and the
    // comparison below would prove nothing.
    ASSERT_EQ(all.size(), ++runs);
    EXPECT_EQ(all.back(), Osascript(c.script));
  }
}

// The counterpart of the null value that Args sends: with the key left out, the filter is empty
// too and the script has no type clause.
TEST_F(FilePickerTest, MissingExtensionsKeyIsNoExtensions) {
  fakes_.Install("osascript");
  fakes_.SetOutput("HD:a");
  auto reply = CallFile("custom", ValueMap{{"allowMultipleSelection", true}});
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(OnlyRun(), Osascript(R"(choose file  with multiple selections allowed with prompt "Select one or more files")"));
}

TEST_F(FilePickerTest, MultipleOutputIsSplitAtCommaSpace) {
  fakes_.Install("osascript");
  // The text is cut at each comma and space before the pieces are converted. "two.txt" is thus a
  // piece of its own, and having no colon it becomes "/".
  fakes_.SetOutput("alias HD:Users:me:a.txt, alias HD:Users:me:one, two.txt, alias HD:Users:me:b.txt\n");
  auto reply = CallFile("any", Args(true));
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(reply.value, Value(Strings({"/Users/me/a.txt", "/Users/me/one", "/", "/Users/me/b.txt"})));
}

TEST_F(FilePickerTest, OutputWithoutColonIsTheRoot) {
  fakes_.Install("osascript");
  // With no colon there is no path after the volume name, so only the leading slash remains, in
  // both modes.
  fakes_.SetOutput("nothing like a path\n");
  auto single = CallFile("any", Args(false));
  ASSERT_TRUE(single.is_success());
  EXPECT_EQ(single.value, Value("/"));
  auto multiple = CallFile("any", Args(true));
  ASSERT_TRUE(multiple.is_success());
  EXPECT_EQ(multiple.value, Value(Strings({"/"})));
}

// The two modes report a cancelled chooser differently: a single selection logs a line and replies
// with an empty string, a multiple one logs nothing and replies with an empty list.
TEST_F(FilePickerTest, CancelledChooser) {
  fakes_.Install("osascript");
  fakes_.SetExitCode(1);
  {
    StdoutCapture out;
    auto reply = CallFile("image", Args(false));
    // The fake also writes to standard error; the empty backquotes show that only standard output
    // is logged.
    EXPECT_EQ(out.Take(), "rumo/plugins/file_picker: file dialog exited with code 1 and output ``\n");
    ASSERT_TRUE(reply.is_success()) << reply.message;
    EXPECT_EQ(reply.value, Value(""));
  }
  {
    StdoutCapture out;
    auto reply = CallFile("image", Args(true));
    EXPECT_EQ(out.Take(), "");
    ASSERT_TRUE(reply.is_success()) << reply.message;
    EXPECT_EQ(reply.value, Value(ValueList{}));
  }
  // The fake kills itself before it reaches its exit line, so the exit code 1 set above no longer
  // counts and -1 is reported.
  fakes_.KillBySignal();
  {
    StdoutCapture out;
    auto reply = CallFile("custom", Args(false, Strings({"txt"})));
    EXPECT_EQ(out.Take(), "rumo/plugins/file_picker: file dialog exited with code -1 and output ``\n");
    ASSERT_TRUE(reply.is_success()) << reply.message;
    EXPECT_EQ(reply.value, Value(""));
  }
}

TEST_F(FilePickerTest, RefusedWithoutOpeningTheChooser) {
  fakes_.Install("osascript");
  // The rows also fix the order of the checks: "document" with the text "true" fails on the bool,
  // before the kind is looked up. The number 1 is no bool either. Extensions are checked for
  // "custom" only, and letters outside ASCII are refused like quotes and spaces.
  const struct {
    const char* method;
    ValueMap args;
    const char* error;
  } cases[] = {
      {"document", Args(false), "failed to get filter: unknown method"},
      {"document", Args(true), "failed to get filter: unknown method"},
      {"Any", Args(true), "failed to get filter: unknown method"},
      {"any", ValueMap{}, "invalid format for argument, not a bool"},
      {"any", ValueMap{{"allowMultipleSelection", Value()}}, "invalid format for argument, not a bool"},
      {"any", ValueMap{{"allowMultipleSelection", 1}}, "invalid format for argument, not a bool"},
      {"document", ValueMap{{"allowMultipleSelection", "true"}}, "invalid format for argument, not a bool"},
      // Extensions that could change the script are refused.
      {"custom", Args(false, Strings({"pdf", "doc\"} with prompt \"x"})), "failed to open dialog picker: invalid extension"},
      {"custom", Args(true, Strings({"pdf\""})), "failed to open dialog picker: invalid extension"},
      {"custom", Args(false, Strings({"a b"})), "failed to open dialog picker: invalid extension"},
      {"custom", Args(false, Strings({"x}"})), "failed to open dialog picker: invalid extension"},
      {"custom", Args(false, Strings({"*.pdf"})), "failed to open dialog picker: invalid extension"},
      {"custom", Args(true, Strings({"p\\df"})), "failed to open dialog picker: invalid extension"},
      {"custom", Args(true, Strings({"caf\xc3\xa9"})), "failed to open dialog picker: invalid extension"},
      {"custom", Args(true, Strings({"pdf\n"})), "failed to open dialog picker: invalid extension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + DebugString(Value(c.args)));
    auto reply = CallFile(c.method, c.args);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(reply.code, "error");
    EXPECT_EQ(reply.message, c.error);
    EXPECT_TRUE(reply.details.is_null());
  }
  // Looked at once after all cases, since one run from any of them would show here.
  EXPECT_TRUE(fakes_.Runs().empty());
}

TEST_F(FilePickerTest, HarmlessExtensionsAreAccepted) {
  fakes_.Install("osascript");
  fakes_.SetOutput("HD:a.c++");
  // In single mode the extensions stand in the script without quotes and in the letter case given,
  // so each character let through must be harmless there.
  auto reply = CallFile("custom", Args(false, Strings({"c++", "tar-gz", "a_b", "MP3", "7z"})));
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(OnlyRun(), Osascript(R"(choose file of type {c++, tar-gz, a_b, MP3, 7z} with prompt "Select a file")"));
}

TEST_F(FilePickerTest, ArgumentsOfAnotherKindFailTheTask) {
  fakes_.Install("osascript");
  // Each value has the wrong kind somewhere: the arguments themselves, the list, or one item in
  // it. Reading it fails the call, which must still be answered with an error.
  const Value cases[] = {
      Value(),
      Value(Strings({"any"})),
      Value(ValueMap{{"allowedExtensions", "pdf"}, {"allowMultipleSelection", false}}),
      Value(ValueMap{{"allowedExtensions", ValueList{Value("pdf"), Value(1)}}, {"allowMultipleSelection", false}}),
      // The extensions are read before the selection mode is checked.
      Value(ValueMap{{"allowedExtensions", 3}}),
  };
  for (const Value& args : cases) {
    SCOPED_TRACE(DebugString(args));
    auto reply = CallFile("custom", args);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(reply.code, "error");
    // The wording is left open; it only must not be the bool message. That matters for the last
    // case, which lacks the selection mode as well but has to fail on its extensions first.
    EXPECT_NE(reply.message, "invalid format for argument, not a bool");
  }
  EXPECT_TRUE(fakes_.Runs().empty());
}

// Nothing is installed, so the search path holds no chooser. The lookup's error gets the plugin's
// prefix alone, in both modes, because FileDialog returns it as it is.
TEST_F(FilePickerTest, NoChooserOnThePath) {
  for (bool multiple : {false, true}) {
    auto reply = CallFile("any", Args(multiple));
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(reply.message, std::string("failed to open dialog picker: ") + kNotFound);
  }
}

TEST_F(FilePickerTest, ChooserThatCannotStart) {
  {
    std::ofstream out(fakes_.dir() / "bin" / "osascript", std::ios::binary);
    // Six bytes that begin like an ELF program but are no complete one: the lookup finds the file,
    // and starting it fails. The literal is split after \x7f because the "E" would otherwise be
    // read as another hex digit.
    out << std::string("\x7f" "ELF\x01\x02", 6);
  }
  // Without the execute permission the file would not count as a command, and the test would end
  // in the lookup's error instead.
  std::filesystem::permissions(fakes_.dir() / "bin" / "osascript", std::filesystem::perms::owner_all);
  const std::string start = "fork/exec " + (fakes_.dir() / "bin" / "osascript").string() + ": ";
  auto single = CallFile("any", Args(false));
  ASSERT_TRUE(single.is_error());
  // rfind with position 0 tests for a prefix. The system's own reason follows it and is left open.
  EXPECT_EQ(single.message.rfind("failed to open dialog picker: failed to open file dialog: " + start, 0), 0u)
      << single.message;
  auto multiple = CallFile("any", Args(true));
  ASSERT_TRUE(multiple.is_error());
  // ChooseFiles passes the start error on unwrapped, so "failed to open file dialog" is absent
  // here.
  EXPECT_EQ(multiple.message.rfind("failed to open dialog picker: " + start, 0), 0u) << multiple.message;
}

TEST_F(FilePickerTest, ZenityWhenThereIsNoOsascript) {
  fakes_.Install("zenity");
  // zenity is told to separate paths by line breaks, so the comma and space in "a, b.pdf" stay
  // part of the name.
  fakes_.SetOutput("/home/me/a, b.pdf\n/home/me/c.PDF\n");
  auto multiple = CallFile("custom", Args(true, Strings({"pdf", "doc"})));
  ASSERT_TRUE(multiple.is_success()) << multiple.message;
  EXPECT_EQ(multiple.value, Value(Strings({"/home/me/a, b.pdf", "/home/me/c.PDF"})));
  // The type text "pdf, doc" becomes one filter: the extensions are its label, and each letter of
  // a pattern matches both cases.
  EXPECT_EQ(OnlyRun(), (std::vector<std::string>{"zenity", "--file-selection", "--multiple", "--separator=\n",
                                                 "--file-filter=pdf doc | *.[pP][dD][fF] *.[dD][oO][cC]",
                                                 "--title=Select one or more files"}));

  fakes_.SetOutput("/home/me/song.ogg\n");
  auto single = CallFile("any", Args(false));
  ASSERT_TRUE(single.is_success()) << single.message;
  EXPECT_EQ(single.value, Value("/home/me/song.ogg"));
  // "any" admits every file, so no filter argument is passed.
  EXPECT_EQ(fakes_.Runs().back(),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Select a file"}));

  // Clears the output of the previous step, which the fake would print again and the log line
  // would then quote.
  fakes_.SetOutput("");
  fakes_.SetExitCode(1);
  {
    StdoutCapture out;
    auto cancelled = CallFile("audio", Args(false));
    EXPECT_EQ(out.Take(), "rumo/plugins/file_picker: file dialog exited with code 1 and output ``\n");
    ASSERT_TRUE(cancelled.is_success());
    EXPECT_EQ(cancelled.value, Value(""));
  }
  // ChooseFile hands over the identifier "public.audio", which zenity cannot use, so the arguments
  // list the extensions of that kind. Digits have no letter case: "mp3" becomes "*.[mM][pP]3".
  EXPECT_EQ(fakes_.Runs().back(),
            (std::vector<std::string>{"zenity", "--file-selection",
                                      "--file-filter=mp3 wav midi ogg aac | *.[mM][pP]3 *.[wW][aA][vV] "
                                      "*.[mM][iI][dD][iI] *.[oO][gG][gG] *.[aA][aA][cC]",
                                      "--title=Select a file"}));
  {
    StdoutCapture out;
    auto cancelled = CallFile("video", Args(true));
    EXPECT_EQ(out.Take(), "");
    ASSERT_TRUE(cancelled.is_success());
    EXPECT_EQ(cancelled.value, Value(ValueList{}));
  }
}

TEST_F(FilePickerTest, OpenChooserDelaysNoOtherCall) {
  fakes_.Install("osascript");
  fakes_.SetOutput("HD:chosen");
  // Matches the image chooser's prompt but not "Select a file", so the second chooser below runs
  // through.
  fakes_.Hold("Select an image");
  auto held = harness_.CallAsync(kImageChannel, "pickImage", ValueMap{{"source", 1}});
  // The held chooser must be open before the next call, or that call would not show that it gets
  // past a waiting one.
  ASSERT_TRUE(fakes_.WaitForRuns(1));

  // Another channel answers at once, also with a chooser of its own.
  auto other = CallFile("any", Args(false));
  ASSERT_TRUE(other.is_success()) << other.message;
  EXPECT_EQ(other.value, Value("/chosen"));
  auto refused = CallFile("document", Args(false));
  EXPECT_TRUE(refused.is_error());
  // The held run and the one for "any"; the refused call started none.
  EXPECT_EQ(fakes_.Runs().size(), 2u);
  // A wait of zero only asks for the state: the held call must still be unanswered after the
  // others were.
  EXPECT_EQ(held.wait_for(milliseconds(0)), std::future_status::timeout);

  // Has to come before get(), which blocks until the held chooser ends.
  fakes_.Release();
  auto reply = held.get();
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(reply.value, Value("/chosen"));
}

TEST_F(FilePickerTest, ChoosersOpenTogetherEndIndependently) {
  fakes_.Install("osascript");
  fakes_.SetOutput("HD:chosen");
  // Short enough to occur in the prompts of both calls, so both choosers wait.
  fakes_.Hold("Select a");
  auto first = harness_.CallAsync(kImageChannel, "pickImage", ValueMap{{"source", 1}});
  // Runs are ordered by their start time. Waiting for the first before the second is called makes
  // index 0 the image chooser and index 1 the video chooser.
  ASSERT_TRUE(fakes_.WaitForRuns(1));
  auto second = harness_.CallAsync(kImageChannel, "pickVideo", ValueMap{{"source", 1}});
  ASSERT_TRUE(fakes_.WaitForRuns(2));

  // The chooser opened first closes first and is answered while the other
  // is still open.
  fakes_.ReleaseRun(0);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(first.get().value, Value("/chosen"));
  // The short wait gives a wrongly released second chooser time to answer; a timeout shows that it
  // is still open.
  EXPECT_EQ(second.wait_for(milliseconds(100)), std::future_status::timeout);

  // Releases the second run by its own index, so its answer too depends on its own chooser alone.
  fakes_.ReleaseRun(1);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(second.get().value, Value("/chosen"));
}

}  // namespace
}  // namespace rumo::pickers::test_kit
