#include "shell/base/main_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace rumo {
namespace {

TEST(MainQueueTest, RunsInPostingOrderAndWakesOncePerBatch) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) queue.Post([&ran, i] { ran.push_back(i); });
  EXPECT_EQ(wakes, 1) << "the first post wakes the loop; the rest ride on it";
  EXPECT_EQ(queue.RunPending(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // Work posted while a batch runs waits for the next call, with a wake-up.
  queue.Post([&] { queue.Post([&ran] { ran.push_back(4); }); });
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(queue.RunPending(), 1u);
  EXPECT_EQ(ran.back(), 4);
  EXPECT_EQ(queue.RunPending(), 0u);
}

}  // namespace
}  // namespace rumo
