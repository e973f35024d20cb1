// A named channel that carries method calls in the standard method codec.
//
// Plugins register handlers on it. Every incoming call runs its handler on a
// task of its own, so handlers run concurrently, also on one channel; a
// handler may block (a dialog, a transfer) without delaying other calls.
// A handler returns a value (success reply) or an Error (error reply with the
// error's code, its text as message, null details). A handler that meets an
// argument of another kind than it expects may simply let WrongKind escape:
// the dispatcher catches it, logs it with a stack trace and replies an error.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "shell/base/mutex.h"
#include "shell/base/status.h"
#include "shell/channels/standard_codec.h"
#include "shell/channels/value.h"
#include "shell/channels/value_view.h"

namespace rumo {

using MethodResult = Result<Value>;
using MethodHandler = std::function<MethodResult(const Value& arguments)>;
using CatchAllHandler = std::function<MethodResult(const MethodCall& call)>;

// A method call handed over still encoded, for handlers whose arguments or
// replies are too large to go through Value trees (database rows). The
// message has been checked whole; the views refer into it, and it lives
// until the handler returns.
struct EncodedCall {
  std::string_view method;
  ValueView arguments;
  // The arguments when they are a map, with its entries located by the
  // message's check when there are few: finding a key then steps over no
  // large value. Nothing when the arguments are no map.
  std::optional<MapView> map;
};
// Returns the whole success envelope (its leading 0 byte included, since
// the codec aligns from the message's first byte), or an error.
using EncodedMethodHandler = std::function<Result<Bytes>(const EncodedCall& call)>;

class MethodChannel {
 public:
  // Sends an encoded message on a channel without asking for a reply.
  using Sender = std::function<Status(const std::string& channel, Bytes message)>;

  MethodChannel(std::string name, Sender sender);
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // Registers the handler for one method name, replacing an earlier one.
  void Handle(std::string method, MethodHandler handler);
  // Registers a handler for every method name that has no handler of its own.
  void HandleAll(CatchAllHandler handler);
  // Registers a handler that takes the call and gives its reply encoded,
  // replacing an earlier one (of either form) for the same name.
  void HandleEncoded(std::string method, EncodedMethodHandler handler);

  // Invokes `method` on the Flutter side and does not wait for a reply.
  // Safe from any thread. Fails with "failed to send methodcall: ..." when the
  // engine can no longer take messages.
  Status InvokeWithoutReply(const std::string& method, const Value& arguments);

  // Runs the handler registered for `call`; nullopt when there is none.
  // Exceptions thrown by the handler propagate to the caller.
  std::optional<MethodResult> Call(const MethodCall& call) const;

  // The handler registered with HandleEncoded for `method`, or an empty one.
  EncodedMethodHandler FindEncoded(std::string_view method) const;
  bool HasEncodedHandlers() const { return has_encoded_.load(std::memory_order_acquire); }

 private:
  // Looks names up without making a string of them.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  const std::string name_;
  const Sender sender_;
  mutable SharedMutex mutex_;
  std::unordered_map<std::string, MethodHandler> handlers_ GUARDED_BY(mutex_);
  std::unordered_map<std::string, EncodedMethodHandler, NameHash, std::equal_to<>> encoded_handlers_
      GUARDED_BY(mutex_);
  std::atomic<bool> has_encoded_{false};
  CatchAllHandler catch_all_ GUARDED_BY(mutex_);
};

}  // namespace rumo
