/*
 * Keeps a channel's handlers in two maps, plain and encoded, plus one catch-all, behind a
 * reader-writer lock, and sends outgoing calls through the given sender. Registering a name in one
 * map removes it from the other, so a name has one form at a time.
 */
#include "shell/channels/method_channel.h"

namespace rumo {

MethodChannel::MethodChannel(std::string name, Sender sender)
    : name_(std::move(name)), sender_(std::move(sender)) {}

void MethodChannel::Handle(std::string method, MethodHandler handler) {
  WriterLock lock(mutex_);
  if (auto it = encoded_handlers_.find(method); it != encoded_handlers_.end()) encoded_handlers_.erase(it);
  handlers_[std::move(method)] = std::move(handler);
}

void MethodChannel::HandleEncoded(std::string method, EncodedMethodHandler handler) {
  WriterLock lock(mutex_);
  handlers_.erase(method);
  encoded_handlers_[std::move(method)] = std::move(handler);
  // Handle may erase the last encoded handler without clearing this, so true means only that
  // FindEncoded is worth asking.
  has_encoded_.store(true, std::memory_order_release);
}

EncodedMethodHandler MethodChannel::FindEncoded(std::string_view method) const {
  ReaderLock lock(mutex_);
  auto it = encoded_handlers_.find(method);
  return it == encoded_handlers_.end() ? EncodedMethodHandler() : it->second;
}

void MethodChannel::HandleAll(CatchAllHandler handler) {
  WriterLock lock(mutex_);
  catch_all_ = std::move(handler);
}

Status MethodChannel::InvokeWithoutReply(const std::string& method, const Value& arguments) {
  Status sent = sender_(name_, EncodeMethodCall(MethodCall{method, arguments}));
  if (!sent.ok()) return Error::Wrap("failed to send methodcall", sent.error());
  return Status::Ok();
}

std::optional<MethodResult> MethodChannel::Call(const MethodCall& call) const {
  // Copies, so that the handler runs with the lock released: it may block for long or register
  // handlers on this same channel.
  MethodHandler handler;
  CatchAllHandler catch_all;
  {
    ReaderLock lock(mutex_);
    if (auto it = handlers_.find(call.method); it != handlers_.end()) {
      handler = it->second;
    } else {
      catch_all = catch_all_;
    }
  }
  if (handler) return handler(call.arguments);
  if (catch_all) return catch_all(call);
  return std::nullopt;
}

}  // namespace rumo
