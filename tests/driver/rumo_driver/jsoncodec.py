"""The JSON method codec of Flutter's system channels ("flutter/platform",
"flutter/textinput", "flutter/navigation"): a call is the UTF-8 JSON object
{"method": ..., "args": ...}; a success reply is [result], an error reply
[code, message, details]."""

import json


def encode_method_call(method, args=None):
    return json.dumps({"method": method, "args": args}).encode("utf-8")


def decode_method_call(data):
    obj = json.loads(bytes(data).decode("utf-8"))
    if not isinstance(obj, dict) or not isinstance(obj.get("method"), str):
        raise ValueError("not a JSON method call: %r" % (obj,))
    return obj["method"], obj.get("args")


def encode_success(value):
    return json.dumps([value]).encode("utf-8")


def decode_envelope(data):
    """("success", result) or ("error", (code, message, details))."""
    obj = json.loads(bytes(data).decode("utf-8"))
    if isinstance(obj, list) and len(obj) == 1:
        return "success", obj[0]
    if isinstance(obj, list) and len(obj) == 3 and isinstance(obj[0], str):
        return "error", tuple(obj)
    raise ValueError("not a JSON reply envelope: %r" % (obj,))
