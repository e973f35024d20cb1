#!/usr/bin/python3
"""The Python driver's end of the bridge (tests/driver/rumo_driver/bridge.py)
moving one 16 MiB frame over a Unix-domain socket pair, each way, beside the
floor: the same bytes moved by plain sendall and recv_into between buffers
made once.

  bench/engine/bridge_bench.py [--size 16777216] [--rounds 5]

The peer is a forked process doing plain socket calls into buffers it reuses,
so the figures are the driver's own cost. Prints the median and the best of
the rounds for each direction.
"""

import argparse
import os
import socket
import statistics
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "driver"))
from rumo_driver import bridge  # noqa: E402

CHANNEL = "plugins.flutter.io/bench"


def recv_exactly(sock, view):
    while len(view):
        n = sock.recv_into(view, len(view), socket.MSG_WAITALL)
        if n == 0:
            raise EOFError
        view = view[n:]


def peer(sock, incoming_size, outgoing):
    """The forked peer: "S" reads one frame of incoming_size bytes and
    answers "k"; "R" writes the outgoing bytes; end of stream ends it."""
    sink = memoryview(bytearray(incoming_size))
    while True:
        command = sock.recv(1)
        if command == b"S":
            recv_exactly(sock, sink)
            sock.sendall(b"k")
        elif command == b"R":
            sock.sendall(outgoing)
        else:
            return


def timed(rounds, action):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=16 << 20, help="payload bytes")
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()

    payload = bytes(i * 131 + 7 & 0xFF for i in range(256)) * (options.size // 256) + bytes(options.size % 256)
    frame = bridge.message_frame(1, CHANNEL, payload)
    reply = bridge.reply_frame(2, payload)
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    child = os.fork()
    if child == 0:
        ours.close()
        try:
            peer(theirs, len(frame), reply)
        finally:
            os._exit(0)
    theirs.close()

    def send_frame():
        ours.sendall(b"S")
        bridge.write_frame(ours, *bridge.message_parts(1, CHANNEL, payload))
        if ours.recv(1) != b"k":
            sys.exit("peer did not take the frame")

    def read_frame():
        ours.sendall(b"R")
        got = bridge.read_frame(ours)
        if got.type != bridge.REPLY or len(got.payload) != len(payload):
            sys.exit("wrong frame back: %r" % (got,))

    def floor_send():
        ours.sendall(b"S")
        ours.sendall(frame)
        if ours.recv(1) != b"k":
            sys.exit("peer did not take the bytes")

    sink = memoryview(bytearray(len(reply)))

    def floor_receive():
        ours.sendall(b"R")
        recv_exactly(ours, sink)

    results = []
    for name, action, size in (("send (driver to host)", send_frame, len(frame)),
                               ("receive (host to driver)", read_frame, len(reply)),
                               ("floor: sendall", floor_send, len(frame)),
                               ("floor: recv_into", floor_receive, len(reply))):
        action()  # once to warm up
        times = timed(options.rounds, action)
        results.append((name, statistics.median(times), min(times), size))
    ours.close()
    os.waitpid(child, 0)

    print("%d-byte frames, %d rounds" % (len(frame), options.rounds))
    for name, median, best, size in results:
        print("  %-26s median %7.2f ms %8.0f MB/s   best %7.2f ms %8.0f MB/s"
              % (name, median * 1e3, size / median / 1e6, best * 1e3, size / best / 1e6))


if __name__ == "__main__":
    main()
