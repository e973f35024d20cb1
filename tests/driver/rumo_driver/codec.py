"""Flutter's standard message codec, as the Flutter side writes and reads it.

This is the driver's own implementation, written apart from the host's C++
codec so that the two check each other over the bridge.

Byte layout: one type byte, then the kind's payload; multi-byte numbers are
little-endian. Sizes take one byte below 254, the byte 254 and a u16 up to
0xFFFF, the byte 255 and a u32 beyond. Doubles and the 64-bit typed lists are
padded with zero bytes so that their payload starts on a multiple of 8
counted from the first byte of the message, 32-bit lists (integers and
floats) on a multiple of 4; typed lists are padded even when they are empty.

Python values and the kinds they take:

    None                 null (0)
    True / False         true (1) / false (2)
    int                  int32 (3) when it fits in 32 bits, else int64 (4),
                         else a large integer (5) written as hexadecimal text
    Int32(n) / Int64(n)  forces that kind
    BigInt("text")       large integer (5) with exactly that text
    float                float64 (6)
    str                  string (7)
    bytes / bytearray    uint8 list (8)
    Int32List, Int64List, Float64List   typed lists (9, 10, 11)
    list / tuple         list (12)
    dict / MapPairs      map (13), in insertion order
    Float32List          typed list of 32-bit floats (14); elements are
                         rounded to the nearest 32-bit float

Pigeon's codec (the generated `_PigeonCodec` of each API, a subclass of the
standard codec) adds its classes and enums as type bytes from 129 up, each
followed by one standard value:

    PigeonClass(t, [fields])   type byte t, then the list of the fields
    PigeonEnum(t, index)       type byte t, then the index as an integer

and writes every integer as int64 (4); encode_pigeon() writes that way.
decode(data, pigeon_types={t: PigeonClass or PigeonEnum}) reads those
type bytes back into the same classes; other bytes from 128 up are refused.

Decoding returns Int32 / Int64 (subclasses of int, equal to plain ints) so a
test can assert which integer kind the host sent, BigInt for kind 5, the
typed-list classes (subclasses of list) for kinds 9-11 and 14, and a dict for a map
(MapPairs when a key cannot be a dict key).
"""

import struct

NULL, TRUE, FALSE, INT32, INT64, LARGE_INT, FLOAT64, STRING = range(8)
UINT8_LIST, INT32_LIST, INT64_LIST, FLOAT64_LIST, LIST, MAP, FLOAT32_LIST = range(8, 15)

INT32_MIN, INT32_MAX = -(1 << 31), (1 << 31) - 1
INT64_MIN, INT64_MAX = -(1 << 63), (1 << 63) - 1


class CodecError(ValueError):
    """Bytes that are not a well-formed message, or a value with no kind."""


class Int32(int):
    """An integer sent or received as the 32-bit kind (3)."""

    def __new__(cls, value):
        if not INT32_MIN <= value <= INT32_MAX:
            raise CodecError("%d does not fit in 32 bits" % value)
        return super().__new__(cls, value)

    def __repr__(self):
        return "Int32(%d)" % self


class Int64(int):
    """An integer sent or received as the 64-bit kind (4)."""

    def __new__(cls, value):
        if not INT64_MIN <= value <= INT64_MAX:
            raise CodecError("%d does not fit in 64 bits" % value)
        return super().__new__(cls, value)

    def __repr__(self):
        return "Int64(%d)" % self


class BigInt:
    """An integer of kind 5, carried as its text."""

    __slots__ = ("text",)

    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return isinstance(other, BigInt) and other.text == self.text

    def __hash__(self):
        return hash(("BigInt", self.text))

    def __repr__(self):
        return "BigInt(%r)" % self.text


class Int32List(list):
    """A typed list of 32-bit integers (kind 9)."""

    def __repr__(self):
        return "Int32List(%s)" % list.__repr__(self)


class Int64List(list):
    """A typed list of 64-bit integers (kind 10)."""

    def __repr__(self):
        return "Int64List(%s)" % list.__repr__(self)


class Float64List(list):
    """A typed list of 64-bit floats (kind 11)."""

    def __repr__(self):
        return "Float64List(%s)" % list.__repr__(self)


class Float32List(list):
    """A typed list of 32-bit floats (kind 14)."""

    def __repr__(self):
        return "Float32List(%s)" % list.__repr__(self)


class MapPairs(list):
    """A map given as (key, value) pairs: keys that are lists or maps, or the
    same key twice, which a dict cannot hold."""

    def __repr__(self):
        return "MapPairs(%s)" % list.__repr__(self)


class PigeonClass:
    """One of a Pigeon API's classes: its type byte and the list of its fields."""

    __slots__ = ("type", "fields")

    def __init__(self, type, fields):
        if not 128 <= type <= 255:
            raise CodecError("Pigeon type byte %d is not 128-255" % type)
        self.type = type
        self.fields = list(fields)

    def __eq__(self, other):
        return isinstance(other, PigeonClass) and (other.type, other.fields) == (self.type, self.fields)

    def __repr__(self):
        return "PigeonClass(%d, %r)" % (self.type, self.fields)


class PigeonEnum:
    """One of a Pigeon API's enums: its type byte and the value's index."""

    __slots__ = ("type", "index")

    def __init__(self, type, index):
        if not 128 <= type <= 255:
            raise CodecError("Pigeon type byte %d is not 128-255" % type)
        self.type = type
        self.index = index

    def __eq__(self, other):
        return isinstance(other, PigeonEnum) and (other.type, other.index) == (self.type, self.index)

    def __repr__(self):
        return "PigeonEnum(%d, %r)" % (self.type, self.index)


# --- writing -----------------------------------------------------------------


class _Writer:
    def __init__(self, ints_as_int64=False):
        self.buf = bytearray()
        # Pigeon's codec writes every plain integer as int64.
        self.ints_as_int64 = ints_as_int64

    def byte(self, b):
        self.buf.append(b)

    def pack(self, fmt, *values):
        self.buf += struct.pack("<" + fmt, *values)

    def size(self, n):
        if n < 254:
            self.buf.append(n)
        elif n <= 0xFFFF:
            self.buf.append(254)
            self.pack("H", n)
        else:
            self.buf.append(255)
            self.pack("I", n)

    def align(self, unit):
        # Zero bytes up to the next multiple of `unit` from the message start.
        self.buf += bytes(-len(self.buf) % unit)

    def value(self, v):
        # bool before int: True is an int in Python.
        if v is None:
            self.byte(NULL)
        elif v is True:
            self.byte(TRUE)
        elif v is False:
            self.byte(FALSE)
        elif isinstance(v, Int32):
            self.byte(INT32)
            self.pack("i", v)
        elif isinstance(v, Int64):
            self.byte(INT64)
            self.pack("q", v)
        elif isinstance(v, PigeonClass):
            self.byte(v.type)
            self.value(v.fields)
        elif isinstance(v, PigeonEnum):
            self.byte(v.type)
            self.value(v.index if v.index is None else Int64(v.index))
        elif isinstance(v, int):
            if self.ints_as_int64 and INT64_MIN <= v <= INT64_MAX:
                self.byte(INT64)
                self.pack("q", v)
            elif INT32_MIN <= v <= INT32_MAX:
                self.byte(INT32)
                self.pack("i", v)
            elif INT64_MIN <= v <= INT64_MAX:
                self.byte(INT64)
                self.pack("q", v)
            else:
                self.text(LARGE_INT, format(v, "x"))
        elif isinstance(v, BigInt):
            self.text(LARGE_INT, v.text)
        elif isinstance(v, float):
            self.byte(FLOAT64)
            self.align(8)
            self.pack("d", v)
        elif isinstance(v, str):
            self.text(STRING, v)
        elif isinstance(v, (bytes, bytearray, memoryview)):
            data = bytes(v)
            self.byte(UINT8_LIST)
            self.size(len(data))
            self.buf += data
        elif isinstance(v, Int32List):
            self.typed_list(INT32_LIST, 4, "i", v)
        elif isinstance(v, Int64List):
            self.typed_list(INT64_LIST, 8, "q", v)
        elif isinstance(v, Float64List):
            self.typed_list(FLOAT64_LIST, 8, "d", v)
        elif isinstance(v, Float32List):
            self.typed_list(FLOAT32_LIST, 4, "f", v)
        elif isinstance(v, MapPairs):
            self.byte(MAP)
            self.size(len(v))
            for key, item in v:
                self.value(key)
                self.value(item)
        elif isinstance(v, (list, tuple)):
            self.byte(LIST)
            self.size(len(v))
            for item in v:
                self.value(item)
        elif isinstance(v, dict):
            self.byte(MAP)
            self.size(len(v))
            for key, item in v.items():
                self.value(key)
                self.value(item)
        else:
            raise CodecError("no channel kind for %s" % type(v).__name__)

    def text(self, kind, s):
        data = s.encode("utf-8")
        self.byte(kind)
        self.size(len(data))
        self.buf += data

    def typed_list(self, kind, unit, fmt, items):
        self.byte(kind)
        self.size(len(items))
        self.align(unit)
        try:
            self.pack("%d%s" % (len(items), fmt), *items)
        except (struct.error, OverflowError) as e:
            raise CodecError("typed list element out of range: %s" % e) from None


def encode(value):
    """The message that holds exactly `value`."""
    w = _Writer()
    w.value(value)
    return bytes(w.buf)


def encode_pigeon(value):
    """`value` as a Pigeon API's codec writes it: every plain integer as
    int64, PigeonClass and PigeonEnum with their type bytes."""
    w = _Writer(ints_as_int64=True)
    w.value(value)
    return bytes(w.buf)


def encode_method_call(method, args=None):
    """A method call: the method name as a string value, then the argument."""
    w = _Writer()
    w.value(method)
    w.value(args)
    return bytes(w.buf)


def encode_success(value):
    """A success envelope: 0x00, then the result value."""
    w = _Writer()
    w.byte(0)
    w.value(value)
    return bytes(w.buf)


def encode_error(code, message=None, details=None):
    """An error envelope: 0x01, then code, message and details."""
    w = _Writer()
    w.byte(1)
    w.value(code)
    w.value(message)
    w.value(details)
    return bytes(w.buf)


# --- reading -----------------------------------------------------------------


class _Reader:
    def __init__(self, data, pigeon_types=None):
        self.data = bytes(data)
        self.pos = 0
        self.pigeon_types = pigeon_types or {}

    def at_end(self):
        return self.pos == len(self.data)

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise CodecError("message truncated at byte %d (%d more wanted)" % (self.pos, n))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def byte(self):
        return self.take(1)[0]

    def unpack(self, fmt):
        size = struct.calcsize("<" + fmt)
        return struct.unpack("<" + fmt, self.take(size))

    def size(self):
        n = self.byte()
        if n == 254:
            return self.unpack("H")[0]
        if n == 255:
            return self.unpack("I")[0]
        return n

    def align(self, unit, empty=False):
        pad = -self.pos % unit
        # The padding of an empty typed list at the very end of a message may
        # be left out by some writers; both forms are accepted.
        if empty and pad > len(self.data) - self.pos:
            return
        self.take(pad)

    def value(self, depth=0):
        if depth > 512:
            raise CodecError("values nested too deeply")
        kind = self.byte()
        if kind == NULL:
            return None
        if kind == TRUE:
            return True
        if kind == FALSE:
            return False
        if kind == INT32:
            return Int32(self.unpack("i")[0])
        if kind == INT64:
            return Int64(self.unpack("q")[0])
        if kind == LARGE_INT:
            return BigInt(self.text())
        if kind == FLOAT64:
            self.align(8)
            return self.unpack("d")[0]
        if kind == STRING:
            return self.text()
        if kind == UINT8_LIST:
            return self.take(self.size())
        if kind == INT32_LIST:
            return Int32List(self.typed_list(4, "i"))
        if kind == INT64_LIST:
            return Int64List(self.typed_list(8, "q"))
        if kind == FLOAT64_LIST:
            return Float64List(self.typed_list(8, "d"))
        if kind == FLOAT32_LIST:
            return Float32List(self.typed_list(4, "f"))
        if kind == LIST:
            n = self.size()
            self.check_count(n)
            return [self.value(depth + 1) for _ in range(n)]
        if kind == MAP:
            n = self.size()
            self.check_count(n)
            pairs = [(self.value(depth + 1), self.value(depth + 1)) for _ in range(n)]
            try:
                result = dict(pairs)
            except TypeError:
                return MapPairs(pairs)
            return result if len(result) == n else MapPairs(pairs)
        pigeon = self.pigeon_types.get(kind)
        if pigeon is PigeonClass:
            fields = self.value(depth + 1)
            if not isinstance(fields, list):
                raise CodecError("Pigeon class %d holds no list of fields: %r" % (kind, fields))
            return PigeonClass(kind, fields)
        if pigeon is PigeonEnum:
            index = self.value(depth + 1)
            if index is not None and not isinstance(index, int):
                raise CodecError("Pigeon enum %d holds no index: %r" % (kind, index))
            return PigeonEnum(kind, index)
        raise CodecError("invalid type byte %d at byte %d" % (kind, self.pos - 1))

    def check_count(self, n):
        # Every element takes at least one byte: refuse sizes the rest of the
        # message cannot hold before building anything from them.
        if n > len(self.data) - self.pos:
            raise CodecError("message truncated: %d elements announced at byte %d" % (n, self.pos))

    def text(self):
        raw = self.take(self.size())
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError as e:
            raise CodecError("string is not UTF-8: %s" % e) from None

    def typed_list(self, unit, fmt):
        n = self.size()
        self.align(unit, empty=(n == 0))
        return list(struct.unpack("<%d%s" % (n, fmt), self.take(n * unit)))

    def finish(self):
        if not self.at_end():
            raise CodecError("%d trailing bytes after byte %d" % (len(self.data) - self.pos, self.pos))


def decode(data, pigeon_types=None):
    """The value of a message that holds exactly one value; `pigeon_types`
    maps a Pigeon API's type bytes to PigeonClass or PigeonEnum."""
    r = _Reader(data, pigeon_types)
    value = r.value()
    r.finish()
    return value


def decode_method_call(data):
    """(method, args) of a method call message."""
    r = _Reader(data)
    method = r.value()
    if not isinstance(method, str):
        raise CodecError("method name is not a string: %r" % (method,))
    args = r.value()
    r.finish()
    return method, args


class Envelope:
    """A decoded reply envelope."""

    def __init__(self, success, value=None, code=None, message=None, details=None):
        self.success = success
        self.value = value
        self.code = code
        self.message = message
        self.details = details

    def __repr__(self):
        if self.success:
            return "Envelope(success, %r)" % (self.value,)
        return "Envelope(error, %r, %r, %r)" % (self.code, self.message, self.details)


def decode_envelope(data):
    """A success or error envelope; anything else is a CodecError."""
    r = _Reader(data)
    tag = r.byte()
    if tag == 0:
        value = r.value()
        r.finish()
        return Envelope(True, value=value)
    if tag == 1:
        code = r.value()
        message = r.value()
        details = r.value()
        r.finish()
        if not isinstance(code, str):
            raise CodecError("error code is not a string: %r" % (code,))
        if message is not None and not isinstance(message, str):
            raise CodecError("error message is not a string: %r" % (message,))
        return Envelope(False, code=code, message=message, details=details)
    raise CodecError("invalid envelope tag %d" % tag)


# --- display -----------------------------------------------------------------


def format_value(v, limit=200):
    """A short, readable rendering in the Flutter side's own style
    ({key: value}, [a, b], strings bare), cut to about `limit` characters."""
    text = _format(v)
    return text if len(text) <= limit else text[:limit - 3] + "..."


def _format(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, BigInt):
        return v.text
    if isinstance(v, int):
        return str(int(v))
    if isinstance(v, float):
        return repr(v)
    if isinstance(v, str):
        return v if v else '""'
    if isinstance(v, (bytes, bytearray)):
        head = ", ".join(str(b) for b in v[:16])
        return "Uint8List(%d) [%s%s]" % (len(v), head, ", ..." if len(v) > 16 else "")
    if isinstance(v, (Int32List, Int64List, Float64List, Float32List)):
        return "%s%s" % (type(v).__name__, "[" + ", ".join(_format(x) for x in v) + "]")
    if isinstance(v, MapPairs):
        return "{" + ", ".join("%s: %s" % (_format(k), _format(x)) for k, x in v) + "}"
    if isinstance(v, dict):
        return "{" + ", ".join("%s: %s" % (_format(k), _format(x)) for k, x in v.items()) + "}"
    if isinstance(v, (list, tuple)):
        return "[" + ", ".join(_format(x) for x in v) + "]"
    if isinstance(v, PigeonClass):
        return "PigeonClass %d %s" % (v.type, _format(v.fields))
    if isinstance(v, PigeonEnum):
        return "PigeonEnum %d %s" % (v.type, _format(v.index))
    return repr(v)
