#include "examples/greeting/greeting_plugin.h"

namespace rumo::examples {

Status GreetingPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("rumo.example/greeting");
  channel_->Handle("greet", &GreetingPlugin::Greet);
  return Status::Ok();
}

MethodResult GreetingPlugin::Greet(const Value& arguments) {
  // Arguments of another kind (not a map, a name that is no text) throw
  // WrongKind, which the dispatcher turns into an error reply.
  const std::string& name = RequiredArg(arguments.AsMap(), "name").AsString();
  // An Error becomes the error reply: its code ("error" unless given) and
  // its text as the message.
  if (name.empty()) return Error("name is empty", "bad_name");
  return Value("Hello, " + name + "!");
}

}  // namespace rumo::examples
