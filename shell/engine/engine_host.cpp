/*
 * Runs a Flutter engine for the shell and carries calls both ways. Start fills a callback table
 * with functions that recover the host from `user_data`, then runs the engine; the tasks it posts
 * go into a queue ordered by due time, which the main loop empties through RunExpiredTasks.
 * Messages, input events and texture calls to the engine hold engine_mutex_ and check running_, so
 * Shutdown cannot take the handle away beneath them. The task queue and the texture map have
 * mutexes of their own, because the engine reaches them from its callbacks.
 */
#include "shell/engine/engine_host.h"

#include <cstddef>
#include <memory>

namespace rumo {

namespace {

const char* ResultText(FlutterEngineResult result) {
  switch (result) {
    case kSuccess: return "success";
    case kInvalidLibraryVersion: return "invalid library version";
    case kInvalidArguments: return "invalid arguments";
    case kInternalInconsistency: return "internal inconsistency";
  }
  // The result comes from a library across a C ABI, so a value outside the cases is possible and
  // still needs a text.
  return "unknown result";
}

// What a reply callback needs, owned by the callback until the reply comes.
struct ReplyContext {
  std::function<void(Bytes)> on_reply;
};

}  // namespace

// The constructing thread is recorded here once and for all; OnMainThread compares against it,
// both for Send and for the engine's question about its task runner.
EngineHost::EngineHost(Callbacks callbacks)
    : callbacks_(std::move(callbacks)), main_thread_(std::this_thread::get_id()) {}

EngineHost::~EngineHost() { Shutdown(); }

Status EngineHost::Start(const Config& config) {
  EngineStartArgs::Callbacks callbacks;
  // The engine's callbacks are plain C function pointers, so the lambdas below capture nothing and
  // get the host back from this pointer. They call the renderer members of callbacks_ unchecked,
  // so those must be set; only `wake` and `on_semantics_update` are tested before use.
  callbacks.user_data = this;
  callbacks.make_current = [](void* u) { return static_cast<EngineHost*>(u)->callbacks_.make_current(); };
  callbacks.clear_current = [](void* u) { return static_cast<EngineHost*>(u)->callbacks_.clear_current(); };
  callbacks.present = [](void* u) { return static_cast<EngineHost*>(u)->callbacks_.present(); };
  callbacks.make_resource_current = [](void* u) {
    return static_cast<EngineHost*>(u)->callbacks_.make_resource_current();
  };
  callbacks.gl_proc_resolver = [](void* u, const char* name) {
    return static_cast<EngineHost*>(u)->callbacks_.proc_address(name);
  };
  callbacks.external_texture_frame = &EngineHost::OnTextureFrame;
  callbacks.runs_task_on_current_thread = &EngineHost::RunsTasksOnCurrentThread;
  callbacks.post_task = &EngineHost::PostTask;
  callbacks.platform_message = &EngineHost::OnPlatformMessage;
  callbacks.update_semantics = &EngineHost::OnSemanticsUpdate;
  // Held by the host and not by this call, since the engine goes on reading these structs and
  // strings after FlutterEngineRun returns.
  start_args_ = std::make_unique<EngineStartArgs>(callbacks, config.assets_path, config.icu_data_path, config.arguments);

  // Held across the whole run call, and std::mutex is not recursive: a callback the engine makes
  // from inside FlutterEngineRun must not take this lock. PostTask takes only tasks_mutex_ for
  // that reason.
  std::lock_guard lock(engine_mutex_);
  FlutterEngineResult result = FlutterEngineRun(FLUTTER_ENGINE_VERSION, &start_args_->renderer(), &start_args_->project(),
                                                this, &engine_);
  if (result != kSuccess || !engine_) {
    engine_ = nullptr;
    return Error(std::string("engine run returned: ") + ResultText(result));
  }
  // Set last, once the handle is valid. After a failed start it stays false, so sends report an
  // error and Shutdown has nothing to do.
  running_ = true;
  return Status::Ok();
}

void EngineHost::Shutdown() {
  std::lock_guard lock(engine_mutex_);
  // Makes a second call harmless, such as the destructor's after an explicit Shutdown, and covers
  // a host that never started.
  if (!running_) return;
  // Cleared before the engine goes down, because Send and RunExpiredTasks read this atomic without
  // the lock.
  running_ = false;
  FlutterEngineShutdown(engine_);
  engine_ = nullptr;
  // Emptied after the engine's shutdown has returned, so tasks posted while it was shutting down
  // are dropped too. The lock order here is engine_mutex_, then tasks_mutex_; taking them the
  // other way round elsewhere could deadlock.
  std::lock_guard tasks_lock(tasks_mutex_);
  tasks_ = {};  // tasks of a shut-down engine must never run
}

// The engine may post before FlutterEngineRun has returned the handle; such
// tasks wait here like any other until the main loop runs them.
void EngineHost::PostTask(FlutterTask task, uint64_t target_time, void* user_data) {
  auto* self = static_cast<EngineHost*>(user_data);
  {
    std::lock_guard lock(self->tasks_mutex_);
    // The counter breaks ties, since a priority queue alone gives no order among equals: two tasks
    // due at 100 with orders 4 and 5 run as 4, then 5. It is advanced under the lock, so no two
    // tasks share a number.
    self->tasks_.push(PendingTask{target_time, self->task_order_++, task});
  }
  // Called after the lock is released, so a main loop that wakes at once can take tasks_mutex_
  // without waiting for this thread.
  if (self->callbacks_.wake) self->callbacks_.wake();
}

bool EngineHost::RunsTasksOnCurrentThread(void* user_data) {
  return static_cast<EngineHost*>(user_data)->OnMainThread();
}

void EngineHost::RunExpiredTasks() {
  for (;;) {
    FlutterTask task;
    {
      std::lock_guard lock(tasks_mutex_);
      // The clock is read anew for each task, so a task posted by the one just run is also run in
      // this call if it is already due. The first task that is not yet due ends the loop, as the
      // queue keeps the earliest on top.
      if (tasks_.empty() || tasks_.top().due > FlutterEngineGetCurrentTime()) return;
      task = tasks_.top().task;
      tasks_.pop();
    }
    // Tasks run without the engine-wide lock: they call back into the shell,
    // which may send messages. Shutdown happens on this thread too.
    if (!running_) return;
    FlutterEngineRunTask(engine_, &task);
  }
}

uint64_t EngineHost::NanosUntilNextTask() const {
  std::lock_guard lock(tasks_mutex_);
  if (tasks_.empty()) return UINT64_MAX;
  uint64_t now = FlutterEngineGetCurrentTime();
  // The comparison comes first because the subtraction is unsigned and would wrap for an overdue
  // task. Due at 1500 with now at 1200 gives 300; due at 1000 gives 0.
  return tasks_.top().due <= now ? 0 : tasks_.top().due - now;
}

void EngineHost::OnPlatformMessage(const FlutterPlatformMessage* message, void* user_data) {
  auto* self = static_cast<EngineHost*>(user_data);
  // Nothing is read beyond the struct_size the engine gives: a message too
  // short to carry its payload is no message; one without a handle wants no
  // reply.
  if (message->struct_size < offsetof(FlutterPlatformMessage, message_size) + sizeof(size_t)) return;
  Bytes bytes(message->message, message->message + message->message_size);
  const FlutterPlatformMessageResponseHandle* handle =
      message->struct_size >= sizeof(FlutterPlatformMessage) ? message->response_handle : nullptr;
  // The payload was copied into `bytes`, so the handler may keep it after the engine's message is
  // gone. The reply function holds only the host pointer and the handle, and may be called later
  // than this callback returns; the host must still exist then.
  self->callbacks_.on_message(message->channel, std::move(bytes), [self, handle](Bytes reply) {
    if (handle) self->Respond(handle, reply);
  });
}

void EngineHost::Respond(const FlutterPlatformMessageResponseHandle* handle, const Bytes& reply) {
  std::lock_guard lock(engine_mutex_);
  // A reply that comes after the shutdown is dropped, as there is no engine left to take it.
  if (!running_) return;
  FlutterEngineSendPlatformMessageResponse(engine_, handle, reply.data(), reply.size());
}

Status EngineHost::Send(const std::string& channel, const Bytes& message) {
  if (OnMainThread()) return SendNow(channel, message);
  // Platform messages go to the engine on its platform thread. Whether the
  // engine still runs is told now; a message overtaken by the shutdown is
  // dropped, as one sent just before it would be.
  if (!running_) return Error("failed to send message");
  // Channel and message are captured by value, since the caller's may be gone when the main loop
  // gets here. The work holds a plain `this`, so the host must outlive it.
  callbacks_.post_to_main([this, channel, message] {
    // Fails only when the engine has shut down meanwhile.
    static_cast<void>(SendNow(channel, message));
  });
  return Status::Ok();
}

Status EngineHost::SendNow(const std::string& channel, const Bytes& message) {
  std::lock_guard lock(engine_mutex_);
  // Checked again under the lock: the test in Send was made without it, and the engine may have
  // shut down while the work was queued.
  if (!running_) return Error("failed to send message");
  // The struct borrows the channel and the bytes, which live until the call returns. The null
  // response handle says that no reply is wanted.
  FlutterPlatformMessage m{sizeof(FlutterPlatformMessage), channel.c_str(), message.data(), message.size(), nullptr};
  if (FlutterEngineSendPlatformMessage(engine_, &m) != kSuccess) return Error("failed to send message");
  return Status::Ok();
}

Status EngineHost::SendWithReply(const std::string& channel, const Bytes& message,
                                 std::function<void(Bytes)> on_reply) {
  std::lock_guard lock(engine_mutex_);
  if (!running_) return Error("failed to send message");
  // The context crosses the C ABI as a raw pointer. Until the send has succeeded this unique_ptr
  // owns it, so both error returns below free it.
  auto context = std::make_unique<ReplyContext>(ReplyContext{std::move(on_reply)});
  FlutterPlatformMessageResponseHandle* handle = nullptr;
  auto callback = [](const uint8_t* data, size_t size, void* user_data) {
    // Takes the context back, so it is freed after the one reply, even if on_reply throws. A
    // second call with the same pointer would use freed memory.
    std::unique_ptr<ReplyContext> ctx(static_cast<ReplyContext*>(user_data));
    ctx->on_reply(Bytes(data, data + size));
  };
  if (FlutterPlatformMessageCreateResponseHandle(engine_, callback, context.get(), &handle) != kSuccess) {
    return Error("failed to send message");
  }
  FlutterPlatformMessage m{sizeof(FlutterPlatformMessage), channel.c_str(), message.data(), message.size(), handle};
  FlutterEngineResult sent = FlutterEngineSendPlatformMessage(engine_, &m);
  // Released whether or not the send succeeded; the handle made above belongs to this function,
  // and releasing it before the send would leave `m` pointing at a dead handle.
  FlutterPlatformMessageReleaseResponseHandle(engine_, handle);
  if (sent != kSuccess) return Error("failed to send message");
  context.release();  // now owned by the reply callback
  return Status::Ok();
}

void EngineHost::UpdateLocales(const std::vector<FlutterLocale>& locales) {
  // The engine wants an array of pointers, not of structs. They point into `locales`, which
  // outlives the call.
  std::vector<const FlutterLocale*> pointers;
  for (const auto& l : locales) pointers.push_back(&l);
  std::lock_guard lock(engine_mutex_);
  if (running_) FlutterEngineUpdateLocales(engine_, pointers.data(), pointers.size());
}

Status EngineHost::SetSemanticsEnabled(bool enabled) {
  std::lock_guard lock(engine_mutex_);
  if (!running_) return Error("the engine has shut down");
  FlutterEngineResult result = FlutterEngineUpdateSemanticsEnabled(engine_, enabled);
  if (result != kSuccess) return Error(std::string("enabling semantics: ") + ResultText(result));
  return Status::Ok();
}

Status EngineHost::DispatchSemanticsAction(int32_t node_id, FlutterSemanticsAction action) {
  std::lock_guard lock(engine_mutex_);
  if (!running_) return Error("the engine has shut down");
  FlutterEngineResult result =
      FlutterEngineDispatchSemanticsAction(engine_, static_cast<uint64_t>(node_id), action, nullptr, 0);
  if (result != kSuccess) return Error(std::string("semantics action: ") + ResultText(result));
  return Status::Ok();
}

void EngineHost::OnSemanticsUpdate(const FlutterSemanticsUpdate2* update, void* user_data) {
  auto* self = static_cast<EngineHost*>(user_data);
  if (self->callbacks_.on_semantics_update) self->callbacks_.on_semantics_update(update);
}

void EngineHost::SendWindowMetrics(const FlutterWindowMetricsEvent& event) {
  std::lock_guard lock(engine_mutex_);
  if (running_) FlutterEngineSendWindowMetricsEvent(engine_, &event);
}

void EngineHost::SendPointerEvent(const FlutterPointerEvent& event) {
  std::lock_guard lock(engine_mutex_);
  if (running_) FlutterEngineSendPointerEvent(engine_, &event, 1);
}

void EngineHost::SendKeyEvent(const FlutterKeyEvent& event, std::function<void(bool handled)> on_answer) {
  using Answer = std::function<void(bool)>;
  // On the heap because the answer may come after this function has returned. Ownership goes one
  // of two ways: to the engine's callback if the event is taken, or back to this function if not,
  // so on_answer is called by one side only.
  auto answer = std::make_unique<Answer>(std::move(on_answer));
  // Stands as the result when the engine is not running, so that case takes the same path as a
  // refused event and answers false.
  FlutterEngineResult result = kInternalInconsistency;
  {
    std::lock_guard lock(engine_mutex_);
    if (running_) {
      result = FlutterEngineSendKeyEvent(
          engine_, &event,
          [](bool handled, void* user_data) {
            std::unique_ptr<Answer> owned(static_cast<Answer*>(user_data));
            (*owned)(handled);
          },
          answer.get());
    }
  }
  // Outside the locked block, so that an on_answer called with false may itself call the host
  // without blocking on engine_mutex_.
  if (result == kSuccess) {
    answer.release();  // the engine's callback owns it now
  } else {
    (*answer)(false);
  }
}

Status EngineHost::NotifyDisplays(const std::vector<FlutterEngineDisplay>& displays) {
  std::lock_guard lock(engine_mutex_);
  if (!running_) return Error("the engine is not running");
  // The only update type the engine takes; each one replaces its whole list.
  if (FlutterEngineNotifyDisplayUpdate(engine_, kFlutterEngineDisplaysUpdateTypeStartup, displays.data(),
                                       displays.size()) != kSuccess) {
    return Error("the engine refused the displays");
  }
  return Status::Ok();
}

Status EngineHost::RegisterExternalTexture(int64_t id, TextureFrame frame) {
  {
    std::lock_guard lock(textures_mutex_);
    // Stored before the engine hears of the id, so a frame request that follows at once finds its
    // function. For an id already present emplace changes nothing, and the first registration
    // stays in force.
    if (!textures_.emplace(id, std::move(frame)).second) return Error("texture already registered");
  }
  std::lock_guard lock(engine_mutex_);
  if (running_ && FlutterEngineRegisterExternalTexture(engine_, id) == kSuccess) return Status::Ok();
  // Undoes the entry made above, so the id can be registered again after a failure. This takes
  // textures_mutex_ inside engine_mutex_; code holding textures_mutex_ must therefore not go on to
  // take the other.
  std::lock_guard textures_lock(textures_mutex_);
  textures_.erase(id);
  return Error("failed to register texture");
}

Status EngineHost::UnregisterExternalTexture(int64_t id) {
  {
    std::lock_guard lock(engine_mutex_);
    // The engine is told first and the function erased afterwards, so it stays available while the
    // engine may still ask for the texture. A request that comes later finds no entry and gets
    // false.
    if (running_) FlutterEngineUnregisterExternalTexture(engine_, id);
  }
  std::lock_guard lock(textures_mutex_);
  if (!textures_.erase(id)) return Error("texture not registered");
  return Status::Ok();
}

Status EngineHost::MarkExternalTextureFrameAvailable(int64_t id) {
  std::lock_guard lock(engine_mutex_);
  if (!running_ || FlutterEngineMarkExternalTextureFrameAvailable(engine_, id) != kSuccess) {
    return Error("failed to mark texture frame available");
  }
  return Status::Ok();
}

bool EngineHost::OnTextureFrame(void* user_data, int64_t id, size_t width, size_t height, FlutterOpenGLTexture* out) {
  auto* self = static_cast<EngineHost*>(user_data);
  TextureFrame frame;
  {
    std::lock_guard lock(self->textures_mutex_);
    auto it = self->textures_.find(id);
    if (it == self->textures_.end()) return false;
    // Copied under the lock and called without it: the function may then use the texture methods
    // itself, and an unregister on another thread cannot destroy it in mid-call.
    frame = it->second;
  }
  return frame(width, height, out);
}

}  // namespace rumo
