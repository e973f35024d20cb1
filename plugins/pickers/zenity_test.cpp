/*
 * Checks the string handling around zenity without starting it: type lists to extensions,
 * extensions to a filter, a request to arguments, and output to paths. Expected values are
 * compared whole, so order counts as well as content.
 */
#include "plugins/pickers/zenity.h"

#include <gtest/gtest.h>

namespace rumo::pickers {
namespace {

using Extensions = std::optional<std::vector<std::string>>;

// The first row covers lower-casing and duplicates together: "PNG" and "public.png" both give png,
// and jpeg precedes jpg because "JPEG" is named first. Blank elements are skipped, and a list with
// only an unknown identifier gives nullopt.
TEST(ZenityTest, TypeListsBecomeExtensions) {
  const struct {
    const char* type_list;
    Extensions extensions;
  } cases[] = {
      {R"("PNG", "public.png", "JPEG", "jpg", "public.jpeg")", {{"png", "jpeg", "jpg"}}},
      {R"("MOV","mov","MP4","mp4","AVI","avi","MKV","mkv")", {{"mov", "mp4", "avi", "mkv"}}},
      {R"("public.item")", std::nullopt},
      {"*", std::nullopt},
      {"", std::nullopt},
      {R"("public.audio")", {{"mp3", "wav", "midi", "ogg", "aac"}}},
      {"mp3, wav, midi, ogg, aac", {{"mp3", "wav", "midi", "ogg", "aac"}}},
      {R"("public.image")", {{"jpg", "jpeg", "bmp", "gif", "png"}}},
      {R"("public.movie")", {{"webm", "mpeg", "mkv", "mp4", "avi", "mov", "flv"}}},
      {R"("public.audiovisual-content")",
       {{"webm", "mpeg", "mkv", "mp4", "avi", "mov", "flv", "jpg", "jpeg", "bmp", "gif", "png"}}},
      {"pdf, doc", {{"pdf", "doc"}}},
      {"pdf, , c++", {{"pdf", "c++"}}},
      {R"("public.unknown-kind")", std::nullopt},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the printed type list tells which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(ExtensionsOfTypeList(c.type_list), c.extensions) << c.type_list;
}

TEST(ZenityTest, FileFilterMatchesAnyLetterCase) {
  EXPECT_EQ(ZenityFileFilter({"png", "mp4", "c++"}), "--file-filter=png mp4 c++ | *.[pP][nN][gG] *.[mM][pP]4 *.[cC]++");
}

// A list that admits everything must leave out the filter argument altogether.
TEST(ZenityTest, Arguments) {
  EXPECT_EQ(ZenityArguments(R"("public.item")", "Select a file", false),
            (std::vector<std::string>{"--file-selection", "--title=Select a file"}));
  EXPECT_EQ(ZenityArguments("pdf", "Select one or more files", true),
            (std::vector<std::string>{"--file-selection", "--multiple", "--separator=\n",
                                      "--file-filter=pdf | *.[pP][dD][fF]", "--title=Select one or more files"}));
}

// Spaces and commas stay within a path, and the closing newline adds no empty one.
TEST(ZenityTest, OutputLinesArePaths) {
  EXPECT_EQ(PathsFromZenity("/home/u/a b.png\n"), (std::vector<std::string>{"/home/u/a b.png"}));
  EXPECT_EQ(PathsFromZenity("/a, b\n/c\n"), (std::vector<std::string>{"/a, b", "/c"}));
  EXPECT_EQ(PathsFromZenity(""), (std::vector<std::string>{}));
}

}  // namespace
}  // namespace rumo::pickers
