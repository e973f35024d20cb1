#!/usr/bin/python3
"""Writes the benchmark's input files: about 200 MiB of mixed content in one
directory (text, records, semi-structured binary, incompressible bytes and
many small files), or one large text file. Deterministic for a given seed.

usage: make_data.py mixed DIR
       make_data.py large FILE MiB
"""
import os
import random
import sys

MiB = 1 << 20
WORDS = ("archive entry deflate window channel password the of and zip stream header central "
         "data byte file lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod "
         "tempor incididunt ut labore et dolore magna aliqua flutter engine plugin host").split()


def corpus(rng, size):
    """Word soup with numbers and line breaks: compresses like prose."""
    parts, n = [], 0
    while n < size:
        w = rng.choice(WORDS)
        if rng.random() < 0.08:
            w += str(rng.randrange(100000))
        w += "\n" if rng.random() < 0.08 else " "
        parts.append(w)
        n += len(w)
    return "".join(parts).encode()[:size]


def slices(rng, source, size):
    """Random slices of `source` (4-64 KiB each) glued together."""
    out, n = [], 0
    while n < size:
        length = min(rng.randrange(4096, 65536), size - n)
        start = rng.randrange(0, len(source) - length)
        out.append(source[start:start + length])
        n += length
    return b"".join(out)


def records(rng, count):
    lines = []
    for i in range(count):
        lines.append('{"id":%d,"name":"%s","score":%.3f,"tags":["%s","%s"],"ok":%s}\n' % (
            i, rng.choice(WORDS) + str(rng.randrange(1000)), rng.random() * 1000,
            rng.choice(WORDS), rng.choice(WORDS), "true" if rng.random() < .5 else "false"))
    return "".join(lines).encode()


def binary_like(rng, size):
    """Random 16-byte units drawn from a small pool, with random bytes between:
    partly compressible, like object code or images with flat areas."""
    pool = [rng.randbytes(16) for _ in range(4096)]
    out, n = [], 0
    while n < size:
        chunk = pool[rng.randrange(len(pool))] if rng.random() < 0.7 else rng.randbytes(16)
        out.append(chunk)
        n += 16
    return b"".join(out)[:size]


def mixed(directory):
    rng = random.Random(20240601)
    os.makedirs(directory, exist_ok=True)
    text = corpus(rng, 8 * MiB)

    def put(name, data):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)

    for i in range(48):
        put("text-%02d.txt" % i, slices(rng, text, 2 * MiB))
    for i in range(20):
        put("records-%02d.json" % i, records(rng, 19000))
    for i in range(10):
        put("blob-%02d.bin" % i, binary_like(rng, 4 * MiB))
    for i in range(4):
        put("noise-%02d.bin" % i, rng.randbytes(4 * MiB))
    for i in range(2000):
        put("small-%04d.txt" % i, slices(rng, text, 4096))


def large(path, mib):
    rng = random.Random(7)
    text = corpus(rng, 8 * MiB)
    with open(path, "wb") as f:
        for _ in range(mib // 16):
            f.write(slices(rng, text, 16 * MiB))


if __name__ == "__main__":
    if sys.argv[1] == "mixed":
        mixed(sys.argv[2])
    elif sys.argv[1] == "large":
        large(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
