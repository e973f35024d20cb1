// The engine host against the stand-in engine library, through the engine's
// embedder ABI, with no Flutter side and no window: the task runner, sends
// from other threads, replies, external textures and shutdown.
#include "shell/engine/engine_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/base/main_queue.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo {
namespace {

std::atomic<int> g_clears{0};
void FakeClearColor(float, float, float, float) {}
void FakeClear(unsigned) { ++g_clears; }

// Gives each test a host configuration with asset files on disk, callbacks that count draws, and a
// main queue that the test drives by hand.
class EngineHostTest : public ::testing::Test {
 protected:
  EngineHostTest() {
    // Unset before any host starts, so that values from the surrounding environment do not steer
    // the tests.
    env_.Unset("RUMO_ENGINE_SOCKET");
    env_.Unset("RUMO_ENGINE_AOT");
    std::filesystem::create_directory(dir_ / "flutter_assets");
    std::ofstream(dir_ / "flutter_assets/kernel_blob.bin") << "kernel";
    std::ofstream(dir_ / "icudtl.dat") << "icu";
  }

  EngineHost::Callbacks Callbacks() {
    EngineHost::Callbacks c;
    // The comma operator counts the call and then yields true, the callback's success value.
    // `present` does the same, so presented_ is the number of frames drawn.
    c.make_current = [this] { return ++made_current_, true; };
    c.clear_current = [] { return true; };
    c.present = [this] { return ++presented_, true; };
    c.make_resource_current = [] { return false; };
    c.proc_address = [](const char* name) -> void* {
      if (std::string(name) == "glClearColor") return reinterpret_cast<void*>(&FakeClearColor);
      if (std::string(name) == "glClear") return reinterpret_cast<void*>(&FakeClear);
      return nullptr;
    };
    // Answers at once with an empty reply, since each message must be responded to once.
    c.on_message = [](const std::string&, Bytes, std::function<void(Bytes)> respond) { respond({}); };
    // Needs to do nothing, because Pump polls and never sleeps until woken.
    c.wake = [] {};
    // Work from other threads is only queued, so a test decides when it runs and can count it.
    c.post_to_main = [this](std::function<void()> work) { main_.Post(std::move(work)); };
    return c;
  }

  EngineHost::Config Config() {
    return {dir_ / "flutter_assets", dir_ / "icudtl.dat", {"rumo", "--flag"}};
  }

  // Runs the main loop's part until `done` or a second has passed.
  template <class Done>
  bool Pump(EngineHost& host, Done done) {
    // The limit turns a condition that never comes true into a failed assertion instead of a
    // hanging test. `done` is tested before the deadline, so a condition already met succeeds
    // without running anything.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      host.RunExpiredTasks();
      main_.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  test_kit::ScopedEnvironment env_;
  test_kit::TempDir dir_;
  // The callbacks point at these members. Each test's host is a local of the test body, so it is
  // destroyed before them.
  MainQueue main_;
  int made_current_ = 0;
  int presented_ = 0;
};

TEST_F(EngineHostTest, StartsAndDrawsFramesOnlyFromTheMainLoop) {
  EngineHost host(Callbacks());
  ASSERT_TRUE(host.Start(Config()).ok());
  // The first frame is a task: nothing is drawn until the loop runs it.
  EXPECT_EQ(presented_, 0);
  // Zero means a task is due now, which shows that Start has queued the frame and that it merely
  // waits for the loop.
  EXPECT_EQ(host.NanosUntilNextTask(), 0u);
  ASSERT_TRUE(Pump(host, [&] { return presented_ == 1; }));
  EXPECT_EQ(made_current_, 1);
  EXPECT_EQ(host.NanosUntilNextTask(), UINT64_MAX);
}

TEST_F(EngineHostTest, RefusalIsAnErrorValue) {
  EngineHost host(Callbacks());
  EngineHost::Config config = Config();
  // The path names a file the fixture never made. The engine's refusal should come back as a
  // Status holding the text of the result code.
  config.icu_data_path = dir_ / "missing.dat";
  Status started = host.Start(config);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message(), "engine run returned: invalid arguments");
  // The failed start left running_ false, so the send is refused without reaching an engine.
  EXPECT_EQ(host.Send("c", {1}).error().message(), "failed to send message");
}

TEST_F(EngineHostTest, SendsFromOtherThreadsGoThroughTheMainLoopInOrder) {
  EngineHost host(Callbacks());
  ASSERT_TRUE(host.Start(Config()).ok());
  std::thread([&] {
    for (uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(host.Send("events", {i}).ok());
  }).join();
  // The join above ensures that all three sends are queued by now. RunPending returns how many
  // pieces of work it ran, so 3 also shows that none went to the engine directly from the thread.
  EXPECT_EQ(main_.RunPending(), 3u) << "each send waits for the main loop";
  host.Shutdown();
  std::thread([&] { EXPECT_EQ(host.Send("events", {9}).error().message(), "failed to send message"); }).join();
  // A send after the shutdown is refused at the call and leaves nothing in the queue.
  EXPECT_EQ(main_.RunPending(), 0u);
}

TEST_F(EngineHostTest, ReplyOfAMessageWithoutAFlutterSideIsEmpty) {
  EngineHost host(Callbacks());
  ASSERT_TRUE(host.Start(Config()).ok());
  // Optional, so that an empty reply can be told from no reply yet.
  std::optional<Bytes> reply;
  ASSERT_TRUE(host.SendWithReply("flutter/keyevent", {1, 2}, [&](Bytes r) { reply = std::move(r); }).ok());
  ASSERT_TRUE(Pump(host, [&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->empty());
}

TEST_F(EngineHostTest, ExternalTextureFramesAreFilledAndGivenBack) {
  EngineHost host(Callbacks());
  ASSERT_TRUE(host.Start(Config()).ok());
  // Gets the start frame out of the way, so that the second present below belongs to the texture.
  ASSERT_TRUE(Pump(host, [&] { return presented_ == 1; }));
  int frames = 0, destroyed = 0;
  ASSERT_TRUE(host
                  .RegisterExternalTexture(7,
                                           [&](size_t, size_t, FlutterOpenGLTexture* texture) {
                                             ++frames;
                                             texture->target = 0x0DE1;  // GL_TEXTURE_2D
                                             texture->name = 42;
                                             texture->format = 0x8058;  // GL_RGBA8
                                             // The engine hands this pointer to the destruction
                                             // callback, which counts through it how often the
                                             // texture was given back.
                                             texture->user_data = &destroyed;
                                             texture->destruction_callback = [](void* d) { ++*static_cast<int*>(d); };
                                             return true;
                                           })
                  .ok());
  // Refused by the host's own map before the engine is asked. The null function is never stored,
  // and the first one still fills the frame below.
  EXPECT_FALSE(host.RegisterExternalTexture(7, nullptr).ok()) << "one registration per id";
  ASSERT_TRUE(host.MarkExternalTextureFrameAvailable(7).ok());
  ASSERT_TRUE(Pump(host, [&] { return presented_ == 2; }));
  EXPECT_EQ(frames, 1);
  // One frame filled and one given back: each texture handed out is returned.
  EXPECT_EQ(destroyed, 1);
  // Id 8 was never registered; after the unregister below, id 7 is refused in the same way.
  EXPECT_FALSE(host.MarkExternalTextureFrameAvailable(8).ok());
  ASSERT_TRUE(host.UnregisterExternalTexture(7).ok());
  EXPECT_FALSE(host.MarkExternalTextureFrameAvailable(7).ok());
}

TEST_F(EngineHostTest, RunnerTellsTheEngineWhichThreadIsItsOwn) {
  EngineHost host(Callbacks());
  ASSERT_TRUE(host.Start(Config()).ok());
  ASSERT_TRUE(Pump(host, [&] { return presented_ == 1; }));
  // New metrics make the engine post a frame; run from another thread, the
  // engine asks the runner, learns it is not the main thread, and refuses.
  FlutterWindowMetricsEvent metrics{};
  // The engine judges by this size which members the caller's struct has, so it must be set; the
  // members not named here stay zero.
  metrics.struct_size = sizeof(metrics);
  metrics.width = 10;
  metrics.height = 10;
  metrics.pixel_ratio = 1;
  host.SendWindowMetrics(metrics);
  // Joined before the check, so the other thread has finished with the queue. The count staying at
  // 1 shows that the frame was not drawn there.
  std::thread([&] { host.RunExpiredTasks(); }).join();
  EXPECT_EQ(presented_, 1);
}

TEST_F(EngineHostTest, TasksOfAShutDownEngineNeverRun) {
  EngineHost host(Callbacks());
  ASSERT_TRUE(host.Start(Config()).ok());
  host.Shutdown();
  // Start had queued the first frame; UINT64_MAX shows that Shutdown emptied the queue, and the
  // run after it finds nothing to draw.
  EXPECT_EQ(host.NanosUntilNextTask(), UINT64_MAX);
  host.RunExpiredTasks();
  EXPECT_EQ(presented_, 0);
}

}  // namespace
}  // namespace rumo
