/*
 * Checks the parts of the address lookup that depend on their arguments alone, the file names
 * built for a display and the parsing of a file's text, so no daemon, file or environment variable
 * is needed.
 */
#include "shell/platform/linux/ibus_address.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

TEST(IbusAddress, FileNamesForDisplays) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* display;
    Names expected;
  };
  // The last two displays lack a colon or a number after it, so neither names a file.
  const Case cases[] = {
      {":0", Names{"m-unix-0"}},
      {":12.0", Names{"m-unix-12"}},
      {"unix:3", Names{"m-unix-3"}},
      {"remote:2.1", Names{"m-unix-2", "m-remote-2"}},
      {"", Names{}},
      {":", Names{}},
  };
  for (const auto& c : cases) EXPECT_EQ(IbusAddressFileNames("m", c.display), c.expected) << c.display;
  EXPECT_TRUE(IbusAddressFileNames("", ":0").empty());
}

TEST(IbusAddress, ParsesTheAddressFile) {
  auto file = ParseIbusAddressFile(
      "# This file is created by ibus-daemon, please do not modify it.\n"
      "IBUS_ADDRESS=unix:path=/tmp/ibus/dbus-x,guid=abc\n"
      "IBUS_DAEMON_PID=4242\n");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->address, "unix:path=/tmp/ibus/dbus-x,guid=abc");
  EXPECT_EQ(file->daemon_pid, 4242);
  // A pid without an address is no result.
  EXPECT_FALSE(ParseIbusAddressFile("# nothing\nIBUS_DAEMON_PID=1\n"));
  EXPECT_FALSE(ParseIbusAddressFile(""));
}

}  // namespace
}  // namespace rumo
