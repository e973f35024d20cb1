// The JSON codecs of Flutter's system channels.
//
// Message codec: a message is one JSON value as UTF-8 text; the empty message
// stands for null.
//
// Method codec, built on the message codec: a call is the object
// {"method": name, "args": arguments}; a success reply is the one-element
// array [result], an error reply the array [code, message, details]. The
// empty reply (no bytes) means the method is not implemented here.
//
// Objects keep the order in which their keys were inserted, so what is sent
// reads as it was written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "shell/base/status.h"
#include "shell/channels/standard_codec.h"

namespace rumo {

using Json = nlohmann::ordered_json;

// Text that is not valid UTF-8 is sent with U+FFFD in place of each bad byte
// sequence, since JSON can only carry Unicode text.
Bytes EncodeJsonMessage(const Json& message);
// Fails on anything that is not exactly one JSON value, and on arrays and
// objects nested deeper than kMaxNestingDepth (shell/channels/nesting_limit.h).
Result<Json> DecodeJsonMessage(ByteView message);

struct JsonMethodCall {
  std::string method;
  Json arguments;  // null when the call has none
};

Bytes EncodeJsonMethodCall(const std::string& method, const Json& arguments = nullptr);
Result<JsonMethodCall> DecodeJsonMethodCall(ByteView message);

Bytes EncodeJsonSuccessEnvelope(const Json& result = nullptr);
Bytes EncodeJsonErrorEnvelope(const std::string& code, const std::string& message, const Json& details = nullptr);

struct JsonEnvelope {
  bool success = true;
  Json result;       // success
  std::string code;  // error
  Json message;      // error: a string or null
  Json details;      // error
};
Result<JsonEnvelope> DecodeJsonEnvelope(ByteView message);

}  // namespace rumo
