#include "shell/host/run.h"

#include <GLFW/glfw3.h>
#if defined(__APPLE__)
#define GLFW_EXPOSE_NATIVE_COCOA
#include <GLFW/glfw3native.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "shell/base/executable_path.h"
#include "shell/channels/channel_dispatcher.h"
#include "shell/engine/engine_host.h"
#include "shell/framework/key_embedder_responder.h"
#include "shell/host/accessibility.h"
#include "shell/platform/linux/glib_loop.h"
#include "shell/window/glfw_window_services.h"
#if !defined(__APPLE__)
#include "shell/platform/linux/ibus_input_method.h"
#endif
#include "shell/base/logger.h"
#include "shell/base/main_queue.h"
#include "shell/base/task_pool.h"
#include "shell/engine/locale.h"
#include "shell/framework/settings_source.h"
#include "shell/framework/system_channels.h"
#include "shell/host/termination_signals.h"
#include "shell/platform/linux/main_loop_wait.h"
#include "shell/window/window.h"
#include "shell/window/window_input.h"

namespace rumo {

namespace {

// The application's name when the options give none.
constexpr const char* kDefaultApplicationName = "rumo";

struct Settings {
  int width = 800;
  int height = 600;
  std::vector<std::string> vm_arguments;
  IconProvider icon_provider;
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::string app_name = kDefaultApplicationName;
};

Result<Settings> ReadOptions(const std::vector<Option>& options) {
  Settings settings;
  for (const auto& option : options) {
    std::visit(
        [&settings](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, InitialDimensionsOption>) {
            settings.width = o.width;
            settings.height = o.height;
          } else if constexpr (std::is_same_v<T, VmArgumentsOption>) {
            settings.vm_arguments.insert(settings.vm_arguments.end(), o.arguments.begin(), o.arguments.end());
          } else if constexpr (std::is_same_v<T, WindowIconOption>) {
            settings.icon_provider = o.provider;
          } else if constexpr (std::is_same_v<T, AddPluginOption>) {
            settings.plugins.push_back(o.plugin);
          } else if constexpr (std::is_same_v<T, ApplicationNameOption>) {
            settings.app_name = o.name;
          }
        },
        option);
  }
  if (settings.width < 1) return Error("invalid initial value for width, must be 1 or greater.");
  if (settings.height < 1) return Error("invalid initial value for height, must be 1 or greater.");
  return settings;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A missing file ends the start with this one line (status 1): the engine
// would refuse it with a result that names nothing.
Error MissingFile(const std::string& what) { return Error("error: " + what); }

// Where the Flutter application lies: beside the resolved executable.
struct FlutterApp {
  std::string assets_path;
  std::string icu_data_path;
  std::string aot_library_path;  // empty unless the engine runs compiled code
};

// The compiled code: beside the path the process was started by (a link or
// a copy of the executable may have its own), else beside the resolved
// executable, where the other files are.
Result<std::string> FindCompiledCode(const std::string& executable_dir) {
  std::vector<std::string> places;
  if (auto started = InvocationPath()) places.push_back(DirectoryOf(*started) + "/libapp.so");
  std::string beside_executable = executable_dir + "/libapp.so";
  if (places.empty() || places.front() != beside_executable) places.push_back(beside_executable);
  for (const auto& place : places) {
    if (Exists(place)) return place;
  }
  std::string where = places.front();
  if (places.size() > 1) where += " (nor beside the executable: " + places.back() + ")";
  return MissingFile("the Flutter application's compiled code is missing: " + where);
}

Result<FlutterApp> LocateFlutterApp() {
  auto executable = ExecutablePath();
  if (!executable) return Error::Wrap("failed to resolve path for executable", executable.error());
  auto resolved = ResolveSymlinks(*executable);
  if (!resolved) return Error::Wrap("failed to resolve path for executable", resolved.error());
  std::string dir = DirectoryOf(*resolved);
  FlutterApp app{dir + "/flutter_assets", dir + "/icudtl.dat", ""};
  if (!IsDirectory(app.assets_path)) {
    return MissingFile("the Flutter application's assets are missing: " + app.assets_path);
  }
  if (!IsFile(app.icu_data_path)) return MissingFile("the engine's ICU data is missing: " + app.icu_data_path);
  if (FlutterEngineRunsAOTCompiledDartCode()) {
    auto compiled = FindCompiledCode(dir);
    if (!compiled) return compiled.error();
    app.aot_library_path = std::move(compiled.value());
    return app;
  }
  // A debug (JIT) engine runs the kernel snapshot and refuses to start
  // without it, saying no more than that it found no project to run.
  std::string kernel = app.assets_path + "/kernel_blob.bin";
  if (!Exists(kernel)) {
    return MissingFile("the Flutter application's kernel snapshot is missing: " + kernel +
                       " (`flutter build bundle` makes it)");
  }
  return app;
}

// The application's name as assistive technology lists it: the name of the
// executable.
std::string ExecutableName() {
  auto executable = ExecutablePath();
  if (!executable) return kDefaultApplicationName;
  std::string path = *executable;
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The window's content on screen, for the extents of accessible objects.
WindowFrame FrameOf(Window& window) {
  WindowFrame frame;
  glfwGetWindowPos(window.handle(), &frame.x, &frame.y);
  glfwGetWindowSize(window.handle(), &frame.width, &frame.height);
  frame.pixels_per_coordinate = window.PixelsPerCoordinate();
  return frame;
}

FlutterLocale ToEngineLocale(const Locale& locale) {
  return FlutterLocale{sizeof(FlutterLocale), locale.language.c_str(),
                    locale.country.empty() ? nullptr : locale.country.c_str(),
                    locale.script.empty() ? nullptr : locale.script.c_str(),
                    locale.variant.empty() ? nullptr : locale.variant.c_str()};
}

// What calls in flight may still reach after the window is gone: the task
// pool, the reply queue, the engine host (whose sends fail once it has shut
// down) and the dispatcher. Made once and kept until the process ends, since
// the shell does not wait for running tasks.
struct ShellState {
  explicit ShellState(Window& window)
      : engine(Callbacks(window)),
        dispatcher(tasks, main_queue,
                   [this](const std::string& channel, Bytes message) { return engine.Send(channel, message); }) {}

  static ShellState& Create(Window& window) {
    static std::unique_ptr<ShellState> state;
    state = std::make_unique<ShellState>(window);
    return *state;
  }

  EngineHost::Callbacks Callbacks(Window& window) {
    EngineHost::Callbacks callbacks;
    // The renderer callbacks run only while the engine runs, and the engine
    // is shut down before the window goes.
    callbacks.make_current = [&window] { return window.MakeCurrent(); };
    callbacks.clear_current = [&window] { return window.ClearCurrent(); };
    callbacks.present = [&window] { return window.Present(); };
    callbacks.make_resource_current = [&window] { return window.MakeResourceCurrent(); };
    callbacks.proc_address = &Window::ProcAddress;
    callbacks.on_message = [this](const std::string& channel, Bytes message, std::function<void(Bytes)> respond) {
      dispatcher.Dispatch(channel, std::move(message), std::move(respond));
    };
    callbacks.wake = WakeMainLoop;
    callbacks.post_to_main = [this](std::function<void()> work) { main_queue.Post(std::move(work)); };
    callbacks.on_semantics_update = [this](const FlutterSemanticsUpdate2* update) {
      if (semantics_sink) semantics_sink(update);
    };
    return callbacks;
  }

  TaskPool tasks;
  MainQueue main_queue{WakeMainLoop};
  EngineHost engine;  // made on the main thread, the engine's platform thread
  ChannelDispatcher dispatcher;
  // Where the engine's semantics updates go while accessibility is up (main
  // thread only).
  std::function<void(const FlutterSemanticsUpdate2*)> semantics_sink;
};

}  // namespace

Status Run(const std::vector<Option>& options) {
  auto read = ReadOptions(options);
  if (!read) return read.error();
  Settings& settings = read.value();

  // From here a logout, Ctrl+C or a closed terminal ends the run the way a
  // closed window does (its pipe ends the main loop's wait).
  auto signals = TerminationSignals::Catch();
  if (!signals) return signals.error();
  std::unique_ptr<TerminationSignals> termination = std::move(signals.value());

  if (Status s = InitWindowSystem(); !s.ok()) return s;
  SetWindowSystemUp(true);
  struct WindowSystemGuard {
    ~WindowSystemGuard() {
      SetWindowSystemUp(false);
      TerminateWindowSystem();
    }
  } window_system_guard;

  auto created = Window::Create(settings.width, settings.height, settings.app_name);
  if (!created) return created.error();
  std::unique_ptr<Window> window = std::move(created.value());

  if (settings.icon_provider) {
    auto images = settings.icon_provider();
    if (!images) return Error::Wrap("getting images from icon provider", images.error());
    window->SetIcon(*images);
  }

  auto app = LocateFlutterApp();
  if (!app) return app.error();

  auto& state = ShellState::Create(*window);
  EngineHost& engine = state.engine;
  ChannelDispatcher& dispatcher = state.dispatcher;
  MainQueue& main_queue = state.main_queue;

  EngineHost::Config config;
  config.assets_path = app->assets_path;
  config.icu_data_path = app->icu_data_path;
  // The engine runs under the application's name; the VM arguments follow.
  config.arguments.push_back(settings.app_name);
  config.arguments.insert(config.arguments.end(), settings.vm_arguments.begin(), settings.vm_arguments.end());
  if (!app->aot_library_path.empty()) {
    config.arguments.push_back("--aot-shared-library-name=" + app->aot_library_path);
  }
  if (Status s = engine.Start(config); !s.ok()) return Error::Wrap("error: the engine could not be started", s.error());

  Locale locale = DetectLocale();
  FlutterLocale engine_locale = ToEngineLocale(locale);
  engine.UpdateLocales({engine_locale});

  for (size_t i = 0; i < settings.plugins.size(); ++i) {
    if (Status s = settings.plugins[i]->InitPlugin(dispatcher); !s.ok()) {
      engine.Shutdown();
      // Those that started may hold temporaries of their own to remove.
      for (size_t started = 0; started < i; ++started) settings.plugins[started]->Shutdown();
      return Error::Wrap("failed to initialize plugin " + settings.plugins[i]->TypeName(), s.error());
    }
  }
  // The system channels live on this stack frame: the engine, the only
  // source of their messages, is shut down before the frame ends.
  GlfwWindowServices window_services(*window, main_queue);
  SystemMessenger messenger{
      [&engine](const std::string& channel, const Bytes& message) { return engine.Send(channel, message); },
      [&engine](const std::string& channel, const Bytes& message, SystemMessenger::ReplyHandler on_reply) {
        return engine.SendWithReply(channel, message, std::move(on_reply));
      }};
  SystemChannels system_channels(messenger, window_services, NavigationChannel::InitialRouteFromEnvironment());
  system_channels.Install(dispatcher);
  system_channels.SetKeyEventSender(EngineKeySender(engine));

  // The desktop's settings, now and on every change the desktop reports.
  GlibLoop glib_loop;
  auto send_settings = [&messenger](const DesktopSettings& settings) {
    messenger.Send("flutter/settings", EncodeJsonMessage(SettingsMessage(settings)));
  };
  std::unique_ptr<SettingsSource> settings_source = MakeSettingsSource();
  send_settings(settings_source->Start(send_settings));

  // The application's semantics, for assistive technology.
  AccessibilityHost accessibility_host;
  accessibility_host.app_name = ExecutableName();
  accessibility_host.window_frame = [&window] { return FrameOf(*window); };
#if defined(__APPLE__)
  accessibility_host.native_window = (void*)glfwGetCocoaWindow(window->handle());
#endif
  accessibility_host.dispatch = [&engine](int32_t id, SemanticsAction action) {
    if (Status s = engine.DispatchSemanticsAction(id, EngineAction(action)); !s.ok()) {
      RUMO_LOG("accessibility: " + s.error().message());
    }
  };
  auto accessibility =
      std::make_unique<Accessibility>(accessibility_host, [&engine] { return engine.SetSemanticsEnabled(true); });
  state.semantics_sink = [&accessibility](const FlutterSemanticsUpdate2* update) {
    accessibility->OnSemanticsUpdate(update);
  };
  system_channels.SetAnnouncer([&accessibility](const std::string& message) { accessibility->Announce(message); });
  accessibility->Start();

#if !defined(__APPLE__)
  // Pre-edit and candidate placement through IBus or Fcitx5, when one runs.
  auto input_method = std::make_unique<IbusInputMethod>(system_channels.InputMethodEventsForField());
  system_channels.SetInputMethod(input_method.get());
  input_method->Start();
  struct Detach {
    SystemChannels& channels;
    ~Detach() { channels.SetInputMethod(nullptr); }
  } detach_input_method{system_channels};
#endif
  auto input = std::make_unique<WindowInput>(*window, engine, system_channels);
  input->Install();
  system_channels.Start();

  MainLoopWait wait(glib_loop);
  wait.AddDescriptor(termination->wake_descriptor());
  while (!termination->received()) {
    engine.RunExpiredTasks();
    main_queue.RunPending();
    input->RunDueWork();
    // Any of these may have asked the window to close; nothing would wake
    // the wait for that.
    if (window->ShouldClose()) break;
    // Work posted while the turn ran has woken the wait already.
    wait.WaitAndDispatch(std::min(engine.NanosUntilNextTask(), input->NanosUntilDueWork()));
  }

  // From here a signal takes its default action: a second request to end
  // does not wait for the first.
  int signal = termination->received();
  termination.reset();
  PrintLine(signal ? "rumo: " + TerminationSignals::Name(signal) + " received; shutting down"
                   : "rumo: the window was closed; shutting down");
  engine.Shutdown();
  for (const auto& plugin : settings.plugins) plugin->Shutdown();
  state.semantics_sink = nullptr;
  system_channels.SetAnnouncer(nullptr);
  accessibility.reset();
  input.reset();
  window.reset();
  return Status::Ok();
}

}  // namespace rumo
