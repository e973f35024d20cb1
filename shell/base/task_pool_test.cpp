#include "shell/base/task_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <future>
#include <thread>
#include <vector>

namespace rumo {
namespace {

TEST(TaskPoolTest, TasksRunAtOnceEachOnAThreadOfItsOwn) {
  TaskPool pool;
  // Each task waits for all the others: only when all run at once do they end.
  constexpr int kTasks = 8;
  std::atomic<int> started{0};
  auto all_started = std::make_shared<std::promise<void>>();
  std::shared_future<void> all_started_future = all_started->get_future().share();
  std::vector<std::future<std::thread::id>> ids;
  for (int i = 0; i < kTasks; ++i) {
    auto done = std::make_shared<std::promise<std::thread::id>>();
    ids.push_back(done->get_future());
    pool.Submit([&started, all_started, all_started_future, done] {
      if (started.fetch_add(1) + 1 == kTasks) all_started->set_value();
      all_started_future.wait();
      done->set_value(std::this_thread::get_id());
    });
  }
  std::vector<std::thread::id> seen;
  for (auto& id : ids) seen.push_back(id.get());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(pool.workers(), static_cast<size_t>(kTasks));
}

// A caller that sends its next task as soon as it has the last one's
// result, as a caller awaiting each reply does, gets the same worker each
// time when the task marks itself finishing before it hands its result over,
// even if the worker is slow to come back.
TEST(TaskPoolTest, AFinishingTasksWorkerTakesTheNextTask) {
  TaskPool pool;
  std::vector<std::thread::id> ran_on;
  for (int i = 0; i < 20; ++i) {
    auto result = std::make_shared<std::promise<void>>();
    std::future<void> got = result->get_future();
    pool.Submit([&ran_on, result] {
      ran_on.push_back(std::this_thread::get_id());
      TaskPool::FinishingTask();
      result->set_value();
      // The worker is held back after its result has gone out.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    got.wait();
  }
  EXPECT_EQ(pool.workers(), 1u);
  for (const auto& id : ran_on) EXPECT_EQ(id, ran_on.front());
}

TEST(TaskPoolTest, FinishingTaskOutsideAWorkerDoesNothing) {
  TaskPool::FinishingTask();
  TaskPool pool;
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> done = ran->get_future();
  pool.Submit([ran] { ran->set_value(); });
  done.wait();
}

TEST(TaskPoolTest, IdleWorkersEndAndNewOnesStartOnDemand) {
  TaskPool pool(std::chrono::milliseconds(20));
  for (int round = 0; round < 3; ++round) {
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    pool.Submit([ran] { ran->set_value(); });
    done.wait();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.workers() != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(pool.workers(), 0u) << "round " << round;
  }
}

TEST(TaskPoolTest, DestructionWaitsForTasksHandedOver) {
  std::atomic<int> ran{0};
  {
    TaskPool pool;
    for (int i = 0; i < 5; ++i) {
      pool.Submit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ran.fetch_add(1);
      });
    }
  }
  EXPECT_EQ(ran.load(), 5);
}

}  // namespace
}  // namespace rumo
