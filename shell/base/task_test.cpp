#include "shell/base/task.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace rumo {
namespace {

// Counts the closures alive, so that a leak or a double destruction shows.
struct Counted {
  explicit Counted(int* alive) : alive(alive) { ++*alive; }
  Counted(const Counted& other) : alive(other.alive) { ++*alive; }
  Counted(Counted&& other) noexcept : alive(other.alive) { ++*alive; }
  ~Counted() { --*alive; }
  int* alive;
};

TEST(TaskTest, SmallClosuresStayInPlaceLargeOnesGoOnTheHeap) {
  // A dispatched call's closure: pointer, shared pointer, bytes, responder.
  struct CallClosure {
    void* self;
    std::shared_ptr<int> channel;
    std::vector<uint8_t> message;
    std::function<void(std::vector<uint8_t>)> respond;
    void operator()() {}
  };
  EXPECT_TRUE(Task::Fits<CallClosure>());
  struct Large {
    std::array<char, Task::kInlineSize + 1> bytes;
    void operator()() {}
  };
  EXPECT_FALSE(Task::Fits<Large>());
}

TEST(TaskTest, RunsMovesAndDestroysEachClosureOnce) {
  int alive = 0;
  int ran = 0;
  {
    std::array<char, Task::kInlineSize> padding{};
    std::vector<Task> tasks;
    tasks.emplace_back([&ran, c = Counted(&alive)] { ++ran; });
    tasks.emplace_back([&ran, c = Counted(&alive), padding] { ran += 1 + padding[0]; });  // on the heap
    tasks.emplace_back(std::function<void()>([&ran] { ++ran; }));
    EXPECT_EQ(alive, 2);
    for (int i = 0; i < 10; ++i) tasks.emplace_back(nullptr);  // regrows: every task moved
    EXPECT_EQ(alive, 2);
    Task moved = std::move(tasks[0]);
    EXPECT_FALSE(tasks[0]);
    moved();
    tasks[1]();
    tasks[2]();
    EXPECT_EQ(ran, 3);
    moved = std::move(tasks[1]);  // destroys the first closure, takes the second
    EXPECT_EQ(alive, 1);
    moved = nullptr;
    EXPECT_EQ(alive, 0);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace rumo
