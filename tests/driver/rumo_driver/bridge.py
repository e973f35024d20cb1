"""Frames of the bridge between the stand-in engine and the Flutter side.

Every frame, both ways: a 4-byte little-endian length N of what follows, then
N bytes: a type byte and the type's fields (integers little-endian).

    1 MESSAGE  both ways       u32 id (0: no reply wanted), u16 channel length,
                               channel (UTF-8), payload (the rest)
    2 REPLY    both ways       u32 id of the MESSAGE answered, payload (the rest;
                               empty: the empty reply)
    3 CLOSE    driver to host  no fields: the user asks the window to close
    4 EVENT    host to driver  a UTF-8 JSON object
"""

import json
import struct

MESSAGE, REPLY, CLOSE, EVENT = 1, 2, 3, 4
TYPE_NAMES = {MESSAGE: "MESSAGE", REPLY: "REPLY", CLOSE: "CLOSE", EVENT: "EVENT"}

# Refuse lengths no sane frame has, rather than trying to read them.
MAX_FRAME = 1 << 30


class BridgeError(Exception):
    """A frame that does not follow the protocol."""


class Frame:
    """One decoded frame. Fields that a type does not have stay None."""

    __slots__ = ("type", "id", "channel", "payload", "event")

    def __init__(self, type, id=None, channel=None, payload=None, event=None):
        self.type = type
        self.id = id
        self.channel = channel
        self.payload = payload
        self.event = event

    def __repr__(self):
        name = TYPE_NAMES.get(self.type, str(self.type))
        if self.type == MESSAGE:
            return "Frame(MESSAGE id=%d channel=%r %d bytes)" % (self.id, self.channel, len(self.payload))
        if self.type == REPLY:
            return "Frame(REPLY id=%d %d bytes)" % (self.id, len(self.payload))
        if self.type == EVENT:
            return "Frame(EVENT %r)" % (self.event,)
        return "Frame(%s)" % name


def _framed(body):
    return struct.pack("<I", len(body)) + body


def message_frame(id, channel, payload):
    name = channel.encode("utf-8")
    if len(name) > 0xFFFF:
        raise BridgeError("channel name longer than 65535 bytes")
    return _framed(struct.pack("<BIH", MESSAGE, id, len(name)) + name + bytes(payload))


def reply_frame(id, payload=b""):
    return _framed(struct.pack("<BI", REPLY, id) + bytes(payload))


def close_frame():
    return _framed(bytes([CLOSE]))


def event_frame(obj):
    return _framed(bytes([EVENT]) + json.dumps(obj).encode("utf-8"))


def parse_frame(body):
    """The Frame for the N bytes after a length prefix."""
    if not body:
        raise BridgeError("empty frame")
    kind = body[0]
    if kind == MESSAGE:
        if len(body) < 7:
            raise BridgeError("MESSAGE frame too short (%d bytes)" % len(body))
        id, name_len = struct.unpack_from("<IH", body, 1)
        if 7 + name_len > len(body):
            raise BridgeError("MESSAGE channel name runs past the frame")
        try:
            channel = body[7:7 + name_len].decode("utf-8")
        except UnicodeDecodeError as e:
            raise BridgeError("channel name is not UTF-8: %s" % e) from None
        return Frame(MESSAGE, id=id, channel=channel, payload=bytes(body[7 + name_len:]))
    if kind == REPLY:
        if len(body) < 5:
            raise BridgeError("REPLY frame too short (%d bytes)" % len(body))
        return Frame(REPLY, id=struct.unpack_from("<I", body, 1)[0], payload=bytes(body[5:]))
    if kind == CLOSE:
        if len(body) != 1:
            raise BridgeError("CLOSE frame with %d extra bytes" % (len(body) - 1))
        return Frame(CLOSE)
    if kind == EVENT:
        try:
            event = json.loads(body[1:].decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            raise BridgeError("EVENT is not UTF-8 JSON: %s" % e) from None
        if not isinstance(event, dict):
            raise BridgeError("EVENT is not a JSON object: %r" % (event,))
        return Frame(EVENT, event=event)
    raise BridgeError("unknown frame type %d" % kind)


def _recv_exact(sock, n):
    chunks = []
    while n:
        chunk = sock.recv(min(n, 1 << 20))
        if not chunk:
            return None
        chunks.append(chunk)
        n -= len(chunk)
    return b"".join(chunks)


def read_frame(sock):
    """The next Frame from a blocking socket, or None at end of stream.

    End of stream in the middle of a frame is a BridgeError."""
    head = _recv_exact(sock, 4)
    if head is None:
        return None
    (n,) = struct.unpack("<I", head)
    if n == 0 or n > MAX_FRAME:
        raise BridgeError("frame length %d out of range" % n)
    body = _recv_exact(sock, n)
    if body is None:
        raise BridgeError("stream ended inside a %d-byte frame" % n)
    return parse_frame(body)
