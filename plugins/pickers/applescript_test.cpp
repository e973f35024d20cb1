/*
 * Checks the exact text of the chooser scripts and the conversion of chooser output, with literal
 * strings and no osascript run. The scripts are compared character by character, so spacing
 * counts.
 */
#include "plugins/pickers/applescript.h"

#include <gtest/gtest.h>

namespace rumo::pickers {
namespace {

TEST(AppleScriptTest, SingleSelectionScript) {
  // The type list goes between the braces unchanged, so it arrives here with its quotes and commas
  // already in place.
  EXPECT_EQ(SingleSelectionScript(R"("PNG", "public.png", "JPEG", "jpg", "public.jpeg")", "Select an image"),
            R"(choose file of type {"PNG", "public.png", "JPEG", "jpg", "public.jpeg"} with prompt "Select an image")");
  EXPECT_EQ(SingleSelectionScript("", "Select a file"), R"(choose file of type {} with prompt "Select a file")");
}

TEST(AppleScriptTest, MultipleSelectionScriptHasTwoSpacesAfterChooseFile) {
  // Unlike the type list above, the filter is wrapped in one pair of quotes as a whole, so "pdf,
  // doc" stays a single element.
  EXPECT_EQ(MultipleSelectionScript("pdf, doc", "Select one or more files"),
            R"(choose file  of type {"pdf, doc"} with multiple selections allowed with prompt "Select one or more files")");
  EXPECT_EQ(MultipleSelectionScript("", "Select one or more files"),
            R"(choose file  with multiple selections allowed with prompt "Select one or more files")");
}

TEST(AppleScriptTest, ChooserOutputBecomesPosixPath) {
  // The cleaning works on the joined path: "HD:Users:.:me:..:you:f" loses "HD", drops ".", and
  // ".." takes back "me", leaving "/Users/you/f". Empty parts vanish, and a "/" inside a part acts
  // as a separator.
  const struct {
    const char* output;
    const char* path;
  } cases[] = {
      {"alias Macintosh HD:Users:me:Pictures:a.png\n", "/Users/me/Pictures/a.png"},
      {"  \talias Macintosh HD:Users:me:a b.png \n\n", "/Users/me/a b.png"},
      {"no colon at all", "/"},
      {"", "/"},
      {"HD:", "/"},
      {"HD:Users::me:", "/Users/me"},
      {"HD:Users:.:me:..:you:f", "/Users/you/f"},
      {"HD:Users:me/x:f", "/Users/me/x/f"},
  };
  for (const auto& c : cases) EXPECT_EQ(PosixPathFromChooser(c.output), c.path) << "output: " << c.output;
}

TEST(AppleScriptTest, MultipleOutputSplitsAtCommaSpace) {
  EXPECT_EQ(PosixPathsFromChooser("alias HD:Users:me:a.png, alias HD:Users:me:b.png\n"),
            (std::vector<std::string>{"/Users/me/a.png", "/Users/me/b.png"}));
  // A name that contains ", " comes out as two entries.
  EXPECT_EQ(PosixPathsFromChooser("alias HD:Users:me:one, two.txt\n"),
            (std::vector<std::string>{"/Users/me/one", "/"}));
  // Only the whole output is trimmed; each piece is converted as it is.
  EXPECT_EQ(PosixPathsFromChooser(" HD:a:b,  HD:c \n"), (std::vector<std::string>{"/a/b", "/c"}));
  EXPECT_EQ(PosixPathsFromChooser("HD:a"), (std::vector<std::string>{"/a"}));
}

}  // namespace
}  // namespace rumo::pickers
