/*
 * Checks how a ChooserRequest turns into osascript's script and zenity's arguments, without
 * starting a process. Each test builds its requests in place and compares the whole text or list,
 * so the order of clauses and arguments counts as much as their content. The check of extensions
 * is tested apart from the two builders, which take a request's extensions as they find them.
 */
#include "plugins/pickers/chooser_request.h"

#include <gtest/gtest.h>

namespace rumo::pickers {
namespace {

TEST(ChooserRequestTest, ExtensionsAreCheckedBeforeAnyChooserSeesThem) {
  const struct {
    const char* given;
    const char* checked;  // nullptr: refused
  } cases[] = {
      {"png", "png"}, {".png", "png"}, {"tar.gz", "tar.gz"}, {"c++", "c++"}, {"", nullptr}, {".", nullptr},
      {"a.", nullptr}, {"..", nullptr}, {"p\"ng", nullptr}, {"a b", nullptr}, {"x}", nullptr}, {"../x", nullptr},
      {"*", nullptr}, {"\\", nullptr},
  };
  // One leading dot is dropped and inner dots stay, but no part between dots may be empty:
  // "tar.gz" passes, while "a." and ".." are refused.
  for (const auto& c : cases) {
    auto checked = CheckedExtension(c.given);
    if (c.checked == nullptr) {
      EXPECT_FALSE(checked.ok()) << c.given;
    } else {
      ASSERT_TRUE(checked.ok()) << c.given;
      EXPECT_EQ(*checked, c.checked);
    }
  }
}

TEST(ChooserRequestTest, ScriptQuotesEveryTextItCarries) {
  ChooserRequest save;
  save.action = ChooserRequest::Action::kSave;
  save.title = R"(Say "hi" \ bye)";
  save.file_name = R"(a"b.txt)";
  // This directory tries to close its literal and append a shell command. Its quotes come out as
  // \", so the script still holds one literal.
  save.initial_directory = R"(/tmp/x" & (do shell script "id") & ")";
  EXPECT_EQ(ChooserScript(save),
            R"(choose file name default name "a\"b.txt" default location POSIX file )"
            R"("/tmp/x\" & (do shell script \"id\") & \"" with prompt "Say \"hi\" \\ bye")");

  ChooserRequest open;
  open.multiple = true;
  // osascript gets one type list for the whole chooser: the extensions of both filters are joined
  // in order, and the label "Images" is dropped.
  open.filters = {{"Images", {"png", "jpg"}}, {"", {"gif"}}};
  open.title = "Pick";
  EXPECT_EQ(ChooserScript(open),
            R"(choose file of type {"png", "jpg", "gif"} with multiple selections allowed with prompt "Pick")");

  // Type identifiers go as they are; a filter of every file drops the clause.
  open.filters = {{"", {"md"}, {}, {"com.adobe.pdf"}}, {"Makefiles", {}, {"makefile"}}};
  // "makefile" has no counterpart in osascript's type list, so that filter adds nothing and the
  // other one still limits the choice.
  EXPECT_EQ(ChooserScript(open),
            R"(choose file of type {"md", "com.adobe.pdf"} with multiple selections allowed with prompt "Pick")");
  // A single "*" admits every file, so the whole clause goes, although "md" is still listed by
  // another filter.
  open.filters.push_back({"All", {}, {"*"}});
  EXPECT_EQ(ChooserScript(open), R"(choose file with multiple selections allowed with prompt "Pick")");

  ChooserRequest folder;
  folder.action = ChooserRequest::Action::kDirectory;
  // Set only to show that a directory chooser ignores filters.
  folder.filters = {{"", {"png"}}};
  folder.title = "Folder";
  EXPECT_EQ(ChooserScript(folder), R"(choose folder with prompt "Folder")");
}

TEST(ChooserRequestTest, ZenityArgumentsPerAction) {
  ChooserRequest open;
  open.multiple = true;
  // zenity separates label and patterns by "|", so the one in the label becomes "/". The empty
  // filter yields no argument.
  open.filters = {{"Pictures | all", {"png"}}, {"", {}}};
  open.initial_directory = "/home/me";
  open.title = "Open";
  EXPECT_EQ(ZenityRequestArguments(open),
            (std::vector<std::string>{"--file-selection", "--multiple", "--separator=\n", "--filename=/home/me/",
                                      "--file-filter=Pictures / all | *.[pP][nN][gG]", "--title=Open"}));
  // Patterns follow the extensions as they are; identifiers are no pattern.
  open.filters = {{"Text", {"txt"}, {"*,[vV]", "[mM]akefile"}}, {"", {}, {"*"}}, {"PDF", {}, {}, {"com.adobe.pdf"}}};
  // A filter without a label shows its patterns instead, hence "* | *". The one with identifiers
  // alone yields no argument.
  EXPECT_EQ(ZenityRequestArguments(open),
            (std::vector<std::string>{"--file-selection", "--multiple", "--separator=\n", "--filename=/home/me/",
                                      "--file-filter=Text | *.[tT][xX][tT] *,[vV] [mM]akefile",
                                      "--file-filter=* | *", "--title=Open"}));
  ChooserRequest save;
  save.action = ChooserRequest::Action::kSave;
  save.multiple = true;  // means nothing for a save
  save.file_name = "n.txt";
  save.title = "Save";
  // With no starting directory, the proposed name stands alone in --filename.
  EXPECT_EQ(ZenityRequestArguments(save), (std::vector<std::string>{"--file-selection", "--save",
                                                                     "--confirm-overwrite", "--filename=n.txt",
                                                                     "--title=Save"}));
}

}  // namespace
}  // namespace rumo::pickers
