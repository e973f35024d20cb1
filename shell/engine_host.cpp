/*
 * Runs the engine on behalf of the shell and carries traffic both ways. Start passes this object
 * as user data, so the captureless callbacks can cast it back and forward to callbacks_. The
 * engine posts tasks into a queue ordered by due time, and the main loop drains it through
 * RunExpiredTasks. Calls that send something to the engine take engine_mutex_ and check running_,
 * so they do nothing or return an error before Start succeeds and after Shutdown. The queue has
 * its own mutex, which lets tasks be posted while engine_mutex_ is held.
 */
#include "shell/engine_host.h"

#include <memory>

namespace rumo {

namespace {

const char* ResultText(RumoEngineResult result) {
  switch (result) {
    case kRumoEngineSuccess: return "success";
    case kRumoEngineInvalidLibraryVersion: return "invalid library version";
    case kRumoEngineInvalidArguments: return "invalid arguments";
    case kRumoEngineInternalInconsistency: return "internal inconsistency";
  }
  // Reached when the engine returns a value outside the enumerators.
  return "unknown result";
}

// What a reply callback needs, owned by the callback until the reply comes.
struct ReplyContext {
  EngineHost* host;
  std::function<void(Bytes)> on_reply;
};

}  // namespace

EngineHost::EngineHost(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

EngineHost::~EngineHost() { Shutdown(); }

Status EngineHost::Start(const Config& config) {
  renderer_.struct_size = sizeof(renderer_);
  renderer_.make_current = [](void* u) { return static_cast<EngineHost*>(u)->callbacks_.make_current(); };
  renderer_.clear_current = [](void* u) { return static_cast<EngineHost*>(u)->callbacks_.clear_current(); };
  renderer_.present = [](void* u) { return static_cast<EngineHost*>(u)->callbacks_.present(); };
  // Framebuffer 0 is OpenGL's default framebuffer, so frames go straight to the current surface.
  renderer_.fbo_callback = [](void*) -> uint32_t { return 0; };
  renderer_.make_resource_current = [](void* u) {
    return static_cast<EngineHost*>(u)->callbacks_.make_resource_current();
  };
  renderer_.gl_proc_resolver = [](void* u, const char* name) {
    return static_cast<EngineHost*>(u)->callbacks_.proc_address(name);
  };

  runner_.struct_size = sizeof(runner_);
  runner_.user_data = this;
  runner_.runs_task_on_current_thread_callback = [](void*) { return true; };
  runner_.post_task_callback = &EngineHost::PostTask;

  // The strings are copied into a member first and the pointers taken only afterwards: growing the
  // string vector later would leave argv_ dangling.
  argv_storage_ = config.arguments;
  argv_.clear();
  for (const auto& a : argv_storage_) argv_.push_back(a.c_str());

  RumoProjectArgs args{};
  args.struct_size = sizeof(args);
  args.assets_path = config.assets_path.c_str();
  args.icu_data_path = config.icu_data_path.c_str();
  args.command_line_argc = static_cast<int>(argv_.size());
  args.command_line_argv = argv_.data();
  args.platform_message_callback = &EngineHost::OnPlatformMessage;
  args.platform_task_runner = &runner_;
  args.aot_library_path = config.aot_library_path.empty() ? nullptr : config.aot_library_path.c_str();
  args.close_request_callback = [](void* u) {
    auto* self = static_cast<EngineHost*>(u);
    if (self->callbacks_.on_close_request) self->callbacks_.on_close_request();
  };

  // Held until engine_ and running_ are both set, so a Send from another thread waits for the
  // outcome. The mutex is not recursive: a callback that runs on this thread during the call must
  // not use the sending methods.
  std::lock_guard lock(engine_mutex_);
  RumoEngineResult result = RumoEngineRun(RUMO_ENGINE_VERSION, &renderer_, &args, this, &engine_);
  if (result != kRumoEngineSuccess) {
    engine_ = nullptr;
    return Error(std::string("engine run returned: ") + ResultText(result));
  }
  running_ = true;
  return Status::Ok();
}

void EngineHost::Shutdown() {
  std::lock_guard lock(engine_mutex_);
  // Makes a second call harmless, such as the destructor's after an explicit Shutdown, and covers
  // a host that never started.
  if (!running_) return;
  running_ = false;
  RumoEngineShutdown(engine_);
  engine_ = nullptr;
  // Taken only after the engine has stopped, so tasks posted during its shutdown can still enter
  // the queue and are then dropped with the rest. Code that needs both locks must keep this order,
  // engine_mutex_ before tasks_mutex_.
  std::lock_guard tasks_lock(tasks_mutex_);
  tasks_ = {};  // tasks of a shut-down engine must never run
}

void EngineHost::PostTask(RumoTask task, uint64_t target_time, void* user_data) {
  auto* self = static_cast<EngineHost*>(user_data);
  {
    std::lock_guard lock(self->tasks_mutex_);
    // The running number breaks ties: two tasks due at 500 with orders 3 and 4 run as 3, then 4.
    self->tasks_.push(PendingTask{target_time, self->task_order_++, task});
  }
  // Called after the queue lock is released, so the wake function may itself ask for
  // NanosUntilNextTask.
  if (self->callbacks_.wake) self->callbacks_.wake();
}

void EngineHost::RunExpiredTasks() {
  for (;;) {
    RumoTask task;
    {
      std::lock_guard lock(tasks_mutex_);
      // The clock is read anew on each pass, so a task that falls due while another runs is still
      // handled in this call.
      if (tasks_.empty() || tasks_.top().due > RumoEngineGetCurrentTime()) return;
      task = tasks_.top().task;
      tasks_.pop();
    }
    // Tasks run without the engine-wide lock: they call back into the shell,
    // which may send messages.
    if (!running_) return;
    RumoEngineRunTask(engine_, &task);
  }
}

uint64_t EngineHost::NanosUntilNextTask() const {
  std::lock_guard lock(tasks_mutex_);
  if (tasks_.empty()) return UINT64_MAX;
  uint64_t now = RumoEngineGetCurrentTime();
  // The comparison keeps the unsigned subtraction from wrapping: due 1500 at time 1000 gives 500,
  // while due 900 gives 0.
  return tasks_.top().due <= now ? 0 : tasks_.top().due - now;
}

void EngineHost::OnPlatformMessage(const RumoPlatformMessage* message, void* user_data) {
  auto* self = static_cast<EngineHost*>(user_data);
  Bytes bytes(message->message, message->message + message->message_size);
  const RumoPlatformMessageResponseHandle* handle = message->response_handle;
  // The message bytes are copied, but the responder keeps only raw pointers to this host and the
  // handle, so it must not be called after the host is destroyed.
  self->callbacks_.on_message(message->channel, std::move(bytes), [self, handle](Bytes reply) {
    if (handle) self->Respond(handle, reply);
  });
}

void EngineHost::Respond(const RumoPlatformMessageResponseHandle* handle, const Bytes& reply) {
  std::lock_guard lock(engine_mutex_);
  // A reply that arrives after shutdown is dropped silently.
  if (!running_) return;
  RumoEngineSendPlatformMessageResponse(engine_, handle, reply.data(), reply.size());
}

Status EngineHost::Send(const std::string& channel, const Bytes& message) {
  std::lock_guard lock(engine_mutex_);
  if (!running_) return Error("failed to send message");
  // The struct borrows the caller's channel and bytes for the call; the null last member means no
  // reply is wanted.
  RumoPlatformMessage m{sizeof(RumoPlatformMessage), channel.c_str(), message.data(), message.size(), nullptr};
  if (RumoEngineSendPlatformMessage(engine_, &m) != kRumoEngineSuccess) return Error("failed to send message");
  return Status::Ok();
}

Status EngineHost::SendWithReply(const std::string& channel, const Bytes& message,
                                 std::function<void(Bytes)> on_reply) {
  std::lock_guard lock(engine_mutex_);
  if (!running_) return Error("failed to send message");
  // Stays owned here until the send succeeds, so both error returns below free it.
  auto context = std::make_unique<ReplyContext>(ReplyContext{this, std::move(on_reply)});
  RumoPlatformMessageResponseHandle* handle = nullptr;
  auto callback = [](const uint8_t* data, size_t size, void* user_data) {
    // Takes ownership back, so the context is freed once on_reply returns.
    std::unique_ptr<ReplyContext> ctx(static_cast<ReplyContext*>(user_data));
    ctx->on_reply(Bytes(data, data + size));
  };
  if (RumoPlatformMessageCreateResponseHandle(engine_, callback, context.get(), &handle) != kRumoEngineSuccess) {
    return Error("failed to send message");
  }
  RumoPlatformMessage m{sizeof(RumoPlatformMessage), channel.c_str(), message.data(), message.size(), handle};
  RumoEngineResult sent = RumoEngineSendPlatformMessage(engine_, &m);
  // Releases the handle whether or not the send succeeded, which is why the result is checked only
  // afterwards.
  RumoPlatformMessageReleaseResponseHandle(engine_, handle);
  if (sent != kRumoEngineSuccess) return Error("failed to send message");
  context.release();  // now owned by the reply callback
  return Status::Ok();
}

void EngineHost::UpdateLocales(const std::vector<RumoLocale>& locales) {
  // The engine takes an array of pointers; these point into locales, which outlives the call.
  std::vector<const RumoLocale*> pointers;
  for (const auto& l : locales) pointers.push_back(&l);
  std::lock_guard lock(engine_mutex_);
  if (running_) RumoEngineUpdateLocales(engine_, pointers.data(), pointers.size());
}

void EngineHost::SendWindowMetrics(size_t width, size_t height, double pixel_ratio) {
  RumoWindowMetricsEvent event{sizeof(RumoWindowMetricsEvent), width, height, pixel_ratio};
  std::lock_guard lock(engine_mutex_);
  // Metrics sent while no engine runs are lost without an error, so the caller has to send them
  // again after Start.
  if (running_) RumoEngineSendWindowMetricsEvent(engine_, &event);
}

void EngineHost::SendPointerEvent(const RumoPointerEvent& event) {
  std::lock_guard lock(engine_mutex_);
  if (running_) RumoEngineSendPointerEvent(engine_, &event, 1);
}

}  // namespace rumo
