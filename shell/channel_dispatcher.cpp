/*
 * Looks up the target of each incoming message by channel name, runs method calls on the task pool
 * and posts their replies to the main queue. The two handler maps are shared between threads under
 * one mutex, held only for the lookup or the insertion and never while a handler runs. Raw
 * handlers and unknown channels are answered directly on the thread that called Dispatch.
 */
#include "shell/channel_dispatcher.h"

#include <exception>
#include <mutex>

#include "shell/logger.h"

namespace rumo {

ChannelDispatcher::ChannelDispatcher(TaskPool& tasks, MainQueue& main, MethodChannel::Sender sender)
    : tasks_(tasks), main_(main), sender_(std::move(sender)) {}

// Opening a name again replaces the map entry, so later messages go to the new channel, while
// holders of the earlier pointer keep a live object that Dispatch no longer finds.
std::shared_ptr<MethodChannel> ChannelDispatcher::OpenChannel(std::string name) {
  auto channel = std::make_shared<MethodChannel>(name, sender_);
  std::unique_lock lock(mutex_);
  channels_[std::move(name)] = channel;
  return channel;
}

void ChannelDispatcher::SetRawHandler(std::string channel, RawHandler handler) {
  std::unique_lock lock(mutex_);
  raw_handlers_[std::move(channel)] = std::move(handler);
}

void ChannelDispatcher::Dispatch(const std::string& channel_name, Bytes message, Responder respond) {
  std::shared_ptr<MethodChannel> channel;
  RawHandler raw;
  {
    // The handler is copied out under the shared lock and run after it is released, so a handler
    // may itself open a channel or set a raw handler without deadlocking. A method channel wins
    // over a raw handler of the same name.
    std::shared_lock lock(mutex_);
    if (auto it = channels_.find(channel_name); it != channels_.end()) {
      channel = it->second;
    } else if (auto raw_it = raw_handlers_.find(channel_name); raw_it != raw_handlers_.end()) {
      raw = raw_it->second;
    }
  }
  if (raw) {
    raw(message, std::move(respond));
    return;
  }
  if (!channel) {
    PrintLine("rumo: no handler registered for channel '" + channel_name + "'; sending the empty reply");
    respond({});
    return;
  }
  // The task keeps the channel alive through its own shared pointer but holds the dispatcher only
  // by `this`, so the dispatcher must outlive the tasks it submits.
  tasks_.Submit([this, channel = std::move(channel), message = std::move(message),
                 respond = std::move(respond)]() mutable { RunCall(channel, message, respond); });
}

void ChannelDispatcher::RunCall(const std::shared_ptr<MethodChannel>& channel, const Bytes& message,
                                Responder& respond) {
  // Stays empty when the message does not decode or the method has no handler; that is the empty
  // reply.
  Bytes reply;
  auto call = DecodeMethodCall(message);
  if (!call) {
    PrintLine("rumo: failed to decode a method call on channel '" + channel->name() +
              "': " + call.error().message() + "; sending the empty reply");
  } else {
    try {
      auto result = channel->Call(*call);
      if (!result) {
        PrintLine("rumo: no method handler registered for method '" + call->method + "' on channel '" +
                  channel->name() + "'");
      } else if (result->ok()) {
        reply = EncodeSuccessEnvelope(result->value());
      } else {
        const Error& error = result->error();
        PrintLine("rumo: handler for method '" + call->method + "' on channel '" + channel->name() +
                  "' returned an error: " + error.message());
        reply = EncodeErrorEnvelope(error.code(), error.message());
      }
    } catch (const WrongKind& fault) {
      RUMO_LOGF("rumo: handler for method '%s' on channel '%s' failed: %s", call->method.c_str(),
                channel->name().c_str(), fault.what());
      // Written from the frames the fault itself carries, unlike in the handlers below.
      log::WriteStackTrace(__FILE__, __LINE__, fault.frames());
      reply = EncodeErrorEnvelope(std::string(Error::kDefaultCode), fault.what());
    } catch (const std::exception& fault) {
      RUMO_LOGF("rumo: handler for method '%s' on channel '%s' failed: %s", call->method.c_str(),
                channel->name().c_str(), fault.what());
      RUMO_LOG_STACK_TRACE();
      reply = EncodeErrorEnvelope(std::string(Error::kDefaultCode), fault.what());
    } catch (...) {
      RUMO_LOGF("rumo: handler for method '%s' on channel '%s' failed: unknown fault", call->method.c_str(),
                channel->name().c_str());
      RUMO_LOG_STACK_TRACE();
      reply = EncodeErrorEnvelope(std::string(Error::kDefaultCode), "unknown fault");
    }
  }
  // Reached on every path, including after a caught fault, so `respond` is posted exactly once.
  main_.Post([respond = std::move(respond), reply = std::move(reply)]() mutable { respond(std::move(reply)); });
}

}  // namespace rumo
