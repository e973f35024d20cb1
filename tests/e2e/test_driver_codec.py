"""The driver's own standard-codec implementation, byte for byte. The host's
codec is checked against this one over the bridge, so this one is pinned to
the exact bytes of the wire format here."""

import struct
import unittest

from rumo_driver import codec
from rumo_driver.codec import (BigInt, CodecError, Float32List, Float64List, Int32, Int32List, Int64,
                               Int64List, MapPairs)


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


class EncodeKinds(unittest.TestCase):
    # (value, bytes of the message holding only that value)
    CASES = [
        (None, "00"),
        (True, "01"),
        (False, "02"),
        (0, "03 00000000"),
        (-1, "03 ffffffff"),
        (0x7FFFFFFF, "03 ffffff7f"),
        (-0x80000000, "03 00000080"),
        (0x80000000, "04 0000008000000000"),
        (-0x80000001, "04 ffffff7fffffffff"),
        (Int64(5), "04 0500000000000000"),
        (Int32(-2), "03 feffffff"),
        ((1 << 63) - 1, "04 ffffffffffffff7f"),
        (1 << 64, "05 11" + "31" + "30" * 16),           # hexadecimal text
        (BigInt("-123456789012345678901234567890"), "05 1f" + "-123456789012345678901234567890".encode().hex()),
        (1.5, "06 00000000000000 000000000000f83f"),      # padded to 8 from byte 0
        ("", "07 00"),
        ("hé", "07 03 68c3a9"),
        (b"", "08 00"),
        (b"\x01\x02\xff", "08 03 0102ff"),
        (Int32List([]), "09 00 0000"),                    # padding even when empty
        (Int32List([1, -1]), "09 02 0000 01000000 ffffffff"),
        (Int64List([]), "0a 00 000000000000"),
        (Int64List([2]), "0a 01 000000000000 0200000000000000"),
        (Float64List([]), "0b 00 000000000000"),
        (Float64List([1.0]), "0b 01 000000000000 000000000000f03f"),
        (Float32List([]), "0e 00 0000"),
        (Float32List([1.5, -2.0]), "0e 02 0000 0000c03f 000000c0"),
        ([], "0c 00"),
        ([1, "a", None], "0c 03 03 01000000 07 01 61 00"),
        ({}, "0d 00"),
        ({"k": True, 2: None}, "0d 02 07 01 6b 01 03 02000000 00"),
        (MapPairs([([1], "x")]), "0d 01 0c 01 03 01000000 07 01 78"),
    ]

    def test_each_kind(self):
        for value, expected in self.CASES:
            with self.subTest(value=value):
                self.assertEqual(codec.encode(value).hex(), h(expected).hex())

    def test_each_kind_decodes_back(self):
        for value, expected in self.CASES:
            with self.subTest(value=value):
                decoded = codec.decode(h(expected))
                if isinstance(value, int) and not isinstance(value, bool) and value >= 1 << 63:
                    self.assertEqual(decoded, BigInt(format(value, "x")))
                else:
                    self.assertEqual(decoded, value)
                    self.assertIs(type(decoded) is str, type(value) is str)

    def test_integer_kinds_are_told_apart(self):
        self.assertIs(type(codec.decode(h("03 05000000"))), Int32)
        self.assertIs(type(codec.decode(h("04 0500000000000000"))), Int64)
        self.assertEqual(codec.decode(h("04 0500000000000000")), 5)
        self.assertIs(type(codec.decode(h("09 01 0000 05000000"))), Int32List)
        self.assertIs(type(codec.decode(h("0a 01 000000000000 0500000000000000"))), Int64List)
        self.assertIs(type(codec.decode(h("0b 00 000000000000"))), Float64List)
        self.assertIs(type(codec.decode(h("0e 00 0000"))), Float32List)

    def test_forced_kinds_refuse_values_out_of_range(self):
        with self.assertRaises(CodecError):
            Int32(1 << 31)
        with self.assertRaises(CodecError):
            Int64(1 << 63)
        with self.assertRaises(CodecError):
            codec.encode(Int32List([1 << 31]))
        with self.assertRaises(CodecError):
            codec.encode(Float32List([1e300]))

    def test_values_with_no_kind_are_refused(self):
        with self.assertRaises(CodecError):
            codec.encode({1, 2})
        with self.assertRaises(CodecError):
            codec.encode(object())


class Sizes(unittest.TestCase):
    # (size, encoding of the size)
    CASES = [(0, "00"), (253, "fd"), (254, "fe fe00"), (255, "fe ff00"), (65535, "fe ffff"),
             (65536, "ff 00000100"), (70000, "ff 70110100")]

    def test_string_sizes(self):
        for n, size in self.CASES:
            with self.subTest(n=n):
                data = codec.encode("x" * n)
                self.assertEqual(data[:1 + len(h(size))], b"\x07" + h(size))
                self.assertEqual(len(data), 1 + len(h(size)) + n)
                self.assertEqual(codec.decode(data), "x" * n)

    def test_list_and_map_sizes_count_elements(self):
        for n, size in [(253, "fd"), (254, "fe fe00"), (65536, "ff 00000100")]:
            with self.subTest(n=n):
                data = codec.encode([None] * n)
                self.assertEqual(data, b"\x0c" + h(size) + b"\x00" * n)
                self.assertEqual(codec.decode(data), [None] * n)
                items = {i: None for i in range(n)}
                self.assertEqual(codec.decode(codec.encode(items)), items)

    def test_byte_list_of_one_mebibyte(self):
        data = bytes(range(256)) * 4096
        encoded = codec.encode(data)
        self.assertEqual(encoded[:6], h("08 ff 00001000"))
        self.assertEqual(codec.decode(encoded), data)


class Alignment(unittest.TestCase):
    def test_double_inside_list_is_aligned_from_message_start(self):
        # 0c 01 06 | pad to offset 8: 5 zero bytes | double
        self.assertEqual(codec.encode([2.0]).hex(), h("0c 01 06 0000000000 0000000000000040").hex())
        # already aligned: no padding
        self.assertEqual(codec.encode(["abc", 2.0]).hex(),
                         h("0c 02 07 03 616263 06 0000000000000040").hex())

    def test_double_inside_map_is_aligned(self):
        self.assertEqual(codec.encode({"k": 0.5}).hex(),
                         h("0d 01 07 01 6b 06 0000 000000000000e03f").hex())

    def test_typed_lists_inside_containers_are_aligned(self):
        self.assertEqual(codec.encode([Int32List([7])]).hex(), h("0c 01 09 01 07000000").hex())
        self.assertEqual(codec.encode([None, Int32List([7])]).hex(),
                         h("0c 02 00 09 01 000000 07000000").hex())
        self.assertEqual(codec.encode({"a": Int64List([])}).hex(),
                         h("0d 01 07 01 61 0a 00 00 ").hex())
        self.assertEqual(codec.encode([Float64List([1.0, -1.0])]).hex(),
                         h("0c 01 0b 02 00000000 000000000000f03f 000000000000f0bf").hex())
        # Float32List: padded to 4 like the 32-bit integer list, by 0 to 3 bytes.
        self.assertEqual(codec.encode([Float32List([0.5])]).hex(), h("0c 01 0e 01 0000003f").hex())
        self.assertEqual(codec.encode([None, Float32List([0.5])]).hex(),
                         h("0c 02 00 0e 01 000000 0000003f").hex())
        self.assertEqual(codec.encode(["", Float32List([0.5])]).hex(),
                         h("0c 02 07 00 0e 01 0000 0000003f").hex())
        self.assertEqual(codec.encode(["a", Float32List([0.5])]).hex(),
                         h("0c 02 07 01 61 0e 01 00 0000003f").hex())

    def test_float32_elements_are_rounded_to_32_bits(self):
        data = codec.encode(Float32List([0.1]))
        self.assertEqual(data.hex(), h("0e 01 0000 cdcccc3d").hex())
        self.assertEqual(codec.decode(data), [struct.unpack("<f", h("cdcccc3d"))[0]])
        self.assertNotEqual(codec.decode(data), [0.1])

    def test_alignment_counts_from_method_call_start(self):
        # "m" takes 3 bytes; the double's type byte is at 3, its value at 8.
        self.assertEqual(codec.encode_method_call("m", 1.0).hex(),
                         h("07 01 6d 06 00000000 000000000000f03f").hex())
        self.assertEqual(codec.decode_method_call(codec.encode_method_call("m", 1.0)), ("m", 1.0))

    def test_alignment_counts_from_envelope_start(self):
        self.assertEqual(codec.encode_success(1.0).hex(), h("00 06 000000000000 000000000000f03f").hex())
        self.assertEqual(codec.decode_envelope(codec.encode_success(1.0)).value, 1.0)

    def test_empty_typed_list_at_message_end_decodes_without_padding(self):
        self.assertEqual(codec.decode(h("09 00")), [])
        self.assertEqual(codec.decode(h("0c 01 0b 00")), [[]])
        self.assertEqual(codec.decode(h("0c 01 0b 00 00000000")), [[]])


class MethodCallsAndEnvelopes(unittest.TestCase):
    def test_method_call(self):
        data = codec.encode_method_call("getAll", None)
        self.assertEqual(data, h("07 06") + b"getAll" + h("00"))
        self.assertEqual(codec.decode_method_call(data), ("getAll", None))
        call = codec.encode_method_call("launch", {"url": "https://x", "useWebView": False})
        self.assertEqual(call, h("07 06") + b"launch" + h("0d 02 07 03") + b"url" + h("07 09") + b"https://x"
                         + h("07 0a") + b"useWebView" + h("02"))

    def test_success_envelope(self):
        self.assertEqual(codec.encode_success(None), h("00 00"))
        env = codec.decode_envelope(h("00 07 02 6f6b"))
        self.assertTrue(env.success)
        self.assertEqual(env.value, "ok")

    def test_error_envelope(self):
        data = codec.encode_error("error", "url is empty", None)
        self.assertEqual(data, h("01 07 05") + b"error" + h("07 0c") + b"url is empty" + h("00"))
        env = codec.decode_envelope(data)
        self.assertFalse(env.success)
        self.assertEqual((env.code, env.message, env.details), ("error", "url is empty", None))
        env = codec.decode_envelope(codec.encode_error("sqlite_error", None, {"n": 1}))
        self.assertEqual((env.code, env.message, env.details), ("sqlite_error", None, {"n": 1}))


class Malformed(unittest.TestCase):
    CASES = [
        ("", "empty message"),
        ("0f", "type byte 15 is no kind"),
        ("0e 01 00", "float32 list without its padding"),
        ("0e 02 0000 0000803f", "float32 list shorter than its size"),
        ("ff", "unknown type byte"),
        ("03 010000", "truncated int32"),
        ("04 01000000000000", "truncated int64"),
        ("06 000000000000 00000000", "truncated double"),
        ("07 05 6162", "string shorter than its size"),
        ("07 fe 0001", "16-bit size past the end"),
        ("07 ff ffffffff", "32-bit size past the end"),
        ("07 fe", "size bytes missing"),
        ("07 02 c328", "invalid UTF-8"),
        ("08 ff ffffff7f", "huge byte list"),
        ("09 02 0000 01000000", "typed list shorter than its size"),
        ("0c ff ffffffff", "list size beyond the message"),
        ("0d 01 07 01 6b", "map value missing"),
        ("00 00", "trailing byte"),
        ("0c 00 01", "trailing byte after list"),
    ]

    def test_decode_refuses(self):
        for data, why in self.CASES:
            with self.subTest(why=why):
                with self.assertRaises(CodecError):
                    codec.decode(h(data))

    def test_method_call_refuses(self):
        for data in ["03 01000000 00", "07 01 6d", "07 01 6d 00 00", ""]:
            with self.subTest(data=data):
                with self.assertRaises(CodecError):
                    codec.decode_method_call(h(data))

    def test_envelope_refuses(self):
        for data in ["", "02 00", "00", "00 00 00", "01 07 01 65 07 01 6d", "01 03 01000000 00 00",
                     "01 07 01 65 03 01000000 00"]:
            with self.subTest(data=data):
                with self.assertRaises(CodecError):
                    codec.decode_envelope(h(data))

    def test_every_truncation_of_a_rich_message_is_refused(self):
        value = {"a": [1, 2.5, "x", b"\x00\x01", Int32List([1]), Int64List([2]), Float64List([3.0]),
                       Float32List([4.0])],
                 "b": {Int64(9): None, "c": True}, "d": 1 << 40}
        data = codec.encode(value)
        self.assertEqual(codec.decode(data), value)
        for cut in range(len(data)):
            with self.subTest(cut=cut):
                with self.assertRaises(CodecError):
                    codec.decode(data[:cut])


class Display(unittest.TestCase):
    def test_format_value_reads_like_the_flutter_side(self):
        self.assertEqual(codec.format_value({"appName": "rumo", "n": Int64(3), "l": [None, True, 1.5]}),
                         "{appName: rumo, n: 3, l: [null, true, 1.5]}")
        self.assertEqual(codec.format_value(b"\x01\x02"), "Uint8List(2) [1, 2]")
        self.assertTrue(codec.format_value("x" * 500, limit=50).endswith("..."))



class PigeonTypes(unittest.TestCase):
    """Pigeon's classes and enums, as a generated `_PigeonCodec` writes them:
    the type byte, then the field list or the index (every integer int64)."""

    CASES = [
        (codec.PigeonEnum(129, 2), "81 04 0200000000000000"),
        (codec.PigeonEnum(129, None), "81 00"),
        (codec.PigeonClass(130, ["a", None]), "82 0c 02 07 01 61 00"),
        (codec.PigeonClass(131, [True, codec.PigeonClass(129, [[]])]), "83 0c 02 01 81 0c 01 0c 00"),
        ([codec.PigeonEnum(129, 0), 7], "0c 02 81 04 0000000000000000 04 0700000000000000"),
    ]
    TYPES = {129: codec.PigeonEnum, 130: codec.PigeonClass, 131: codec.PigeonClass}

    def test_written_as_the_generated_codec_writes_them(self):
        for value, expected in self.CASES:
            with self.subTest(value=value):
                self.assertEqual(codec.encode_pigeon(value).hex(), h(expected).hex())

    def test_read_back_with_the_api_types(self):
        types = dict(self.TYPES)
        for value, expected in self.CASES:
            with self.subTest(value=value):
                if isinstance(value, codec.PigeonClass) and value.type == 131:
                    types[129] = codec.PigeonClass
                else:
                    types[129] = codec.PigeonEnum
                self.assertEqual(codec.decode(h(expected), types), value)

    def test_undeclared_type_byte_is_refused(self):
        with self.assertRaises(CodecError):
            codec.decode(h("84 00"), self.TYPES)
        with self.assertRaises(CodecError):
            codec.decode(h("81 00"))

    def test_plain_encode_keeps_small_integers_32_bit(self):
        self.assertEqual(codec.encode([5]).hex(), h("0c 01 03 05000000").hex())
        self.assertEqual(codec.encode_pigeon([5]).hex(), h("0c 01 04 0500000000000000").hex())

if __name__ == "__main__":
    unittest.main()
