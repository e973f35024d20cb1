// The structs the shell hands to FlutterEngineRun, as the shell fills them,
// held to today's engine layout (flutter_embedder_abi_layout.inc): each
// struct_size is today's size, each member set lies at today's offset, and
// every other byte is zero, above all the members today's engine reads
// whatever struct_size says.
#include "shell/engine/engine_start_args.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace rumo {
namespace {

// Checks the raw bytes of the structs an EngineStartArgs builds against a layout table, so a
// member that moved shows up even where the C++ declarations compile. The table is an X-macro list
// expanded twice, into a map of member places and a map of struct sizes. One helper reads a
// member's value at its listed offset, the other demands zero in the bytes outside the named
// members. The single test builds the arguments from stub callbacks, then applies both helpers to
// the renderer, the task runner, the runner pair and the project arguments.
struct Place {
  size_t offset;
  size_t size;
};

// Today's layout, by "Struct.member", and each struct's size.
const std::map<std::string, Place>& Members() {
  // Only ABI_MEMBER yields an entry here; the other two macros expand to nothing. Stringizing and
  // joining literals gives keys such as "FlutterProjectArgs.assets_path".
  static const std::map<std::string, Place> members = {
#define ABI_STRUCT(type, size, direction)
#define ABI_MEMBER(type, member, offset, size) {#type "." #member, {offset, size}},
#define ABI_ENUM(name, value)
#include "shell/engine/flutter_embedder_abi_layout.inc"
#undef ABI_STRUCT
#undef ABI_MEMBER
#undef ABI_ENUM
  };
  return members;
}

const std::map<std::string, size_t>& Sizes() {
  // The same list is included again with ABI_STRUCT as the macro that yields entries, which is why
  // the macros are undefined after each use.
  static const std::map<std::string, size_t> sizes = {
#define ABI_STRUCT(type, size, direction) {#type, size},
#define ABI_MEMBER(type, member, offset, size)
#define ABI_ENUM(name, value)
#include "shell/engine/flutter_embedder_abi_layout.inc"
#undef ABI_STRUCT
#undef ABI_MEMBER
#undef ABI_ENUM
  };
  return sizes;
}

// The value of a member, read at today's offset of it.
template <class V>
V At(const void* s, const std::string& member) {
  // at() throws for a name the layout lacks, so a misspelt or removed member fails the test
  // instead of passing unnoticed.
  const Place& place = Members().at(member);
  EXPECT_EQ(place.size, sizeof(V)) << member;
  V value;
  // Copying by table offset bypasses the compiler's own idea of where the member lies, and needs
  // no aligned or typed pointer. V must be trivially copyable.
  std::memcpy(&value, static_cast<const unsigned char*>(s) + place.offset, sizeof(V));
  return value;
}

// The bytes of `s` (today's size of `type`) outside the members named are zero.
void ExpectZeroBut(const void* s, const std::string& type, const std::set<std::string>& set_members) {
  // One flag per byte of today's size, so `s` must have at least that many readable bytes.
  std::vector<bool> set(Sizes().at(type), false);
  for (const auto& m : set_members) {
    const Place& place = Members().at(type + "." + m);
    for (size_t i = 0; i < place.size; ++i) set[place.offset + i] = true;
  }
  const auto* bytes = static_cast<const unsigned char*>(s);
  for (size_t i = 0; i < set.size(); ++i) {
    // Padding counts too. In the 48-byte task runner description five 8-byte members are named, so
    // bytes 40 to 47, the destruction callback, must be zero.
    if (!set[i]) {
      EXPECT_EQ(bytes[i], 0) << type << " byte " << i;
    }
  }
}

bool True(void*) { return true; }
bool False(void*) { return false; }
void* Resolve(void*, const char*) { return nullptr; }
bool TextureFrame(void*, int64_t, size_t, size_t, FlutterOpenGLTexture*) { return false; }
void PostTask(FlutterTask, uint64_t, void*) {}
void OnMessage(const FlutterPlatformMessage*, void*) {}

TEST(EngineStartArgsTest, FillsEveryStructWholeAtTodaysLayout) {
  // Only its address matters: it must come back as the runner's user_data.
  int baton = 0;
  EngineStartArgs::Callbacks c;
  c.user_data = &baton;
  c.make_current = &True;
  c.clear_current = &True;
  c.present = &True;
  c.make_resource_current = &False;
  c.gl_proc_resolver = &Resolve;
  c.external_texture_frame = &TextureFrame;
  c.runs_task_on_current_thread = &True;
  c.post_task = &PostTask;
  c.platform_message = &OnMessage;
  EngineStartArgs args(c, "/app/flutter_assets", "/app/icudtl.dat", {"rumo", "--disable-dart-asserts"});

  const FlutterRendererConfig& renderer = args.renderer();
  EXPECT_EQ(sizeof renderer, Sizes().at("FlutterRendererConfig"));
  EXPECT_EQ(renderer.type, kOpenGL);
  // The type is a 4-byte enum and the union needs 8-byte alignment, so open_gl starts at 8, after
  // 4 bytes of padding.
  EXPECT_EQ(Members().at("FlutterRendererConfig.open_gl").offset,
            static_cast<size_t>(reinterpret_cast<const char*>(&renderer.open_gl) -
                                reinterpret_cast<const char*>(&renderer)));
  const FlutterOpenGLRendererConfig& gl = renderer.open_gl;
  // Thirteen slots of 8 bytes, the lone bool being padded to a full slot.
  EXPECT_EQ(At<size_t>(&gl, "FlutterOpenGLRendererConfig.struct_size"), 104u);
  EXPECT_EQ(At<BoolCallback>(&gl, "FlutterOpenGLRendererConfig.make_current"), &True);
  EXPECT_EQ(At<BoolCallback>(&gl, "FlutterOpenGLRendererConfig.present"), &True);
  // The test supplies no such callback, so EngineStartArgs must provide its own; only its presence
  // can be checked.
  EXPECT_NE(At<UIntCallback>(&gl, "FlutterOpenGLRendererConfig.fbo_callback"), nullptr);
  EXPECT_EQ(At<ProcResolver>(&gl, "FlutterOpenGLRendererConfig.gl_proc_resolver"), &Resolve);
  EXPECT_EQ(At<TextureFrameCallback>(&gl, "FlutterOpenGLRendererConfig.gl_external_texture_frame_callback"),
            &TextureFrame);
  // populate_existing_damage among them: null, whatever struct_size says.
  ExpectZeroBut(&gl, "FlutterOpenGLRendererConfig",
                {"struct_size", "make_current", "clear_current", "present", "fbo_callback", "make_resource_current",
                 "gl_proc_resolver", "gl_external_texture_frame_callback"});

  const FlutterTaskRunnerDescription& runner = args.main_thread_runner();
  EXPECT_EQ(At<size_t>(&runner, "FlutterTaskRunnerDescription.struct_size"), 48u);
  EXPECT_EQ(At<void*>(&runner, "FlutterTaskRunnerDescription.user_data"), &baton);
  EXPECT_EQ(At<FlutterTaskRunnerPostTaskCallback>(&runner, "FlutterTaskRunnerDescription.post_task_callback"),
            &PostTask);
  EXPECT_NE(At<size_t>(&runner, "FlutterTaskRunnerDescription.identifier"), 0u);
  ExpectZeroBut(&runner, "FlutterTaskRunnerDescription",
                {"struct_size", "user_data", "runs_task_on_current_thread_callback", "post_task_callback",
                 "identifier"});

  const FlutterCustomTaskRunners& runners = args.runners();
  EXPECT_EQ(At<size_t>(&runners, "FlutterCustomTaskRunners.struct_size"), 40u);
  // Compared by address: both roles must point to the very description checked above, which puts
  // platform and render tasks on one runner.
  EXPECT_EQ(At<const void*>(&runners, "FlutterCustomTaskRunners.platform_task_runner"), &runner);
  EXPECT_EQ(At<const void*>(&runners, "FlutterCustomTaskRunners.render_task_runner"), &runner);
  // thread_priority_setter and ui_task_runner: null.
  ExpectZeroBut(&runners, "FlutterCustomTaskRunners", {"struct_size", "platform_task_runner", "render_task_runner"});

  const FlutterProjectArgs& project = args.project();
  EXPECT_EQ(At<size_t>(&project, "FlutterProjectArgs.struct_size"), 312u);
  EXPECT_STREQ(At<const char*>(&project, "FlutterProjectArgs.assets_path"), "/app/flutter_assets");
  EXPECT_STREQ(At<const char*>(&project, "FlutterProjectArgs.icu_data_path"), "/app/icudtl.dat");
  // ASSERT, not EXPECT, because the argv reads below are valid only with two items.
  ASSERT_EQ(At<int>(&project, "FlutterProjectArgs.command_line_argc"), 2);
  const char* const* argv = At<const char* const*>(&project, "FlutterProjectArgs.command_line_argv");
  EXPECT_STREQ(argv[0], "rumo");
  EXPECT_STREQ(argv[1], "--disable-dart-asserts");
  EXPECT_EQ(At<FlutterPlatformMessageCallback>(&project, "FlutterProjectArgs.platform_message_callback"), &OnMessage);
  EXPECT_EQ(At<const void*>(&project, "FlutterProjectArgs.custom_task_runners"), &runners);
  // The engine's own default heap limit, not "no limit".
  EXPECT_EQ(At<int64_t>(&project, "FlutterProjectArgs.dart_old_gen_heap_size"), -1);
  // command_line_argc fills bytes 40 to 43, so the padding at 44 to 47 before command_line_argv
  // must be zero as well.
  ExpectZeroBut(&project, "FlutterProjectArgs",
                {"struct_size", "assets_path", "icu_data_path", "command_line_argc", "command_line_argv",
                 "platform_message_callback", "custom_task_runners", "dart_old_gen_heap_size"});
}

}  // namespace
}  // namespace rumo
