/*
 * Checks how the type lists of the two Pigeon APIs become FileFilter values, calling
 * LinuxTypeGroupFilters and MacAllowedTypesFilters directly, with no channel and no chooser. The
 * fixture writes a small glob table into a temporary directory and points the XDG variables at it;
 * this has to come before the call, which loads the database while it runs. Results are compared
 * as lists, so the order of filters, extensions and patterns counts too.
 */
#include "plugins/pickers/file_selector_apis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo::pickers {

// For the messages of failed comparisons.
void PrintTo(const FileFilter& f, std::ostream* os) {
  *os << "{" << f.label << ": " << ::testing::PrintToString(f.extensions) << " "
      << ::testing::PrintToString(f.patterns) << " " << ::testing::PrintToString(f.type_identifiers) << "}";
}

namespace {

namespace fs = std::filesystem;

// A private MIME database: one globs2 in XDG_DATA_HOME, no system one.
class TypeFiltersTest : public ::testing::Test {
 protected:
  // The globs are picked to take different routes: "*.txt" can become an extension, "*,v" and
  // "makefile" have to stay patterns, and the "cs" flag on "*.C" keeps its letter case.
  void SetUp() override {
    fs::create_directories(dir_ / "data/mime");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test can read the file.
    std::ofstream(dir_ / "data/mime/globs2") << "50:text/plain:*.txt\n"
                                                "50:text/plain:*,v\n"
                                                "50:text/x-makefile:makefile\n"
                                                "50:text/x-c++src:*.C:cs\n"
                                                "50:image/png:*.png\n"
                                                "50:image/gif:*.gif\n";
    environment_.Set("XDG_DATA_HOME", dir_ / "data");
    // Points at a directory nothing here creates instead of being cleared, because an unset or
    // empty XDG_DATA_DIRS means the system's default directories, whose database would change the
    // results.
    environment_.Set("XDG_DATA_DIRS", dir_ / "none");
  }

  static Value Strings(std::initializer_list<const char*> items) {
    ValueList list;
    for (const char* item : items) list.emplace_back(item);
    return Value(std::move(list));
  }
  static Value Group(const char* label, Value patterns, Value mime_types) {
    return Value(ValueList{Value(label), std::move(patterns), std::move(mime_types)});
  }

  test_kit::TempDir dir_;
  test_kit::ScopedEnvironment environment_;
};


TEST_F(TypeFiltersTest, EachGroupKeepsWhatItCanExpress) {
  struct Case {
    const char* what;
    Value groups;
    std::vector<FileFilter> expected;
  };
  // Extensions and patterns land in separate lists. For text/plain, "*.txt" gives the extension
  // "txt", while "*,v" lacks the "*." start and becomes "*,[vV]"; "*.C" is case-sensitive and
  // stays as written. In the mixed row "md" precedes "txt" because a group's own patterns are
  // added before those of its MIME types.
  const Case cases[] = {
      {"patterns", Value(ValueList{Group("Images", Strings({"*.png", "*.jpg"}), Strings({}))}),
       {{"Images", {"png", "jpg"}}}},
      {"MIME types through the database",
       Value(ValueList{Group("Text", Strings({}), Strings({"text/plain", "text/x-makefile", "text/x-c++src"}))}),
       {{"Text", {"txt"}, {"*,[vV]", "[mM][aA][kK][eE][fF][iI][lL][eE]", "*.C"}}}},
      {"a family of types", Value(ValueList{Group("Pictures", Strings({}), Strings({"image/*"}))}),
       {{"Pictures", {"png", "gif"}}}},
      {"both, and a second group",
       Value(ValueList{Group("Text", Strings({"*.md"}), Strings({"text/plain"})),
                       Group("Images", Strings({"*.png", "*.jpg"}), Strings({}))}),
       {{"Text", {"md", "txt"}, {"*,[vV]"}}, {"Images", {"png", "jpg"}}}},
      {"a type the database lacks leaves its group's patterns",
       Value(ValueList{Group("Docs", Strings({"*.doc"}), Strings({"application/x-unknown"}))}),
       {{"Docs", {"doc"}}}},
      {"a group with nothing expressible is left out",
       Value(ValueList{Group("Unknown", Strings({}), Strings({"application/x-unknown"})),
                       Group("Images", Strings({"*.png"}), Strings({}))}),
       {{"Images", {"png"}}}},
      {"any file is a filter of its own",
       Value(ValueList{Group("Text", Strings({"*.txt"}), Strings({})), Group("All", Strings({"*"}), Strings({}))}),
       {{"Text", {"txt"}}, {"All", {}, {"*"}}}},
      {"nothing expressible anywhere", Value(ValueList{Group("Unknown", Strings({}), Strings({"x/y"}))}), {}},
      {"neither patterns nor types", Value(ValueList{Group("Empty", Strings({}), Strings({}))}), {}},
      {"no groups", Value(), {}},
  };
  for (const Case& c : cases) {
    auto filters = LinuxTypeGroupFilters(c.groups);
    ASSERT_TRUE(filters.ok()) << c.what << ": " << filters.error().message();
    EXPECT_EQ(*filters, c.expected) << c.what;
  }
  // Stripping "*." leaves "p ng", which is refused as an extension and fails the whole call,
  // whereas an unknown MIME type merely adds nothing.
  EXPECT_FALSE(LinuxTypeGroupFilters(Value(ValueList{Group("x", Strings({"*.p ng"}), Strings({}))})).ok());
}

TEST_F(TypeFiltersTest, MacAllowedTypesKeepWhatTheyCanExpress) {
  auto allowed = [](Value extensions, Value mime_types, Value identifiers) {
    return Value(ValueList{std::move(extensions), std::move(mime_types), std::move(identifiers)});
  };
  struct Case {
    const char* what;
    Value types;
    std::vector<FileFilter> expected;
  };
  // The three lists merge into one filter with an empty label. "public.jpeg" resolves to
  // extensions, "com.adobe.pdf" is kept as an identifier, and "not an identifier" has no dot and
  // is dropped without an error.
  const Case cases[] = {
      {"extensions, a MIME type and a known identifier",
       allowed(Strings({"md"}), Strings({"text/plain"}), Strings({"public.jpeg"})),
       {{"", {"md", "txt", "jpg", "jpeg"}, {"*,[vV]"}}}},
      {"an unknown MIME type and identifier leave the rest",
       allowed(Strings({"md"}), Strings({"application/x-unknown"}), Strings({"com.adobe.pdf"})),
       {{"", {"md"}, {}, {"com.adobe.pdf"}}}},
      {"every file", allowed(Strings({}), Strings({}), Strings({"public.item"})), {{"", {}, {"*"}}}},
      {"nothing expressible", allowed(Strings({}), Strings({"x/y"}), Strings({"not an identifier"})), {}},
      {"no types", Value(), {}},
  };
  for (const Case& c : cases) {
    auto filters = MacAllowedTypesFilters(c.types);
    ASSERT_TRUE(filters.ok()) << c.what << ": " << filters.error().message();
    EXPECT_EQ(*filters, c.expected) << c.what;
  }
}

// Without any MIME database the few types known here still serve.
TEST_F(TypeFiltersTest, WithoutADatabaseKnownTypesServe) {
  // Replaces the value from SetUp, so neither variable leads to a globs2 file. image/jpeg then
  // gets its built-in extensions, while text/plain has none and its group disappears.
  environment_.Set("XDG_DATA_HOME", dir_ / "none");
  auto filters = LinuxTypeGroupFilters(Value(ValueList{Group("Images", Strings({}), Strings({"image/jpeg"})),
                                                       Group("Text", Strings({}), Strings({"text/plain"}))}));
  ASSERT_TRUE(filters.ok());
  EXPECT_EQ(*filters, (std::vector<FileFilter>{{"Images", {"jpg", "jpeg"}}}));
}

}  // namespace
}  // namespace rumo::pickers
