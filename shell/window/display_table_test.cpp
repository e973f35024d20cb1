#include "shell/window/display_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace rumo {
namespace {

// Distinct handles; the table never follows them.
char monitor_a, monitor_b, monitor_c;

MonitorDescription Describe(const void* monitor, int width = 1920) {
  return MonitorDescription{monitor, width, 1080, 60.0, 1.0, 0.0};
}

std::vector<uint64_t> Ids(const std::vector<FlutterEngineDisplay>& displays) {
  std::vector<uint64_t> ids;
  for (const auto& d : displays) ids.push_back(d.display_id);
  return ids;
}

// Monitors plugged and unplugged in turn: after each step, the ids the
// engine is given and the id the window's metrics would name for each
// monitor stay with the monitor, whatever its place in the list.
TEST(DisplayTable, IdsStayWithTheirMonitorAcrossPlugAndUnplug) {
  struct Step {
    std::string what;
    const void* unplugged;  // forgotten before the list is read
    std::vector<const void*> connected;
    std::vector<uint64_t> engine_ids;
    std::vector<std::pair<const void*, uint64_t>> ids;
  };
  const std::vector<Step> steps = {
      {"start with two", nullptr, {&monitor_a, &monitor_b}, {1, 2}, {{&monitor_a, 1}, {&monitor_b, 2}}},
      // B moves to the front of the list; it still is display 2.
      {"the first unplugged", &monitor_a, {&monitor_b}, {2}, {{&monitor_a, 0}, {&monitor_b, 2}}},
      {"a new one plugged in", nullptr, {&monitor_c, &monitor_b}, {3, 2}, {{&monitor_b, 2}, {&monitor_c, 3}}},
      {"the new one unplugged", &monitor_c, {&monitor_b}, {2}, {{&monitor_c, 0}, {&monitor_b, 2}}},
      // The window system may hand a new monitor a freed monitor's handle.
      {"another one under a freed handle", nullptr, {&monitor_b, &monitor_c}, {2, 4},
       {{&monitor_b, 2}, {&monitor_c, 4}}},
      {"the first one back", nullptr, {&monitor_a, &monitor_b, &monitor_c}, {5, 2, 4},
       {{&monitor_a, 5}, {&monitor_b, 2}, {&monitor_c, 4}}},
  };
  DisplayTable table;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.unplugged) table.Forget(step.unplugged);
    std::vector<MonitorDescription> monitors;
    for (const void* m : step.connected) monitors.push_back(Describe(m));
    EXPECT_EQ(Ids(table.Displays(monitors)), step.engine_ids);
    for (const auto& [monitor, id] : step.ids) EXPECT_EQ(table.IdOf(monitor), id);
  }
}

TEST(DisplayTable, DescribesEachMonitorForTheEngine) {
  DisplayTable table;
  MonitorDescription wide{&monitor_a, 2560, 1440, 144.0, 2.0, 1.2};
  MonitorDescription plain{&monitor_b, 1280, 1024, 60.0, 1.0, 0.0};
  auto displays = table.Displays({wide, plain});
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].struct_size, sizeof(FlutterEngineDisplay));
  EXPECT_FALSE(displays[0].single_display);
  EXPECT_EQ(displays[0].width, 2560u);
  EXPECT_EQ(displays[0].height, 1440u);
  EXPECT_EQ(displays[0].refresh_rate, 144.0);
  EXPECT_EQ(displays[0].device_pixel_ratio, 2.0);
  EXPECT_FALSE(displays[1].single_display);
  EXPECT_EQ(displays[1].device_pixel_ratio, 1.0);
}

TEST(PixelRatio, DesktopScaleFirstThenDensityNeverBelowOne) {
  struct Case {
    double content_scale;
    double density_ratio;
    double expected;
  } cases[] = {
      {2.0, 0.0, 2.0},       // a desktop set to 200 %
      {1.5, 3.0, 1.5},       // the desktop's scale wins over the density
      {1.0, 1.25, 1.25},     // no desktop scale: the monitor's density
      {1.0, 0.0, 1.0},       // no physical size known
      {1.0, 0.7, 1.0},       // a coarse monitor still draws at 1
      {0.5, 0.0, 1.0},
      {1.0, std::nan(""), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelRatio(c.content_scale, c.density_ratio), c.expected) << c.content_scale << " " << c.density_ratio;
  }
}

}  // namespace
}  // namespace rumo
