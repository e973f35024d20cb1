#!/usr/bin/python3
"""Writes the seed archives of fuzz_zip_reader into corpus/fuzz_zip_reader/.

Made by the real archivers (Info-ZIP zip, 7z, Python's zipfile) plus a few
built by hand for the records those tools only write for huge archives
(ZIP64 end records, ZIP64 extra fields). Every encrypted seed uses the
password "pw", the one the target unpacks with. Seeds stay small so that
mutations stay cheap; run again only to refresh them:

    /usr/bin/python3 tests/fuzz/make_zip_seeds.py           # every seed
    /usr/bin/python3 tests/fuzz/make_zip_seeds.py --later   # only those added later
"""
import os
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_zip_reader")
TEXT = b"the quick brown fox jumps over the lazy dog\n" * 4


def save(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def run_tool(argv, cwd):
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def with_tool(name, argv_for):
    """Runs an archiver over a small tree (a file, a directory, a file in it)."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        os.makedirs(os.path.join(src, "dir"))
        with open(os.path.join(src, "a.txt"), "wb") as f:
            f.write(TEXT)
        with open(os.path.join(src, "dir", "b.bin"), "wb") as f:
            f.write(bytes(range(40)))
        archive = os.path.join(tmp, "out.zip")
        run_tool(argv_for(archive), src)
        with open(archive, "rb") as f:
            save(name, f.read())


def python_zip(name, entries, **kwargs):
    """entries: (ZipInfo or name, data, compress_type)."""
    path = os.path.join(tempfile.mkdtemp(), "out.zip")
    with zipfile.ZipFile(path, "w", **kwargs) as z:
        for info, data, method in entries:
            if isinstance(info, str):
                info = zipfile.ZipInfo(info)
            info.compress_type = method
            z.writestr(info, data)
    with open(path, "rb") as f:
        save(name, f.read())


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def zip64_archive():
    """One deflated entry whose central header keeps its sizes and offset in
    the ZIP64 extra field, behind a ZIP64 end record and locator."""
    name = b"big.txt"
    packed = deflate(TEXT)
    crc = zlib.crc32(TEXT)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0, crc,
                        0xFFFFFFFF, 0xFFFFFFFF, len(name), 20)
    local += name + struct.pack("<HHQQ", 1, 16, len(TEXT), len(packed))
    body = local + packed
    extra = struct.pack("<HHQQQ", 1, 24, len(TEXT), len(packed), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0, crc,
                          0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                          0xFFFFFFFF) + name + extra
    cd_offset = len(body)
    record_offset = cd_offset + len(central)
    zip64_end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1,
                            len(central), cd_offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, record_offset, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                      0xFFFFFFFF, 0)
    return body + central + zip64_end + locator + end


def prefixed(name, source, stub_size=64):
    """An archive behind a stub, glued as self-extracting archives are: the
    stub, then the archive's bytes with their offsets unchanged."""
    with open(os.path.join(OUT, source), "rb") as f:
        body = f.read()
    save(name, b"#!/bin/sh\nexit 0\n".ljust(stub_size, b"\0") + body)


def main():
    os.makedirs(OUT, exist_ok=True)
    zip_tool, seven = "/usr/bin/zip", "/usr/bin/7z"
    with_tool("infozip_deflate", lambda a: [zip_tool, "-q", "-r", a, "."])
    with_tool("infozip_traditional", lambda a: [zip_tool, "-q", "-r", "-P", "pw", a, "."])
    with_tool("infozip_traditional_stored", lambda a: [zip_tool, "-q", "-r", "-0", "-P", "pw", a, "."])
    with_tool("infozip_zip64", lambda a: [zip_tool, "-q", "-r", "-fz", "-P", "pw", a, "."])
    with_tool("7z_aes256", lambda a: [seven, "a", "-tzip", "-mem=AES256", "-ppw", a, "."])
    with_tool("7z_aes128_stored", lambda a: [seven, "a", "-tzip", "-mx=0", "-mem=AES128", "-ppw", a, "."])

    # Data descriptors: Info-ZIP reading standard input writes one.
    with tempfile.TemporaryDirectory() as tmp:
        archive = os.path.join(tmp, "out.zip")
        subprocess.run([zip_tool, "-q", "-P", "pw", archive, "-"], input=TEXT, check=True)
        with open(archive, "rb") as f:
            save("infozip_descriptor", f.read())

    python_zip("python_mixed", [
        ("dir/", b"", zipfile.ZIP_STORED),
        ("dir/stored.txt", TEXT, zipfile.ZIP_STORED),
        ("deflated.txt", TEXT, zipfile.ZIP_DEFLATED),
    ])
    python_zip("python_force_zip64", [("z64.txt", TEXT, zipfile.ZIP_DEFLATED)], allowZip64=True)
    # Names the unpacker must refuse or keep inside the destination.
    python_zip("hostile_names", [
        ("../escape.txt", b"out", zipfile.ZIP_STORED),
        ("/absolute.txt", b"abs", zipfile.ZIP_STORED),
        ("a/../../up.txt", b"up", zipfile.ZIP_STORED),
    ])
    python_zip("odd_names", [
        ("./dot.txt", b"dot", zipfile.ZIP_STORED),
        ("sub/", b"", zipfile.ZIP_STORED),
        ("sub//double.txt", b"dbl", zipfile.ZIP_STORED),
        ("sub/..", b"", zipfile.ZIP_STORED),
    ])
    # A directory marked only by its Unix mode.
    unix_dir = zipfile.ZipInfo("unixdir")
    unix_dir.create_system = 3
    unix_dir.external_attr = (0o040755 << 16)
    python_zip("unix_directory", [(unix_dir, b"", zipfile.ZIP_STORED)])
    save("handmade_zip64", zip64_archive())
    add_later_seeds()


def add_later_seeds():
    """Seeds added after the first set; run alone (see below) to add them
    without remaking the others."""
    seven = "/usr/bin/7z"
    # Traditional encryption without a data descriptor: the check byte is
    # the CRC's high byte.
    with_tool("7z_zipcrypto", lambda a: [seven, "a", "-tzip", "-mem=ZipCrypto", "-ppw", a, "."])
    prefixed("infozip_prefixed", "infozip_traditional")
    prefixed("infozip_zip64_prefixed", "infozip_zip64")


if __name__ == "__main__":
    import sys
    add_later_seeds() if sys.argv[1:] == ["--later"] else main()
