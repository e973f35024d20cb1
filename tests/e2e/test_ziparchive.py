"""The zip archive channel "flutter_zip_archive" end to end, through the
stand-in engine's bridge: zip and unzip of a directory (read back with
Python's zipfile, Info-ZIP unzip and 7z), archives made by Info-ZIP and 7z
(also behind a self-extracting stub, and with more entries than the end
record's count holds), non-ASCII names both ways, the argument errors, and
failed operations answered with error replies while the host keeps serving
other calls. A nested tree with a FIFO in it packs (the FIFO left out); a
failed zip, a full disk included, leaves the archive at "dest" as it was;
unzip makes the missing directories of an entry and never writes through a
symbolic link inside "dest". A zip removes the temporary archives that
earlier runs left beside "dest", and closing the window removes those of the
zips still running."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile
import zlib
from pathlib import Path

from rumo_driver import Host

CHANNEL = "flutter_zip_archive"


def make_tree(root, files):
    for name, content in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)


def read_tree(root):
    return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob("*")) if p.is_file()}


def text(size, seed):
    words = [b"archive", b"entry", b"deflate", b"channel", b"password", b"zip", b"the", b"of"]
    out, n = [], 0
    while n < size:
        w = words[(n * 7 + seed) % len(words)] + (b"\n" if n % 11 == 0 else b" ")
        out.append(w)
        n += len(w)
    return b"".join(out)[:size]


def wrapped_archive(path, entries, count):
    """Writes `entries` stored entries f00000, f00001, ... (empty but the
    last, which holds b"last") with `count` in the end record's 16-bit count
    fields and no ZIP64 records, as writers that know no ZIP64 do."""
    local, central = bytearray(), bytearray()
    for i in range(entries):
        name = b"f%05d" % i
        data = b"last" if i == entries - 1 else b""
        crc = zlib.crc32(data)
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0, crc, len(data), len(data), len(name), 0)
        local += name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0, crc, len(data), len(data),
                               len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local), 0)
    Path(path).write_bytes(bytes(local + central + end))


def refused_password(archive):
    """A wrong password that zipfile refuses for the archive's first
    encrypted entry by the encryption header's check byte alone ("wrong",
    unless that one passes the check by the 1-in-256 chance)."""
    with zipfile.ZipFile(archive) as z:
        info = next(i for i in z.infolist() if i.flag_bits & 1)
        for n in range(16):
            password = "wrong%s" % (n or "")
            try:
                z.open(info, pwd=password.encode()).close()
            except RuntimeError:
                return password
    raise AssertionError("zipfile accepted 16 wrong passwords for %s" % archive)


class ZipArchiveChannel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = Host()
        cls.host.start()
        cls.work = Path(tempfile.mkdtemp(prefix="rumo-e2e-zip-"))

    @classmethod
    def tearDownClass(cls):
        status, _, stderr = cls.host.close()
        shutil.rmtree(cls.work, True)
        # Whatever failed along the way, the host ran until the window closed.
        assert status == 0, stderr

    def scratch(self, name):
        """A path of this test's own in the shared work directory."""
        return self.work / (self.id().rsplit(".", 1)[-1] + "-" + name)

    def zip(self, src, dest, password, **kw):
        return self.host.call(CHANNEL, "zip", {"src": str(src), "dest": str(dest), "password": password}, **kw)

    def unzip(self, archive, dest, password, **kw):
        return self.host.call(CHANNEL, "unzip", {"zip": str(archive), "dest": str(dest), "password": password}, **kw)

    def wait_stderr(self, pattern, timeout=10):
        """Waits until the host's standard error matches `pattern` (it is read
        on a thread of the driver, so it may trail the reply)."""
        deadline = time.monotonic() + timeout
        while not re.search(pattern, self.host.stderr()) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertRegex(self.host.stderr(), pattern)

    def assert_error(self, reply, message):
        self.assertEqual(reply.kind, "error", reply)
        self.assertEqual(reply.code, "error")
        self.assertEqual(reply.message, message)
        self.assertIsNone(reply.details)

    def test_zip_and_unzip_a_directory(self):
        src, archive, dest = self.scratch("src"), self.scratch("out.zip"), self.scratch("dest")
        files = {"b.txt": b"bee\n", "a.txt": text(300_000, 1), ".hidden": b"hidden\n", "empty": b""}
        make_tree(src, files)

        reply = self.zip(src, archive, "s3cret")
        self.assertEqual(reply.kind, "success", reply)
        self.assertIsNone(reply.value)
        with zipfile.ZipFile(archive) as z:
            infos = z.infolist()
            self.assertEqual([i.filename for i in infos], [".hidden", "a.txt", "b.txt", "empty"])
            self.assertEqual({i.flag_bits for i in infos}, {0x0009})
            self.assertEqual({z.read(i, pwd=b"s3cret") for i in infos}, set(files.values()))
        infozip = subprocess.run(["unzip", "-P", "s3cret", "-d", str(self.scratch("infozip")), str(archive)],
                                 capture_output=True, text=True)
        self.assertEqual(infozip.returncode, 0, infozip.stdout + infozip.stderr)
        self.assertEqual(read_tree(self.scratch("infozip")), files)

        since = len(self.host.stdout())
        reply = self.unzip(archive, dest, "s3cret")
        self.assertEqual(reply.kind, "success", reply)
        self.assertIsNone(reply.value)
        self.assertEqual(read_tree(dest), files)
        expected = "".join("WriteFile %s/%s:\n\n" % (dest, name) for name in [".hidden", "a.txt", "b.txt", "empty"])
        self.host.wait_stdout(expected, since=since)

    def test_archives_made_by_infozip_and_7z(self):
        src = self.scratch("src")
        files = {"top.txt": text(100_000, 2), "docs/a.txt": text(5_000, 3), "tiny": b"t"}
        make_tree(src, files)
        makers = {
            "infozip": ["zip", "-q", "-r", "-P", "pw"],
            "aes256": ["7z", "a", "-tzip", "-ppw", "-mem=AES256"],
            "aes128-stored": ["7z", "a", "-tzip", "-ppw", "-mem=AES128", "-mm=Copy"],
        }
        for name, argv in makers.items():
            with self.subTest(maker=name):
                archive = self.scratch(name + ".zip")
                subprocess.run(argv + [str(archive), "top.txt", "docs", "tiny"], cwd=src, check=True,
                               capture_output=True)
                dest = self.scratch(name + "-dest")
                reply = self.unzip(archive, dest, "pw")
                self.assertEqual(reply.kind, "success", reply)
                self.assertEqual(read_tree(dest), files)

    def test_damaged_archive_gets_an_error_while_another_call_is_served(self):
        src = self.scratch("in") / "data.txt"
        src.parent.mkdir()
        src.write_bytes(text(3_000_000, 4))
        good = self.scratch("good.zip")
        self.assertEqual(self.zip(src, good, "pw").kind, "success")
        damaged = self.scratch("damaged.zip")
        damaged.write_bytes(good.read_bytes()[:-40])  # the end record is cut off

        failing = self.host.call_async(CHANNEL, "unzip", {"zip": str(damaged), "dest": str(self.scratch("d1")),
                                                          "password": "pw"})
        serving = self.host.call_async(CHANNEL, "unzip", {"zip": str(good), "dest": str(self.scratch("d2")),
                                                          "password": "pw"})
        self.assert_error(failing.result(30), "zip: not a valid zip file")
        self.assertEqual(serving.result(30).kind, "success")
        self.assertEqual((self.scratch("d2") / "data.txt").read_bytes(), src.read_bytes())
        # The failure went to the diagnostic log with the usual prefix.
        self.wait_stderr(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \S+\.cpp:\d+: zip: not a valid zip file\n")
        # And the host still answers afterwards.
        self.assertEqual(self.zip(src, self.scratch("again.zip"), "pw").kind, "success")

    def test_failures_give_their_error_texts(self):
        src = self.scratch("src")
        make_tree(src, {"data.txt": text(50_000, 5)})
        stored = self.scratch("stored.zip")
        subprocess.run(["zip", "-q", "-0", "-P", "right", str(stored), "data.txt"], cwd=src, check=True)
        aes = self.scratch("aes.zip")
        subprocess.run(["7z", "a", "-tzip", "-pright", "-mem=AES256", str(aes), "data.txt"], cwd=src, check=True,
                       capture_output=True)
        deflated = self.scratch("deflated.zip")
        subprocess.run(["zip", "-q", "-P", "right", str(deflated), "data.txt"], cwd=src, check=True)
        crc_checked = self.scratch("crc-checked.zip")
        subprocess.run(["7z", "a", "-tzip", "-pright", "-mem=ZipCrypto", str(crc_checked), "data.txt"], cwd=src,
                       check=True, capture_output=True)
        evil = self.scratch("evil.zip")
        with zipfile.ZipFile(evil, "w") as z:
            z.writestr("../escaped.txt", b"evil")
        bzip2 = self.scratch("bzip2.zip")
        subprocess.run(["7z", "a", "-tzip", "-mm=BZip2", str(bzip2), "data.txt"], cwd=src, check=True,
                       capture_output=True)
        # A wrong password is recognised before anything of the entry is
        # written, by the check byte or the AES password verifier.
        cases = [
            (stored, refused_password(stored), "zip: incorrect password"),
            (deflated, refused_password(deflated), "zip: incorrect password"),
            (crc_checked, refused_password(crc_checked), "zip: incorrect password"),
            (aes, "wrong", "zip: incorrect password"),
            (bzip2, "", "zip: unsupported compression algorithm"),
            (evil, "", 'zip: entry name "../escaped.txt" leads outside the destination directory'),
        ]
        for archive, password, message in cases:
            with self.subTest(message=message):
                dest = self.work / (archive.stem + "-dest")
                self.assert_error(self.unzip(archive, dest, password), message)
                self.assertEqual(read_tree(dest), {})
        self.assertFalse((self.work / "escaped.txt").exists())

    def test_more_entries_than_the_wrapped_count_says(self):
        archive, dest = self.scratch("wrapped.zip"), self.scratch("dest")
        wrapped_archive(archive, 65_540, 4)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(len(z.infolist()), 65_540)
        reply = self.unzip(archive, dest, "", timeout=300)
        self.assertEqual(reply.kind, "success", reply)
        self.assertEqual(len(os.listdir(dest)), 65_540)
        self.assertEqual((dest / "f65539").read_bytes(), b"last")

        # A count that does not agree with the headers is refused.
        bad = self.scratch("disagreeing.zip")
        wrapped_archive(bad, 3, 2)
        self.assert_error(self.unzip(bad, self.scratch("bad-dest"), ""), "zip: not a valid zip file")
        self.assertEqual(read_tree(self.scratch("bad-dest")), {})

    def test_archive_behind_a_stub(self):
        src, plain, archive = self.scratch("src"), self.scratch("plain.zip"), self.scratch("sfx.zip")
        files = {"a.txt": text(20_000, 6), "dir/b.txt": text(3_000, 7), "empty": b""}
        make_tree(src, files)
        subprocess.run(["zip", "-q", "-r", "-P", "pw", str(plain), "a.txt", "dir", "empty"], cwd=src, check=True)
        stub = b"#!/bin/sh\necho 'a self-extracting stub'\nexit 0\n"
        archive.write_bytes(stub.ljust(1400, b"\0") + plain.read_bytes())
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.infolist()[0].header_offset, 1400)
        reply = self.unzip(archive, self.scratch("dest"), "pw")
        self.assertEqual(reply.kind, "success", reply)
        self.assertEqual(read_tree(self.scratch("dest")), files)

    def test_non_ascii_names_both_ways(self):
        src, archive = self.scratch("src"), self.scratch("names.zip")
        files = {"résumé.txt": b"cv", "日本語.txt": b"nihongo", "plain.txt": b"ascii"}
        make_tree(src, files)
        self.assertEqual(self.zip(src, archive, "pw").kind, "success")
        with zipfile.ZipFile(archive) as z:
            self.assertEqual({i.filename: i.flag_bits for i in z.infolist()},
                             {"plain.txt": 0x0009, "résumé.txt": 0x0809, "日本語.txt": 0x0809})
            self.assertEqual({i.filename: z.read(i, pwd=b"pw") for i in z.infolist()}, files)
        sevenzip = subprocess.run(["7z", "x", "-ppw", "-o" + str(self.scratch("7z")), str(archive)],
                                  capture_output=True)
        self.assertEqual(sevenzip.returncode, 0, sevenzip)
        self.assertEqual(read_tree(self.scratch("7z")), files)
        infozip = subprocess.run(["unzip", "-q", "-P", "pw", str(archive), "-d", str(self.scratch("infozip"))],
                                 capture_output=True)
        self.assertEqual(infozip.returncode, 0, infozip)
        self.assertEqual(read_tree(self.scratch("infozip")), files)

        made = self.scratch("python.zip")
        with zipfile.ZipFile(made, "w", zipfile.ZIP_DEFLATED) as z:
            for name, content in files.items():
                z.writestr(name, content)
        reply = self.unzip(made, self.scratch("dest"), "")
        self.assertEqual(reply.kind, "success", reply)
        self.assertEqual(read_tree(self.scratch("dest")), files)

    def test_zip_of_a_nested_tree_with_a_fifo(self):
        src, archive = self.scratch("src"), self.scratch("tree.zip")
        files = {"a.txt": text(30_000, 8), "a/b.txt": b"in a", "sub/deeper/c.bin": os.urandom(20_000),
                 "sub/file.txt": b"sub file", ".hidden": b"h"}
        make_tree(src, files)
        (src / "empty").mkdir()
        os.mkfifo(src / "sub" / "pipe")  # nobody ever writes to it: opening it would block
        since = len(self.host.stdout())
        reply = self.zip(src, archive, "pw", timeout=30)
        self.assertEqual(reply.kind, "success", reply)
        self.host.wait_stdout("Skipped %s/sub/pipe: not a regular file or directory\n" % src, since=since)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual([i.filename for i in z.infolist()],
                             [".hidden", "a.txt", "a/b.txt", "empty/", "sub/deeper/c.bin", "sub/file.txt"])
        infozip = subprocess.run(["unzip", "-q", "-P", "pw", str(archive), "-d", str(self.scratch("infozip"))],
                                 capture_output=True, text=True)
        self.assertEqual(infozip.returncode, 0, infozip.stdout + infozip.stderr)
        with zipfile.ZipFile(archive) as z:
            z.extractall(self.scratch("zipfile"), pwd=b"pw")
        for out in (self.scratch("infozip"), self.scratch("zipfile")):
            self.assertEqual(read_tree(out), files)
            self.assertTrue((out / "empty").is_dir())

    def test_a_failed_zip_leaves_dest_as_it_was(self):
        out = self.scratch("out")
        out.mkdir()
        (out / "old.zip").write_bytes(b"old archive")
        reply = self.zip(self.scratch("missing"), out / "old.zip", "pw")
        self.assert_error(reply, "stat %s: No such file or directory" % self.scratch("missing"))
        self.assertEqual((out / "old.zip").read_bytes(), b"old archive")
        self.assertEqual(os.listdir(out), ["old.zip"])

        # A full disk: a tmpfs of 1 MiB mounted for the test (root only).
        disk = self.scratch("disk")
        disk.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(disk)], capture_output=True,
                                 text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs (this part runs as root): " + mounted.stderr.strip())
        try:
            src = self.scratch("src")
            make_tree(src, {"small.txt": b"small"})
            self.assertEqual(self.zip(src, disk / "backup.zip", "pw").kind, "success")
            old = (disk / "backup.zip").read_bytes()
            (src / "big.bin").write_bytes(os.urandom(3 * 1024 * 1024))
            reply = self.zip(src, disk / "backup.zip", "pw", timeout=30)
            self.assert_error(reply, "write %s: No space left on device" % (disk / "backup.zip"))
            self.assertEqual((disk / "backup.zip").read_bytes(), old)
            self.assertEqual(os.listdir(disk), ["backup.zip"])
        finally:
            subprocess.run(["umount", "-l", str(disk)], check=True)

    def test_unzip_makes_parents_and_never_writes_through_a_link(self):
        archive = self.scratch("python.zip")
        files = {"docs/a.txt": b"alpha", "docs/deep/b.txt": b"beta", "top.txt": b"top"}
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in files.items():
                z.writestr(name, data)
        dest = self.scratch("dest")
        reply = self.unzip(archive, dest, "")
        self.assertEqual(reply.kind, "success", reply)
        self.assertEqual(read_tree(dest), files)

        # A link inside "dest" that leads out of it.
        outside, dest = self.scratch("outside"), self.scratch("linked")
        outside.mkdir()
        dest.mkdir()
        (dest / "out").symlink_to("../" + outside.name)
        evil = self.scratch("evil.zip")
        with zipfile.ZipFile(evil, "w") as z:
            z.writestr("out/x", b"evil")
        reply = self.unzip(evil, dest, "")
        self.assert_error(reply, 'zip: entry name "out/x" meets the symbolic link %s/out inside the destination '
                                 "directory" % dest)
        self.assertEqual(os.listdir(outside), [])

    def test_a_zip_removes_the_temporaries_earlier_runs_left(self):
        out = self.scratch("out")
        out.mkdir()
        src = self.scratch("src.txt")
        src.write_bytes(b"packed")
        hour_ago = time.time() - 3600
        # Older than the host: left by an earlier run, and removed.
        stale = out / ".zip-0123456789abcdef"
        stale.write_bytes(b"left")
        os.utime(stale, (hour_ago, hour_ago))
        # Made since the host started, or of another name: kept.
        fresh = out / ".zip-fedcba9876543210"
        fresh.write_bytes(b"in flight elsewhere")
        other = out / ".zip-0123456789ABCDEF"
        other.write_bytes(b"someone else's")
        os.utime(other, (hour_ago, hour_ago))

        self.assertEqual(self.zip(src, out / "new.zip", "pw").kind, "success")
        self.assertEqual(sorted(os.listdir(out)), [".zip-0123456789ABCDEF", ".zip-fedcba9876543210", "new.zip"])

    def test_argument_errors(self):
        for method in ("zip", "unzip"):
            self.assert_error(self.host.call(CHANNEL, method, "not a map"), "invalid arguments")
        self.assert_error(self.host.call(CHANNEL, "unzip", {"dest": str(self.scratch("out"))}), "invalid zip_src")
        self.wait_stderr(r"\.cpp:\d+: \[zip\] invalid zip_src\n")
        # A value of another kind fails the handler's task: an error reply,
        # and nothing is created.
        reply = self.host.call(CHANNEL, "zip", {"src": 5, "dest": str(self.scratch("x.zip"))})
        self.assertEqual(reply.kind, "error")
        self.assertEqual(reply.code, "error")
        self.assertFalse(self.scratch("x.zip").exists())


class ZipInFlightAtShutdown(unittest.TestCase):
    """Closing the window while zips run: the process ends without waiting
    for them, and their temporary archives go with it."""

    def test_close_removes_the_temporaries_of_zips_in_flight(self):
        work = Path(tempfile.mkdtemp(prefix="rumo-e2e-zip-close-"))
        self.addCleanup(shutil.rmtree, work, True)
        # A sparse file far larger than any zip finishes before the close.
        src = work / "huge.bin"
        with open(src, "wb") as f:
            f.truncate(64 << 30)
        out = work / "out"
        out.mkdir()
        host = Host()
        host.start()
        try:
            for name in ("a.zip", "b.zip"):
                host.call_async(CHANNEL, "zip", {"src": str(src), "dest": str(out / name), "password": "pw"})
            deadline = time.monotonic() + 60
            while len([n for n in os.listdir(out) if n.startswith(".zip-")]) < 2 and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(len([n for n in os.listdir(out) if n.startswith(".zip-")]), 2, os.listdir(out))
        finally:
            status, _, stderr = host.close()
        self.assertEqual(status, 0, stderr)
        self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    unittest.main()
