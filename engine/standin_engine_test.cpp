// The stand-in engine's FlutterEngineRun and display updates, called as an
// embedder would: with whole structs it runs; with one shorter than what
// today's engine reads whatever struct_size says, it refuses, naming the
// struct, where today's engine would read past the embedder's struct; a
// display list today's engine refuses, it refuses too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/engine/flutter_embedder_abi.h"
#include "shell/testing/output_capture.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace {

using rumo::test_kit::ScopedEnvironment;
using rumo::test_kit::StderrCapture;
using rumo::test_kit::TempDir;

// One stub serves four fields of the fixture, make_current, clear_current, present and
// runs_task_on_current_thread_callback, since they share this signature. As the last of these it
// tells the engine that the calling thread is the platform thread.
bool True(void*) { return true; }
uint32_t Framebuffer(void*) { return 0; }
void* Resolve(void*, const char*) { return nullptr; }
// A posted task is dropped and never handed back to the engine, so no test here may wait for one
// to run.
void DropTask(FlutterTask, uint64_t, void*) {}
void OnMessage(const FlutterPlatformMessage*, void*) {}
bool CreateBackingStore(const FlutterBackingStoreConfig*, FlutterBackingStore*, void*) { return false; }
bool CollectBackingStore(const FlutterBackingStore*, void*) { return true; }
bool PresentView(const FlutterPresentViewInfo*) { return true; }

// Holds a complete set of arguments that the engine accepts. A test spoils or adds one thing and
// calls Run, so a refusal can be put down to that one change. GoogleTest builds a new fixture for
// each test, so changes don't carry over.
class StandinEngineTest : public ::testing::Test {
 protected:
  StandinEngineTest() {
    // A value left in the shell that starts the tests would otherwise reach the engine and change
    // how it runs.
    env_.Unset("RUMO_ENGINE_SOCKET");
    env_.Unset("RUMO_ENGINE_AOT");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file, so it is complete before any Run.
    std::ofstream(dir_ / "icudtl.dat") << "icu";
    std::ofstream(assets_ + "/kernel_blob.bin") << "kernel";

    renderer_.type = kOpenGL;
    // The renderer config is a union, and type, set just above, says that open_gl is the member in
    // use.
    FlutterOpenGLRendererConfig& gl = renderer_.open_gl;
    gl.struct_size = sizeof gl;
    gl.make_current = gl.clear_current = gl.present = &True;
    gl.fbo_callback = &Framebuffer;
    gl.gl_proc_resolver = &Resolve;
    runner_.struct_size = sizeof runner_;
    runner_.runs_task_on_current_thread_callback = &True;
    runner_.post_task_callback = &DropTask;
    runner_.identifier = 1;
    runners_.struct_size = sizeof runners_;
    runners_.platform_task_runner = &runner_;
    args_.struct_size = sizeof args_;
    // The struct borrows the string's characters, so assets_ and icu_ must not be changed or
    // destroyed while args_ is in use.
    args_.assets_path = assets_.c_str();
    args_.icu_data_path = icu_.c_str();
    args_.platform_message_callback = &OnMessage;
    args_.custom_task_runners = &runners_;
    // Filled here but not attached: a test that wants the compositor sets args_.compositor itself.
    compositor_.struct_size = sizeof compositor_;
    compositor_.create_backing_store_callback = &CreateBackingStore;
    compositor_.collect_backing_store_callback = &CollectBackingStore;
    compositor_.present_view_callback = &PresentView;
  }

  // The null user data is what the callbacks get as their void*, which is why the stubs ignore it.
  FlutterEngineResult Run(FlutterEngine* engine) {
    return FlutterEngineRun(FLUTTER_ENGINE_VERSION, &renderer_, &args_, nullptr, engine);
  }

  ScopedEnvironment env_;
  // Must stay above assets_ and icu_: members are initialised in the order of declaration, and
  // both are computed from dir_.
  TempDir dir_{"rumo-standin"};
  std::string assets_ = dir_.path();
  std::string icu_ = dir_ / "icudtl.dat";
  FlutterRendererConfig renderer_{};
  FlutterTaskRunnerDescription runner_{};
  FlutterCustomTaskRunners runners_{};
  FlutterCompositor compositor_{};
  FlutterProjectArgs args_{};
};

TEST_F(StandinEngineTest, RunsWithWholeStructs) {
  args_.compositor = &compositor_;
  FlutterEngine engine = nullptr;
  ASSERT_EQ(Run(&engine), kSuccess);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(FlutterEngineShutdown(engine), kSuccess);
}

// The three callbacks do nothing; the test is about which of the pointers are set together.
void OnSemantics2(const FlutterSemanticsUpdate2*, void*) {}
void OnSemantics(const FlutterSemanticsUpdate*, void*) {}
void OnSemanticsNode(const FlutterSemanticsNode*, void*) {}

TEST_F(StandinEngineTest, TakesOneKindOfSemanticsCallbackOnly) {
  // As the engine: today's callback, the older one, or the older pair.
  args_.update_semantics_callback2 = &OnSemantics2;
  FlutterEngine engine = nullptr;
  ASSERT_EQ(Run(&engine), kSuccess);
  EXPECT_EQ(FlutterEngineUpdateSemanticsEnabled(engine, true), kSuccess);
  EXPECT_EQ(FlutterEngineDispatchSemanticsAction(engine, 1, kFlutterSemanticsActionTap, nullptr, 0), kSuccess);
  // Two actions in one call are refused, as a dispatch carries a single action. The cast is needed
  // because joining two enumerators with | gives an integer.
  EXPECT_EQ(FlutterEngineDispatchSemanticsAction(
                engine, 1, static_cast<FlutterSemanticsAction>(kFlutterSemanticsActionTap | kFlutterSemanticsActionCopy),
                nullptr, 0),
            kInvalidArguments);
  // The first engine is shut down before the same variable is passed to the runs that fail.
  EXPECT_EQ(FlutterEngineShutdown(engine), kSuccess);

  StderrCapture stderr_capture;
  args_.update_semantics_callback = &OnSemantics;
  EXPECT_EQ(Run(&engine), kInvalidArguments);
  // Cleared so that the next refusal comes from the node callback beside
  // update_semantics_callback2, which stays set throughout.
  args_.update_semantics_callback = nullptr;
  args_.update_semantics_node_callback = &OnSemanticsNode;
  EXPECT_EQ(Run(&engine), kInvalidArguments);
  EXPECT_NE(stderr_capture.Take().find("more than one kind of semantics update callback"), std::string::npos);
}

TEST_F(StandinEngineTest, RefusesAStructShorterThanWhatTodaysEngineReads) {
  struct Case {
    const char* type;
    // Points into the fixture's own struct, so the loop can shorten the size in place and Run sees
    // it.
    size_t* struct_size;
    size_t shorter;  // the size of the declaration of about 2021
  };
  const Case cases[] = {
      {"FlutterCustomTaskRunners", &runners_.struct_size, 24},
      {"FlutterOpenGLRendererConfig", &renderer_.open_gl.struct_size, 96},
      {"FlutterCompositor", &compositor_.struct_size, 48},
  };
  // Without this the engine would have no compositor to measure, and the third case would not be
  // refused.
  args_.compositor = &compositor_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Put back at the end of the round; otherwise the next case could be refused for this struct
    // instead of its own.
    size_t whole = *c.struct_size;
    *c.struct_size = c.shorter;
    FlutterEngine engine = nullptr;
    StderrCapture errors;
    EXPECT_EQ(Run(&engine), kInvalidArguments);
    EXPECT_EQ(engine, nullptr);
    EXPECT_NE(errors.Take().find(std::string("stand-in engine: ") + c.type + " is " + std::to_string(c.shorter) +
                                 " bytes"),
              std::string::npos);
    *c.struct_size = whole;
  }
}

TEST_F(StandinEngineTest, RunsAJitEngineOnlyWithTheKernelSnapshot) {
  // The constructor wrote this file; with the other arguments still whole, its absence is the one
  // reason left to refuse.
  std::remove((assets_ + "/kernel_blob.bin").c_str());
  FlutterEngine engine = nullptr;
  StderrCapture errors;
  EXPECT_EQ(Run(&engine), kInvalidArguments);
  EXPECT_NE(errors.Take().find("kernel_blob.bin"), std::string::npos);
}

TEST_F(StandinEngineTest, StepsThroughDisplaysByTodaysSize) {
  FlutterEngine engine = nullptr;
  ASSERT_EQ(Run(&engine), kSuccess);
  // The vector zeroes its elements, so single_display is false in both, as a list of two requires.
  std::vector<FlutterEngineDisplay> displays(2);
  for (size_t i = 0; i < displays.size(); ++i) {
    FlutterEngineDisplay& d = displays[i];
    d.struct_size = sizeof d;
    d.display_id = i + 1;  // today's engine takes no id twice
    d.refresh_rate = 60;
    d.width = 1920;
    d.height = 1080;
    d.device_pixel_ratio = 1;
  }
  EXPECT_EQ(FlutterEngineNotifyDisplayUpdate(engine, kFlutterEngineDisplaysUpdateTypeStartup, displays.data(), 2),
            kSuccess);
  // A count of zero is refused even though the pointer is good.
  EXPECT_EQ(FlutterEngineNotifyDisplayUpdate(engine, kFlutterEngineDisplaysUpdateTypeStartup, displays.data(), 0),
            kInvalidArguments);
  // Only the second element is shortened, so a check of the first one alone would not catch it.
  displays[1].struct_size = 48;  // before width, height and device_pixel_ratio were appended
  {
    StderrCapture errors;
    EXPECT_EQ(FlutterEngineNotifyDisplayUpdate(engine, kFlutterEngineDisplaysUpdateTypeStartup, displays.data(), 2),
              kInvalidArguments);
    EXPECT_NE(errors.Take().find("stand-in engine: FlutterEngineDisplay is 48 bytes"), std::string::npos);
  }
  EXPECT_EQ(FlutterEngineShutdown(engine), kSuccess);
}

// As today's engine: each update replaces the whole list and is of the one
// type there is; a single display comes alone and no id comes twice.
TEST_F(StandinEngineTest, TakesTheDisplayListsTodaysEngineTakes) {
  // One engine takes all the lists in turn. Id 2 is in the first and in the second list and both
  // are accepted, so ids are compared within a list, not with the list before.
  FlutterEngine engine = nullptr;
  ASSERT_EQ(Run(&engine), kSuccess);
  // Size and pixel ratio stay zero, and the lists expected to succeed are accepted like that.
  auto display = [](FlutterEngineDisplayId id, bool single) {
    FlutterEngineDisplay d{};
    d.struct_size = sizeof d;
    d.display_id = id;
    d.single_display = single;
    d.refresh_rate = 60;
    return d;
  };
  struct Case {
    const char* what;
    FlutterEngineDisplaysUpdateType type;
    std::vector<FlutterEngineDisplay> displays;
    FlutterEngineResult expected;
  } cases[] = {
      {"two monitors", kFlutterEngineDisplaysUpdateTypeStartup, {display(1, false), display(2, false)}, kSuccess},
      {"again, after a change", kFlutterEngineDisplaysUpdateTypeStartup, {display(2, false), display(3, false)},
       kSuccess},
      {"one single display", kFlutterEngineDisplaysUpdateTypeStartup, {display(0, true)}, kSuccess},
      {"an id twice", kFlutterEngineDisplaysUpdateTypeStartup, {display(1, false), display(1, false)},
       kInvalidArguments},
      {"a single display among others", kFlutterEngineDisplaysUpdateTypeStartup,
       {display(1, true), display(2, false)}, kInvalidArguments},
      {"an update type there is not", kFlutterEngineDisplaysUpdateTypeCount, {display(1, false)}, kInvalidArguments},
  };
  for (const Case& c : cases) {
    // Output of the refused lists is captured but not compared; here the result code decides.
    StderrCapture errors;
    EXPECT_EQ(FlutterEngineNotifyDisplayUpdate(engine, c.type, c.displays.data(), c.displays.size()), c.expected)
        << c.what;
  }
  EXPECT_EQ(FlutterEngineShutdown(engine), kSuccess);
}

}  // namespace
