/*
 * Drives the image picker through its channel, with fake osascript and zenity programs, and checks
 * both the reply and the command line the fake received. A test installs a fake and sets its
 * output or exit code before the call, then reads the recorded runs afterwards. Calls refused on
 * their arguments must also leave the list of runs empty, which shows that no chooser was started.
 */
#include <gtest/gtest.h>

#include "plugins/pickers/picker_channels.h"

namespace rumo::pickers::test_kit {
namespace {

// Compared as a whole with the script osascript received, so the type list's spacing and quotes
// must match the plugin's text exactly.
constexpr char kImageScript[] =
    R"(choose file of type {"PNG", "public.png", "JPEG", "jpg", "public.jpeg"} with prompt "Select an image")";
constexpr char kVideoScript[] =
    R"(choose file of type {"MOV","mov","MP4","mp4","AVI","avi","MKV","mkv"} with prompt "Select a video")";
constexpr char kNotFound[] = "exec: \"osascript\": executable file not found in $PATH";

using ImagePickerTest = PickerChannelTest;

ValueMap Gallery() { return ValueMap{{"source", 1}}; }

TEST_F(ImagePickerTest, PickImageRunsTheChooserAndRepliesThePath) {
  fakes_.Install("osascript");
  // The reply drops "alias ", the volume name and the final newline, and turns the colons into
  // slashes.
  fakes_.SetOutput("alias Macintosh HD:Users:me:Pictures:cat.png\n");
  auto reply = CallImage("pickImage", ValueMap{{"source", 1}, {"maxWidth", Value()}, {"maxHeight", Value()}});
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(reply.value, Value("/Users/me/Pictures/cat.png"));
  EXPECT_EQ(OnlyRun(), Osascript(kImageScript));
}

TEST_F(ImagePickerTest, PickVideoRunsTheChooserAndRepliesThePath) {
  fakes_.Install("osascript");
  fakes_.SetOutput("alias Data:Movies:clip.mov");
  auto reply = CallImage("pickVideo", Gallery());
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(reply.value, Value("/Movies/clip.mov"));
  EXPECT_EQ(OnlyRun(), Osascript(kVideoScript));
}

// A nonzero exit counts as a cancel whatever the code or partial output: even code 2 with "half"
// replies null, and the failure shows in the line on standard output instead.
TEST_F(ImagePickerTest, CancelledChooserRepliesNullAndWritesOneLine) {
  fakes_.Install("osascript");
  const struct {
    const char* method;
    int exit_code;  // -1: killed by a signal
    const char* output;
    const char* line;
  } cases[] = {
      {"pickImage", 1, "", "rumo/plugins/image_picker: file dialog exited with code 1 and output ``\n"},
      {"pickVideo", 1, "", "rumo/plugins/image_picker: file dialog exited with code 1 and output ``\n"},
      {"pickImage", 2, "half", "rumo/plugins/image_picker: file dialog exited with code 2 and output `half`\n"},
      {"pickImage", -1, "", "rumo/plugins/image_picker: file dialog exited with code -1 and output ``\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.exit_code));
    fakes_.SetOutput(c.output);
    if (c.exit_code < 0) {
      fakes_.KillBySignal();
    } else {
      fakes_.SetExitCode(c.exit_code);
    }
    StdoutCapture out;
    auto reply = CallImage(c.method, Gallery());
    EXPECT_EQ(out.Take(), c.line);
    ASSERT_TRUE(reply.is_success()) << reply.message;
    EXPECT_TRUE(reply.value.is_null());
  }
}

// Rows that combine a source with a size pin which check comes first. An explicit null maxWidth
// passes, so in the row with maxHeight 80.5 it is the height that causes the refusal.
TEST_F(ImagePickerTest, RefusedWithoutOpeningTheChooser) {
  fakes_.Install("osascript");
  const struct {
    const char* method;
    ValueMap args;
    const char* error;  // nullptr: the reply is null
  } cases[] = {
      {"pickImage", {{"source", 0}}, "source camera is not yet supported by image_picker desktop plugin"},
      {"pickVideo", {{"source", 0}}, "source camera is not yet supported by image_picker desktop plugin"},
      {"pickImage", {{"source", 2}}, nullptr},
      {"pickVideo", {{"source", 2}}, nullptr},
      {"pickImage", {{"source", -1}, {"maxWidth", 100}}, nullptr},
      {"pickImage", {{"source", 1}, {"maxWidth", 100}}, "maxWidth and maxHeight are not yet supported by image_picker desktop plugin"},
      {"pickImage", {{"source", 1}, {"maxWidth", Value()}, {"maxHeight", 80.5}}, "maxWidth and maxHeight are not yet supported by image_picker desktop plugin"},
      {"pickImage", {{"source", 0}, {"maxWidth", 100}}, "source camera is not yet supported by image_picker desktop plugin"},
      {"retrieve", {}, "retrieve is not supported by desktop image_picker plugin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + DebugString(Value(c.args)));
    auto reply = CallImage(c.method, c.args);
    if (c.error) {
      ASSERT_TRUE(reply.is_error());
      EXPECT_EQ(reply.code, "error");
      EXPECT_EQ(reply.message, c.error);
      EXPECT_TRUE(reply.details.is_null());
    } else {
      ASSERT_TRUE(reply.is_success()) << reply.message;
      EXPECT_TRUE(reply.value.is_null());
    }
  }
  // Null arguments meet the same refusal, because the retrieve handler does not look at them.
  EXPECT_TRUE(CallImage("retrieve", Value()).is_error());
  EXPECT_TRUE(fakes_.Runs().empty());
}

// The int64_t and 1.0 rows show that no numeric conversion takes place, even for a value that
// would fit 32 bits.
TEST_F(ImagePickerTest, ArgumentsOfAnotherKindFailTheTask) {
  fakes_.Install("osascript");
  const Value cases[] = {
      Value(),
      Value("source"),
      Value(ValueMap{}),
      Value(ValueMap{{"source", Value()}}),
      Value(ValueMap{{"source", "1"}}),
      Value(ValueMap{{"source", int64_t{1}}}),
      Value(ValueMap{{"source", 1.0}}),
  };
  for (const char* method : {"pickImage", "pickVideo"}) {
    for (const Value& args : cases) {
      SCOPED_TRACE(std::string(method) + " " + DebugString(args));
      auto reply = CallImage(method, args);
      ASSERT_TRUE(reply.is_error());
      EXPECT_EQ(reply.code, "error");
    }
  }
  EXPECT_TRUE(fakes_.Runs().empty());
}

// No fake is installed, so the lookup fails. The chooser's message names osascript, and Choose
// puts its own prefix for image or video in front.
TEST_F(ImagePickerTest, NoChooserOnThePath) {
  auto image = CallImage("pickImage", Gallery());
  ASSERT_TRUE(image.is_error());
  EXPECT_EQ(image.message, std::string("failed to pick an image: ") + kNotFound);
  auto video = CallImage("pickVideo", Gallery());
  ASSERT_TRUE(video.is_error());
  EXPECT_EQ(video.message, std::string("failed to pick a video: ") + kNotFound);
}

TEST_F(ImagePickerTest, ChooserThatCannotStart) {
  // Executable, but neither a program nor a script.
  {
    std::ofstream out(fakes_.dir() / "bin" / "osascript", std::ios::binary);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "E"
    // of "ELF" would join \x7f. The six bytes are the start of an ELF header with no program
    // behind it.
    out << std::string("\x7f" "ELF\x01\x02", 6);
  }
  // The execute bit lets the path lookup accept the file, so the failure comes from starting it
  // and not from searching for it.
  std::filesystem::permissions(fakes_.dir() / "bin" / "osascript", std::filesystem::perms::owner_all);
  auto reply = CallImage("pickImage", Gallery());
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.message.rfind("failed to pick an image: failed to open file dialog: fork/exec " +
                                    (fakes_.dir() / "bin" / "osascript").string() + ": ",
                                0),
            0u)
      << reply.message;
}

TEST_F(ImagePickerTest, ZenityWhenThereIsNoOsascript) {
  fakes_.Install("zenity");
  // The comma and the space belong to the file name: just the final newline may go, and the output
  // must not be split.
  fakes_.SetOutput("/home/me/Pictures/a, b.png\n");
  auto image = CallImage("pickImage", Gallery());
  ASSERT_TRUE(image.is_success()) << image.message;
  EXPECT_EQ(image.value, Value("/home/me/Pictures/a, b.png"));
  // The five entries of the image list shrink to three extensions, since "public.png" and
  // "public.jpeg" add nothing new and "JPEG" is lowercased. Each letter is then spelled in both
  // cases for the glob.
  EXPECT_EQ(OnlyRun(), (std::vector<std::string>{
                           "zenity", "--file-selection",
                           "--file-filter=png jpeg jpg | *.[pP][nN][gG] *.[jJ][pP][eE][gG] *.[jJ][pP][gG]",
                           "--title=Select an image"}));

  fakes_.SetOutput("");
  fakes_.SetExitCode(1);
  StdoutCapture out;
  auto video = CallImage("pickVideo", Gallery());
  EXPECT_EQ(out.Take(), "rumo/plugins/image_picker: file dialog exited with code 1 and output ``\n");
  ASSERT_TRUE(video.is_success()) << video.message;
  EXPECT_TRUE(video.value.is_null());
  auto runs = fakes_.Runs();
  // The fake's record still holds the image run, so the video run is the second entry and OnlyRun
  // would not fit here.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], (std::vector<std::string>{
                         "zenity", "--file-selection",
                         "--file-filter=mov mp4 avi mkv | *.[mM][oO][vV] *.[mM][pP]4 *.[aA][vV][iI] *.[mM][kK][vV]",
                         "--title=Select a video"}));
}

// zenity is installed first, so being installed earlier does not win; OnlyRun shows that zenity
// was not started as well.
TEST_F(ImagePickerTest, OsascriptIsPreferredOverZenity) {
  fakes_.Install("zenity");
  fakes_.Install("osascript");
  fakes_.SetOutput("HD:x.png");
  auto reply = CallImage("pickImage", Gallery());
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(reply.value, Value("/x.png"));
  EXPECT_EQ(OnlyRun(), Osascript(kImageScript));
}

}  // namespace
}  // namespace rumo::pickers::test_kit
