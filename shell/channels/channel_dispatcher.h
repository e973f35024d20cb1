// Routes platform messages from the engine to channels, runs each method call
// on a task of its own, and hands every reply back to the main thread.
//
// Every message gets exactly one reply: a success or error envelope, or the
// empty reply for a method without handler, an unknown channel or bytes that
// do not decode (each with a diagnostic line).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "shell/base/main_queue.h"
#include "shell/base/mutex.h"
#include "shell/base/task_pool.h"
#include "shell/channels/messenger.h"
#include "shell/channels/serve_call.h"
#include "shell/channels/standard_codec.h"

namespace rumo {

class ChannelDispatcher : public Messenger {
 public:
  // Completes one incoming message; called once, on the main thread or on
  // the task that ran the handler. An empty reply is an empty byte list.
  using Responder = ::rumo::Responder;
  // A handler for a channel with its own codec, run on the main thread; a
  // fault it throws is logged and answered with the empty reply.
  using RawHandler = ::rumo::RawHandler;

  ChannelDispatcher(TaskPool& tasks, MainQueue& main, MethodChannel::Sender sender);

  std::shared_ptr<MethodChannel> OpenChannel(std::string name) override;
  void OpenMessageChannel(std::string name, MessageHandler handler) override;

  // Serves `channel` with a handler that sees the raw bytes (system channels).
  void SetRawHandler(std::string channel, RawHandler handler);

  // Called on the main thread for each message from the Flutter side.
  void Dispatch(const std::string& channel, Bytes message, Responder respond);

  // Sends an encoded message to the Flutter side without asking for a reply.
  Status Send(const std::string& channel, Bytes message) { return sender_(channel, std::move(message)); }

 private:
  void RunCall(const std::shared_ptr<MethodChannel>& channel, const Bytes& message, Responder& respond);

  // Hands a handler's reply to the engine without overtaking what the call
  // sent before it.
  void Reply(Responder& respond, Bytes reply);

  TaskPool& tasks_;
  MainQueue& main_;
  MethodChannel::Sender sender_;
  SharedMutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<MethodChannel>> channels_ GUARDED_BY(mutex_);
  std::unordered_map<std::string, RawHandler> raw_handlers_ GUARDED_BY(mutex_);
  std::unordered_map<std::string, MessageHandler> message_handlers_ GUARDED_BY(mutex_);
};

}  // namespace rumo
