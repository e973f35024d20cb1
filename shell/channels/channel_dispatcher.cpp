#include "shell/channels/channel_dispatcher.h"

#include "shell/base/logger.h"

namespace rumo {

ChannelDispatcher::ChannelDispatcher(TaskPool& tasks, MainQueue& main, MethodChannel::Sender sender)
    : tasks_(tasks), main_(main), sender_(std::move(sender)) {}

std::shared_ptr<MethodChannel> ChannelDispatcher::OpenChannel(std::string name) {
  auto channel = std::make_shared<MethodChannel>(name, sender_);
  WriterLock lock(mutex_);
  channels_[std::move(name)] = channel;
  return channel;
}

void ChannelDispatcher::OpenMessageChannel(std::string name, MessageHandler handler) {
  WriterLock lock(mutex_);
  message_handlers_[std::move(name)] = std::move(handler);
}

void ChannelDispatcher::SetRawHandler(std::string channel, RawHandler handler) {
  WriterLock lock(mutex_);
  raw_handlers_[std::move(channel)] = std::move(handler);
}

void ChannelDispatcher::Dispatch(const std::string& channel_name, Bytes message, Responder respond) {
  std::shared_ptr<MethodChannel> channel;
  RawHandler raw;
  MessageHandler on_message;
  {
    ReaderLock lock(mutex_);
    if (auto it = channels_.find(channel_name); it != channels_.end()) {
      channel = it->second;
    } else if (auto message_it = message_handlers_.find(channel_name); message_it != message_handlers_.end()) {
      on_message = message_it->second;
    } else if (auto raw_it = raw_handlers_.find(channel_name); raw_it != raw_handlers_.end()) {
      raw = raw_it->second;
    }
  }
  if (raw) {
    ServeRaw(channel_name, message, std::move(respond), raw);
    return;
  }
  if (on_message) {
    tasks_.Submit([this, on_message = std::move(on_message), message = std::move(message),
                   respond = std::move(respond)]() mutable {
      Reply(respond, on_message(message));
    });
    return;
  }
  if (!channel) {
    PrintLine("rumo: no handler registered for channel '" + channel_name + "'; sending the empty reply");
    respond({});
    return;
  }
  tasks_.Submit([this, channel = std::move(channel), message = std::move(message),
                 respond = std::move(respond)]() mutable { RunCall(channel, message, respond); });
}

void ChannelDispatcher::RunCall(const std::shared_ptr<MethodChannel>& channel, const Bytes& message,
                                Responder& respond) {
  EncodedMethodHandler encoded;
  if (channel->HasEncodedHandlers()) {
    if (auto method = PeekMethodName(message)) encoded = channel->FindEncoded(*method);
  }
  if (!encoded) {
    Reply(respond, AnswerMethodCall(channel->name(), message,
                                    [&channel](const MethodCall& call) { return channel->Call(call); }));
    return;
  }
  // Checked whole first, so that the handler reads only sound bytes and a
  // malformed message gets the empty reply as on the other path.
  auto call = ReadMethodCallView(message);
  if (!call) {
    Reply(respond, ReplyForUndecodable(channel->name(), "a method call", call.error()));
    return;
  }
  Reply(respond, AnswerCall({channel->name(), call->method}, StandardErrorReply, [&]() -> Answer {
          return encoded(EncodedCall{call->method, call->arguments, call->map});
        }));
}

void ChannelDispatcher::Reply(Responder& respond, Bytes reply) {
  // The engine takes a response on any thread (it hands it to its UI
  // thread), so the reply goes from this task, saving two thread crossings.
  // Messages to the Flutter side, though, go through the main queue: while
  // any of them (an event this call sent, say) has not been sent yet, the
  // reply queues behind them, so that it never overtakes them.
  // Only the hand-over is left: the next call may have this worker, which
  // saves starting a thread when that call comes in before it is back.
  TaskPool::FinishingTask();
  if (main_.Idle()) {
    respond(std::move(reply));
    return;
  }
  main_.Post([respond = std::move(respond), reply = std::move(reply)]() mutable { respond(std::move(reply)); });
}

}  // namespace rumo
