// The host side of a Pigeon API: each method is a message channel of its
// own, "<prefix>.<method>" (prefix "dev.flutter.pigeon.<package>.<Api>"),
// in the standard codec extended with the API's classes and enums.
//
// A request is the list of the method's arguments; a class arrives as the
// list of its fields, an enum as its index (ExtensionTypes). The reply is
// the list [result] or [code, message, details]. A message that does not
// decode gets the empty reply, as on any channel; an argument of another
// kind than the handler reads (WrongKind) gets the error reply.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "shell/base/status.h"
#include "shell/channels/messenger.h"
#include "shell/channels/standard_codec.h"
#include "shell/channels/value.h"

namespace rumo {

class PigeonApi {
 public:
  // `extension_types`: the type bytes (129 and up) of the API's classes and
  // enums, as its generated codec numbers them.
  PigeonApi(Messenger& messenger, std::string prefix, std::initializer_list<uint8_t> extension_types);

  // Answers with the result value, or the error's code and text.
  using Handler = std::function<Result<Value>(const ValueList& arguments)>;
  // For results that hold the API's own classes or enums: appends the
  // result's encoding to `out`, which already holds the reply list's header
  // (alignment counts from out[0]).
  using EncodedHandler = std::function<Status(const ValueList& arguments, Bytes& out)>;

  // Serves one method. The messenger must still be the one given above.
  void Handle(const std::string& method, Handler handler);
  void HandleEncoded(const std::string& method, EncodedHandler handler);

  const std::string& prefix() const { return prefix_; }

 private:
  Messenger& messenger_;
  const std::string prefix_;
  ExtensionTypes types_;
};

// The element at `index` of an argument list or a class's field list; null
// when the list is shorter (the strict accessors then refuse it).
const Value& Element(const ValueList& list, size_t index);

// Writes one of the API's own values: its type byte, then (as the caller
// appends next) the list of a class's fields or an enum's index.
inline void AppendExtensionType(Bytes& out, uint8_t type) { out.push_back(type); }

}  // namespace rumo
