/*
 * Drives the debouncer with made-up clock values through idle, a burst, one run and a second
 * trigger.
 */
#include "shell/base/debouncer.h"

#include <gtest/gtest.h>

namespace rumo {
namespace {

TEST(Debouncer, RunsOnceAfterTheLastTriggerHasRested) {
  Debouncer debouncer(50);
  EXPECT_EQ(debouncer.NanosUntilDue(0), UINT64_MAX);
  EXPECT_FALSE(debouncer.TakeIfDue(1000));

  debouncer.Trigger(100);
  debouncer.Trigger(130);  // a burst: the delay counts from the last trigger
  EXPECT_EQ(debouncer.NanosUntilDue(140), 40u);
  // The last trigger at 130 plus 50 makes the run due at 180, so 179 is one too early.
  EXPECT_FALSE(debouncer.TakeIfDue(179));
  EXPECT_TRUE(debouncer.TakeIfDue(180));
  EXPECT_FALSE(debouncer.TakeIfDue(500));
  EXPECT_EQ(debouncer.NanosUntilDue(500), UINT64_MAX);

  debouncer.Trigger(600);
  EXPECT_EQ(debouncer.NanosUntilDue(700), 0u);
  EXPECT_TRUE(debouncer.TakeIfDue(700));
}

}  // namespace
}  // namespace rumo
