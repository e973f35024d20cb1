#include "shell/host/run.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

// A size the window cannot take is refused before anything opens (no
// display is needed to see it), and Run returns the line main prints.
TEST(RunOptions, ASizeBelowOneIsRefusedBeforeAnythingOpens) {
  struct Case {
    int width, height;
    const char* line;
  };
  const Case cases[] = {
      {0, 600, "invalid initial value for width, must be 1 or greater."},
      {-5, 0, "invalid initial value for width, must be 1 or greater."},
      {800, 0, "invalid initial value for height, must be 1 or greater."},
      {800, -1, "invalid initial value for height, must be 1 or greater."},
  };
  for (const Case& c : cases) {
    Status status = rumo::Run({WindowInitialDimensions(c.width, c.height)});
    ASSERT_FALSE(status.ok()) << c.width << "x" << c.height;
    EXPECT_EQ(status.error().message(), c.line);
  }
}

}  // namespace
}  // namespace rumo
