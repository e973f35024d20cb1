"""Frames of the bridge between the stand-in engine and the Flutter side.

Every frame, both ways: a 4-byte little-endian length N of what follows, then
N bytes: a type byte and the type's fields (integers little-endian).

    1 MESSAGE  both ways       u32 id (0: no reply wanted), u16 channel length,
                               channel (UTF-8), payload (the rest)
    2 REPLY    both ways       u32 id of the MESSAGE answered, payload (the rest;
                               empty: the empty reply)
    3 CLOSE    driver to host  no fields: the user asks the window to close
    4 EVENT    host to driver  a UTF-8 JSON object

Payloads of megabytes are never joined to their heads or copied on the way:
write_frame sends a frame's parts with one gathered write, and read_frame
reads a large payload straight into the bytes object it returns.
"""

import json
import socket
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


def _view(payload):
    """The payload as a flat view of its bytes, without copying what already
    is bytes-like; anything else goes through bytes() as before."""
    try:
        return memoryview(payload).cast("B")
    except TypeError:
        return memoryview(bytes(payload))


def message_parts(id, channel, payload):
    """A MESSAGE as (head, payload) for write_frame: the length, the type and
    the fields, then the payload's bytes, which are not copied."""
    name = channel.encode("utf-8")
    if len(name) > 0xFFFF:
        raise BridgeError("channel name longer than 65535 bytes")
    view = _view(payload)
    return struct.pack("<IBIH", 7 + len(name) + view.nbytes, MESSAGE, id, len(name)) + name, view


def reply_parts(id, payload=b""):
    """A REPLY as (head, payload) for write_frame."""
    view = _view(payload)
    return struct.pack("<IBI", 5 + view.nbytes, REPLY, id), view


def message_frame(id, channel, payload):
    return b"".join(message_parts(id, channel, payload))


def reply_frame(id, payload=b""):
    return b"".join(reply_parts(id, payload))


def close_frame():
    return struct.pack("<IB", 1, CLOSE)


def event_frame(obj):
    text = json.dumps(obj).encode("utf-8")
    return struct.pack("<IB", 1 + len(text), EVENT) + text


def write_frame(sock, *parts):
    """Writes the parts of one frame (e.g. message_parts) to a socket with
    gathered writes, so a large payload is never joined to its head."""
    views = [view for view in map(_view, parts) if view.nbytes]
    while views:
        sent = sock.sendmsg(views)
        while views and sent >= views[0].nbytes:
            sent -= views[0].nbytes
            views.pop(0)
        if sent:
            views[0] = views[0][sent:]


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
        return Frame(MESSAGE, id=id, channel=channel, payload=bytes(memoryview(body)[7 + name_len:]))
    if kind == REPLY:
        if len(body) < 5:
            raise BridgeError("REPLY frame too short (%d bytes)" % len(body))
        return Frame(REPLY, id=struct.unpack_from("<I", body, 1)[0], payload=bytes(memoryview(body)[5:]))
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


# Bodies up to this size are read whole and their payload copied out of them;
# larger ones are read head first, then the payload straight into its own
# bytes object.
_SMALL_BODY = 64 << 10
# No single read asks for more than this, so that a garbled length claims
# memory only as bytes really arrive.
_READ_LIMIT = 64 << 20


def _recv_exact(sock, n):
    """Exactly n bytes, or None when the stream ends first. On a blocking
    socket the kernel fills one bytes object in a single call (MSG_WAITALL);
    a short read (a signal, a socket with a timeout) is completed here."""
    if n == 0:
        return b""
    parts = []
    while n:
        chunk = sock.recv(min(n, _READ_LIMIT), socket.MSG_WAITALL)
        if not chunk:
            return None
        parts.append(chunk)
        n -= len(chunk)
    return parts[0] if len(parts) == 1 else b"".join(parts)


def _recv_body_part(sock, n, size):
    data = _recv_exact(sock, n)
    if data is None:
        raise BridgeError("stream ended inside a %d-byte frame" % size)
    return data


def _read_large_body(sock, n):
    """The Frame of an n-byte body read piece by piece: type, fields,
    channel, then the payload in one read of its own."""
    kind = _recv_body_part(sock, 1, n)[0]
    if kind == MESSAGE:
        id, name_len = struct.unpack("<IH", _recv_body_part(sock, 6, n))
        if 7 + name_len > n:
            raise BridgeError("MESSAGE channel name runs past the frame")
        try:
            channel = _recv_body_part(sock, name_len, n).decode("utf-8")
        except UnicodeDecodeError as e:
            raise BridgeError("channel name is not UTF-8: %s" % e) from None
        return Frame(MESSAGE, id=id, channel=channel, payload=_recv_body_part(sock, n - 7 - name_len, n))
    if kind == REPLY:
        (id,) = struct.unpack("<I", _recv_body_part(sock, 4, n))
        return Frame(REPLY, id=id, payload=_recv_body_part(sock, n - 5, n))
    if kind == EVENT:
        return parse_frame(bytes([EVENT]) + _recv_body_part(sock, n - 1, n))
    if kind == CLOSE:
        raise BridgeError("CLOSE frame with %d extra bytes" % (n - 1))
    raise BridgeError("unknown frame type %d" % kind)


def read_frame(sock):
    """The next Frame from a blocking socket, or None at end of stream.

    End of stream in the middle of a frame is a BridgeError."""
    head = _recv_exact(sock, 4)
    if head is None:
        return None
    (n,) = struct.unpack("<I", head)
    if n == 0 or n > MAX_FRAME:
        raise BridgeError("frame length %d out of range" % n)
    if n > _SMALL_BODY:
        return _read_large_body(sock, n)
    return parse_frame(_recv_body_part(sock, n, n))
