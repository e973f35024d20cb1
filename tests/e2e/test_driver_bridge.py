"""The driver's bridge frames on a socket pair: the exact bytes of each
frame, frames that arrive or leave a few bytes at a time, and 16 MiB each way,
also through the fake host of tests/driver."""

import fcntl
import shutil
import socket
import struct
import tempfile
import termios
import threading
import time
import unittest
from pathlib import Path

import fake_host
from rumo_driver import Host, bridge


def pattern(size, seed):
    block = bytes((i * 131 + seed) & 0xFF for i in range(4096))
    return (block * (size // 4096 + 1))[:size]


def wait_until_read(sock):
    """Waits until the other end has read all that this end wrote, so that
    the next write arrives on its own."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        queued = struct.unpack("i", fcntl.ioctl(sock, termios.TIOCOUTQ, b"\0" * 4))[0]
        if queued == 0:
            return
        time.sleep(0)


class Frames(unittest.TestCase):
    def test_bytes_of_each_frame(self):
        cases = [
            (bridge.message_frame(7, "ab", b"\x00\x01"), b"\x0b\0\0\0\x01\x07\0\0\0\x02\0ab\x00\x01"),
            (bridge.message_frame(0, "é", bytearray(b"x")), b"\x0a\0\0\0\x01\0\0\0\0\x02\0\xc3\xa9x"),
            (bridge.reply_frame(0x01020304), b"\x05\0\0\0\x02\x04\x03\x02\x01"),
            (bridge.reply_frame(2, memoryview(b"yz")), b"\x07\0\0\0\x02\x02\0\0\0yz"),
            (bridge.close_frame(), b"\x01\0\0\0\x03"),
            (bridge.event_frame({}), b"\x03\0\0\0\x04{}"),
            (b"".join(bridge.message_parts(1, "c", b"pq")), bridge.message_frame(1, "c", b"pq")),
            (b"".join(bridge.reply_parts(1, b"pq")), bridge.reply_frame(1, b"pq")),
        ]
        for got, want in cases:
            self.assertEqual(got, want)
        with self.assertRaises(bridge.BridgeError):
            bridge.message_parts(1, "c" * 0x10000, b"")

    def pair(self):
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(ours.close)
        self.addCleanup(theirs.close)
        return ours, theirs

    def in_thread(self, target):
        errors = []

        def run():
            try:
                target()
            except Exception as e:  # reported by the test, not lost in the thread
                errors.append(e)
        thread = threading.Thread(target=run, daemon=True)
        thread.start()

        def join():
            thread.join(60)
            self.assertFalse(thread.is_alive())
            self.assertEqual(errors, [])
        return join

    FRAMES = [
        (bridge.MESSAGE, 1, "flutter/platform", pattern(40, 1)),
        (bridge.REPLY, 2, None, b""),
        (bridge.MESSAGE, 0, "c" * 0xFFFF, pattern(3, 2)),
        (bridge.MESSAGE, 3, "big", pattern(300 << 10, 3)),
        (bridge.REPLY, 4, None, pattern(1 << 20, 4)),
        (bridge.REPLY, 5, None, pattern(70 << 10, 5)),
    ]

    def encoded(self):
        out = []
        for kind, id, channel, payload in self.FRAMES:
            out.append(bridge.message_frame(id, channel, payload) if kind == bridge.MESSAGE
                       else bridge.reply_frame(id, payload))
        out.append(bridge.event_frame({"event": "frame"}))
        return b"".join(out)

    def check_frames(self, read):
        for kind, id, channel, payload in self.FRAMES:
            frame = read()
            self.assertEqual((frame.type, frame.id, frame.channel), (kind, id, channel))
            self.assertIs(type(frame.payload), bytes)
            self.assertTrue(frame.payload == payload, "%d bytes, want %d" % (len(frame.payload), len(payload)))
        self.assertEqual(read().event, {"event": "frame"})

    def test_frames_that_arrive_a_few_bytes_at_a_time(self):
        ours, theirs = self.pair()
        data = self.encoded()

        def write():
            sizes = (1, 2, 3, 5, 7, 11, 13, 4096)
            at = i = 0
            while at < len(data):
                piece = data[at:at + sizes[i % len(sizes)]]
                theirs.sendall(piece)
                at += len(piece)
                i += 1
                if at < 400 << 10 or at > len(data) - 4096:
                    wait_until_read(theirs)
            theirs.shutdown(socket.SHUT_WR)
        join = self.in_thread(write)
        self.check_frames(lambda: bridge.read_frame(ours))
        self.assertIsNone(bridge.read_frame(ours))
        join()

    def test_frames_that_leave_in_short_writes_to_small_reads(self):
        ours, theirs = self.pair()
        # With a timeout the socket is non-blocking underneath: each sendmsg
        # takes what fits and returns short.
        theirs.settimeout(30)

        def write():
            for kind, id, channel, payload in self.FRAMES:
                parts = (bridge.message_parts(id, channel, payload) if kind == bridge.MESSAGE
                         else bridge.reply_parts(id, payload))
                bridge.write_frame(theirs, *parts)
            bridge.write_frame(theirs, bridge.event_frame({"event": "frame"}))
        join = self.in_thread(write)
        want = self.encoded()
        got = bytearray()
        sizes = (1, 3, 7, 64, 1000, 5000, 100000)
        i = 0
        while len(got) < len(want):
            chunk = ours.recv(min(sizes[i % len(sizes)], len(want) - len(got)))
            self.assertTrue(chunk)
            got += chunk
            i += 1
        join()
        self.assertTrue(got == want)

    def test_sixteen_mebibytes_each_way(self):
        ours, theirs = self.pair()
        message = pattern(16 << 20, 6)
        reply = pattern(16 << 20, 7)

        def peer():
            frame = bridge.read_frame(theirs)
            if frame.payload != message:
                raise AssertionError("the message arrived changed")
            bridge.write_frame(theirs, *bridge.reply_parts(frame.id, reply))
        join = self.in_thread(peer)
        bridge.write_frame(ours, *bridge.message_parts(9, "plugins.flutter.io/big", message))
        frame = bridge.read_frame(ours)
        join()
        self.assertEqual((frame.type, frame.id), (bridge.REPLY, 9))
        self.assertTrue(frame.payload == reply)

    def test_broken_frames(self):
        large = 100 << 10
        cases = [
            (struct.pack("<I", 0), "out of range"),
            (struct.pack("<I", bridge.MAX_FRAME + 1), "out of range"),
            (bridge.message_frame(1, "c", pattern(large, 8))[:-1], "stream ended inside"),
            (bridge.message_frame(1, "c", b"xy")[:-1], "stream ended inside"),
            (struct.pack("<IB", large, bridge.CLOSE) + bytes(large - 1), "CLOSE frame with"),
            (struct.pack("<IB", large, 9) + bytes(large - 1), "unknown frame type 9"),
            # past the read-whole size, short of the longest head
            (struct.pack("<IBIH", 65540, bridge.MESSAGE, 1, 0xFFFF) + bytes(65540 - 7), "runs past"),
            (struct.pack("<IBIH", 100, bridge.MESSAGE, 1, 0xFFFF) + bytes(100 - 7), "runs past"),
        ]
        for data, error in cases:
            ours, theirs = self.pair()

            def write(data=data, theirs=theirs):
                theirs.sendall(data)
                theirs.shutdown(socket.SHUT_WR)
            join = self.in_thread(write)
            with self.assertRaisesRegex(bridge.BridgeError, error):
                bridge.read_frame(ours)
            join()


class ThroughTheFakeHost(unittest.TestCase):
    def test_sixteen_mebibytes_each_way(self):
        folder = tempfile.mkdtemp(prefix="rumo-fake-")
        self.addCleanup(shutil.rmtree, folder, True)
        value = pattern(16 << 20, 9)
        with Host(bundle=fake_host.make_fake_bundle(Path(folder) / "bundle")) as host:
            reply = host.call("rumo.fake/test", "echo", value, timeout=120)
            self.assertEqual(reply.kind, "success")
            self.assertTrue(reply.value == value)
            self.assertEqual(host.protocol_errors, [])


if __name__ == "__main__":
    unittest.main()
