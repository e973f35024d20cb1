// Flutter's standard message codec and the method codec built on it.
//
// Byte layout: a type byte, then the kind's payload, little-endian. Sizes
// take one byte below 254, 254 + u16 up to 0xFFFF, 255 + u32 beyond. Doubles
// and the typed lists are padded with zeros so that their payload starts on a
// multiple of 8 (4 for the 32-bit integer and float lists) counted from the
// start of the message.
//
// Decoding never reads past the input, never trusts a size before checking
// it against the bytes left, and fails with a text on anything malformed.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/base/status.h"
#include "shell/channels/value.h"

namespace rumo {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Appends the encoding of `value` to `out`; alignment counts from out[0].
void AppendValue(Bytes& out, const Value& value);
Bytes EncodeValue(const Value& value);

// Decodes a message that holds exactly one value.
Result<Value> DecodeValue(ByteView message);

// Type bytes from 128 up that a codec extension declares (Pigeon's classes
// and enums). Each such byte is followed by exactly one standard value: a
// class's list of fields, an enum's index.
using ExtensionTypes = std::bitset<256>;

// Decodes as above, also reading the declared extension types; the decoded
// tree holds the value that follows such a type byte in its place (a class
// becomes the list of its fields, an enum its index). Any other type byte
// is refused as in the plain codec.
Result<Value> DecodeValue(ByteView message, const ExtensionTypes& extensions);

struct MethodCall {
  std::string method;
  Value arguments;
};

// A decoded reply envelope: success with a value, or an error triple.
struct Envelope {
  bool success = true;
  Value result;         // success
  std::string code;     // error
  Value message;        // error: usually a string, may be null
  Value details;        // error
};

Bytes EncodeMethodCall(const MethodCall& call);
Result<MethodCall> DecodeMethodCall(ByteView message);

Bytes EncodeSuccessEnvelope(const Value& result);
Bytes EncodeErrorEnvelope(const std::string& code, const std::string& message,
                          const Value& details = Value());
Result<Envelope> DecodeEnvelope(ByteView message);

}  // namespace rumo
