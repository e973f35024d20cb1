"""The preferences channel end to end: values of every kind across two runs
of the host on one HOME, the store as an independent LevelDB reader (plyvel)
sees it, start-up failures (a second host on the same HOME, HOME unset),
acknowledged sets surviving a SIGKILL, a full disk and a damaged store."""

import errno
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import plyvel

from rumo_driver import (BigInt, Float32List, Float64List, Host, Int32, Int32List, Int64, Int64List, PigeonClass,
                         run_host)

CHANNEL = "plugins.flutter.io/shared_preferences"
PIGEON = "dev.flutter.pigeon.shared_preferences_foundation."
USER_DEFAULTS = PIGEON + "UserDefaultsApi."
LEGACY_DEFAULTS = PIGEON + "LegacyUserDefaultsApi."
DEFAULTS_TYPES = {129: PigeonClass}  # SharedPreferencesPigeonOptions
STORE = Path("Library", "Application Support", "q7", "rumo1", "shared_preferences.leveldb")
START_UP_FAILED = "failed to initialize plugin SharedPreferencesPlugin: "

# (method, key, value, the kind getAll must give back)
EVERY_KIND = [
    ("setBool", "flutter.true", True, bool),
    ("setBool", "flutter.false", False, bool),
    ("setInt", "flutter.int32", -7, Int32),
    ("setInt", "flutter.int64", 1 << 40, Int64),
    ("setDouble", "flutter.double", 2.5, float),
    ("setString", "flutter.string", "héllo", str),
    ("setStringList", "flutter.list", ["a", "", "ç"], list),
    ("setString", "flutter.null", None, type(None)),
    ("setString", "flutter.bytes", b"\x00\x01\xfe\xff", bytes),
    ("setString", "flutter.int32s", Int32List([1, -2, 3]), Int32List),
    ("setString", "flutter.int64s", Int64List([1 << 50, -1]), Int64List),
    ("setString", "flutter.float64s", Float64List([0.5, -1e300]), Float64List),
    ("setString", "flutter.float32s", Float32List([0.5, -1.5, float("inf")]), Float32List),
    ("setString", "flutter.map", {"a": 1, "b": [1.5, None]}, dict),
    ("setString", "flutter.big", BigInt("123456789abcdef0123456789"), BigInt),
    ("setString", "unprefixed key", "kept as sent", str),
]


def options(suite=None):
    return PigeonClass(129, [suite])


def scratch_home(test):
    path = Path(tempfile.mkdtemp(prefix="rumo-e2e-prefs-"))
    test.addCleanup(shutil.rmtree, path, True)
    return path


def host_on(home):
    return Host(env={"HOME": str(home)})


class PreferencesCase(unittest.TestCase):
    def call(self, host, method, args=None):
        reply = host.call(CHANNEL, method, args)
        self.assertEqual(reply.kind, "success", reply)
        return reply.value


class Preferences(PreferencesCase):
    def test_every_kind_survives_a_restart_and_plyvel_reads_the_store(self):
        home = scratch_home(self)
        with host_on(home) as host:
            for method, key, value, _ in EVERY_KIND:
                self.assertIs(self.call(host, method, {"key": key, "value": value}), True)
            self.assertEqual(host.close()[0], 0)

        # The store as another LevelDB reader sees it, with the host gone.
        db = plyvel.DB(str(home / STORE))
        stored = dict(db.iterator())
        self.assertEqual(sorted(stored), sorted(key.encode() for _, key, _, _ in EVERY_KIND))
        self.assertEqual(stored[b"flutter.double"], bytes([6]) + bytes(7) + struct.pack("<d", 2.5))
        self.assertEqual(stored[b"flutter.int32"], bytes([3]) + struct.pack("<i", -7))
        self.assertEqual(stored[b"flutter.list"], bytes([12, 3, 7, 1]) + b"a" + bytes([7, 0, 7, 2]) + "ç".encode())
        # And a record it adds (a double alone: type, seven zero bytes, IEEE) is read by the host.
        db.put(b"flutter.fromplyvel", bytes([6]) + bytes(7) + struct.pack("<d", -0.75), sync=True)
        db.close()

        with host_on(home) as host:
            got = self.call(host, "getAll")
            # Every record, in bytewise key order.
            self.assertEqual(list(got), sorted([key for _, key, _, _ in EVERY_KIND] + ["flutter.fromplyvel"]))
            for _, key, value, kind in EVERY_KIND:
                with self.subTest(key=key):
                    self.assertEqual(got[key], value)
                    self.assertIs(type(got[key]), kind)
            self.assertEqual(got["flutter.fromplyvel"], -0.75)
            self.assertIs(self.call(host, "remove", {"key": "flutter.int32"}), True)
            self.assertIs(self.call(host, "commit"), True)
            self.assertNotIn("flutter.int32", self.call(host, "getAll"))
            self.assertEqual(host.close()[0], 0)

    def test_filtered_get_all_and_clear(self):
        with Host() as host:
            for key in ("flutter.a", "flutter.b", "other.c"):
                self.call(host, "setString", {"key": key, "value": key})
            self.assertEqual(self.call(host, "getAllWithParameters", {"prefix": "flutter.", "allowList": None}),
                             {"flutter.a": "flutter.a", "flutter.b": "flutter.b"})
            self.assertEqual(self.call(host, "getAllWithParameters", {"prefix": "", "allowList": ["other.c", "x"]}),
                             {"other.c": "other.c"})
            self.assertIs(self.call(host, "clearWithParameters", {"prefix": "flutter.", "allowList": None}), True)
            self.assertEqual(self.call(host, "getAll"), {"other.c": "other.c"})

    def test_the_sequence_todays_client_sends(self):
        # shared_preferences with its default prefix: filtered reads and
        # clears, sets and removes of "flutter."-prefixed keys.
        every = {"prefix": "flutter.", "allowList": None}
        with Host() as host:
            self.call(host, "setString", {"key": "legacy", "value": "kept"})
            self.assertEqual(self.call(host, "getAllWithParameters", every), {})
            sets = [("setBool", "flutter.flag", True), ("setInt", "flutter.count", 42),
                    ("setInt", "flutter.big", 1 << 40), ("setDouble", "flutter.ratio", 0.25),
                    ("setString", "flutter.name", "Zoë"), ("setStringList", "flutter.tags", ["a", "b"])]
            for method, key, value in sets:
                self.assertIs(self.call(host, method, {"key": key, "value": value}), True)
            got = self.call(host, "getAllWithParameters", every)
            self.assertEqual(got, {key: value for _, key, value in sets})
            self.assertEqual([type(got[k]) for k in ("flutter.count", "flutter.big")], [Int32, Int64])
            self.assertIs(self.call(host, "remove", {"key": "flutter.count"}), True)
            self.assertEqual(sorted(self.call(host, "getAllWithParameters", every)),
                             sorted(key for _, key, _ in sets if key != "flutter.count"))
            self.assertIs(self.call(host, "clearWithParameters", every), True)
            self.assertEqual(self.call(host, "getAllWithParameters", every), {})
            # A key outside the prefix is neither read nor cleared.
            self.assertEqual(self.call(host, "getAll"), {"legacy": "kept"})

    def test_float32_lists_round_trip_with_their_padding(self):
        # A Float32List after 0 to 3 bytes of padding, in the call and in the
        # stored record; the host decodes it, stores its own encoding and
        # sends it back in "getAll".
        home = scratch_home(self)
        floats = [1.0, -0.25, 3.5, float("-inf")]
        values = {}
        with host_on(home) as host:
            for pad in range(4):
                key = "flutter.f32." + "p" * pad
                value = ["x" * pad, Float32List(floats[:pad + 1])]
                self.assertIs(self.call(host, "setString", {"key": key, "value": value}), True)
                values[key] = value
            self.assertIs(self.call(host, "setString", {"key": "flutter.f32.empty", "value": Float32List([])}), True)
            values["flutter.f32.empty"] = Float32List([])
            got = self.call(host, "getAll")
            self.assertEqual(got, values)
            for key in values:
                self.assertIs(type(got[key] if key.endswith("empty") else got[key][1]), Float32List)
            self.assertEqual(host.close()[0], 0)

        # Each record is the codec's encoding of the value alone: the padding
        # counts from the record's first byte.
        db = plyvel.DB(str(home / STORE))
        for pad in range(4):
            head = bytes([12, 2, 7, pad]) + b"x" * pad + bytes([14, pad + 1])
            record = head + bytes(-len(head) % 4) + struct.pack("<%df" % (pad + 1), *floats[:pad + 1])
            self.assertEqual(db.get(("flutter.f32." + "p" * pad).encode()), record, pad)
        self.assertEqual(db.get(b"flutter.f32.empty"), bytes([14, 0, 0, 0]))
        db.close()

    def test_an_undecodable_record_fails_get_all_until_removed(self):
        home = scratch_home(self)
        (home / STORE).parent.mkdir(parents=True)
        db = plyvel.DB(str(home / STORE), create_if_missing=True, compression="snappy")
        db.put(b"flutter.bad", b"\xff", sync=True)
        db.put(b"flutter.good", bytes([7, 2]) + b"ok", sync=True)
        db.close()
        with host_on(home) as host:
            reply = host.call(CHANNEL, "getAll")
            self.assertEqual((reply.kind, reply.code, reply.message),
                             ("error", "error",
                              "failed to get value from db: failed to decode data to message: invalid message value type"))
            self.assertIs(self.call(host, "remove", {"key": "flutter.bad"}), True)
            self.assertEqual(self.call(host, "getAll"), {"flutter.good": "ok"})

    def test_acknowledged_sets_survive_sigkill(self):
        home = scratch_home(self)
        count = 300
        with host_on(home) as host:
            futures = [host.call_async(CHANNEL, "setInt", {"key": "flutter.n%03d" % i, "value": i * 1000003})
                       for i in range(count)]
            for future in futures:
                reply = future.result(60)
                self.assertEqual((reply.kind, reply.value), ("success", True), reply)
            host.kill()  # SIGKILL right after the last acknowledgement
            self.assertEqual(host.proc.returncode, -9)
        with host_on(home) as host:
            got = self.call(host, "getAll")
            self.assertEqual(got, {"flutter.n%03d" % i: i * 1000003 for i in range(count)})


class StartUpFailures(PreferencesCase):
    def test_a_second_host_on_the_same_home_fails(self):
        home = scratch_home(self)
        with host_on(home) as first:
            self.assertEqual(first.call(CHANNEL, "setBool", {"key": "flutter.first", "value": True}).kind, "success")
            second = run_host(env={"HOME": str(home)}, timeout=60)
            self.assertFalse(second.timed_out, second)
            self.assertEqual(second.status, 1, second)
            lock = home / STORE / "LOCK"
            self.assertEqual(second.stdout, START_UP_FAILED + "failed to open leveldb for shared_preferences: "
                             "IO error: lock %s: Resource temporarily unavailable\n" % lock)
            # The first host is unaffected.
            self.assertEqual(first.call(CHANNEL, "getAll").value, {"flutter.first": True})

    def test_home_unset(self):
        result = run_host(env={"HOME": None}, timeout=60)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, 1, result)
        self.assertEqual(result.stdout,
                         START_UP_FAILED + "failed to resolve user config dir: $HOME is not defined\n")

    def test_a_store_that_lost_its_current_file_is_not_recreated(self):
        home = scratch_home(self)
        store = home / STORE
        count = 3000
        with host_on(home) as host:
            # About 6 MB: more than the write buffer, so tables are written.
            futures = [host.call_async(CHANNEL, "setString", {"key": "flutter.k%04d" % i, "value": "v" * 2000})
                       for i in range(count)]
            for future in futures:
                self.assertEqual(future.result(120).kind, "success")
            self.assertEqual(host.close()[0], 0)
        tables = sorted(p.name for p in store.iterdir() if p.suffix == ".ldb")
        self.assertTrue(tables, sorted(p.name for p in store.iterdir()))
        current = (store / "CURRENT").read_bytes()
        (store / "CURRENT").unlink()

        result = run_host(env={"HOME": str(home)}, timeout=30)
        self.assertEqual(result.status, 1, result)
        self.assertEqual(result.stdout, START_UP_FAILED + "failed to open leveldb for shared_preferences: "
                         "Invalid argument: %s: does not exist (create_if_missing is false)\n" % store)
        # Nothing was created over the store, and nothing removed from it.
        self.assertFalse((store / "CURRENT").exists())
        self.assertEqual(sorted(p.name for p in store.iterdir() if p.suffix == ".ldb"), tables)
        (store / "CURRENT").write_bytes(current)
        with host_on(home) as host:
            self.assertEqual(len(self.call(host, "getAll")), count)

    def test_an_empty_store_directory_is_created_in(self):
        home = scratch_home(self)
        (home / STORE).mkdir(parents=True)
        with host_on(home) as host:
            self.assertIs(self.call(host, "setBool", {"key": "flutter.x", "value": True}), True)
            self.assertEqual(self.call(host, "getAll"), {"flutter.x": True})

    def test_a_store_path_that_is_not_a_directory(self):
        home = scratch_home(self)
        (home / STORE).parent.mkdir(parents=True)
        (home / STORE).write_text("not a store")
        result = run_host(env={"HOME": str(home)}, timeout=60)
        self.assertEqual(result.status, 1, result)
        self.assertEqual(result.stdout, START_UP_FAILED + "failed to open leveldb for shared_preferences: "
                         "IO error: %s/LOCK: Not a directory\n" % (home / STORE))


def small_tmpfs_home(test, size="2m"):
    """A HOME on a tmpfs of `size` that the test mounts (as root) and
    unmounts; skips the test when it cannot mount one."""
    if os.geteuid() != 0:
        test.skipTest("mounting a small tmpfs needs root")
    home = scratch_home(test)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "rumo-test", str(home)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        test.skipTest("cannot mount a tmpfs here: " + mounted.stderr.strip())
    test.addCleanup(subprocess.run, ["umount", "-l", str(home)], check=True)
    return home


def fill_disk(path):
    """Writes `path` until its file system has no byte left."""
    with open(path, "wb", buffering=0) as f:
        for chunk in (1 << 16, 1 << 12, 1):
            try:
                while True:
                    f.write(bytes(chunk))
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise


class FullDisk(PreferencesCase):
    def test_sets_after_a_failed_write_are_kept(self):
        # A set that met a full disk leaves LevelDB's journal writer out of
        # step; sets made after the space came back were acknowledged, then
        # lost at the next start. The store is reopened after a failed write.
        home = small_tmpfs_home(self)
        before = {"flutter.before%02d" % i: "b%d" % i for i in range(20)}
        after = {"flutter.after%03d" % i: i for i in range(200)}
        with host_on(home) as host:
            for key, value in before.items():
                self.assertIs(self.call(host, "setString", {"key": key, "value": value}), True)
            filler = home / "filler"
            fill_disk(filler)
            for key, value in (("flutter.large", "x" * 300000), ("flutter.small", "y")):
                reply = host.call(CHANNEL, "setString", {"key": key, "value": value})
                self.assertEqual((reply.kind, reply.code), ("error", "error"), reply)
                self.assertTrue(reply.message.startswith("failed to put key/value into db: "), reply.message)
                self.assertIn("No space left on device", reply.message)
            filler.unlink()
            for key, value in after.items():
                self.assertIs(self.call(host, "setInt", {"key": key, "value": value}), True)
            self.assertEqual(self.call(host, "getAll"), {**before, **after})
            self.assertEqual(host.close()[0], 0)
        with host_on(home) as host:
            self.assertEqual(self.call(host, "getAll"), {**before, **after})
            self.assertEqual(host.close()[0], 0)


    def test_a_full_disk_at_start_delays_the_open(self):
        # The host starts on a disk with no byte free; every preferences call
        # answers the open's error until space comes back, then the next
        # calls (many at once) open the store and are served.
        for stored_before in ({}, {"flutter.old%02d" % i: i for i in range(30)}):
            with self.subTest(stored_before=bool(stored_before)):
                home = small_tmpfs_home(self)
                if stored_before:
                    with host_on(home) as host:
                        for key, value in stored_before.items():
                            self.call(host, "setInt", {"key": key, "value": value})
                        self.assertEqual(host.close()[0], 0)
                filler = home / "filler"
                fill_disk(filler)
                with host_on(home) as host:
                    host.wait_stderr("failed to open leveldb for shared_preferences: ")
                    for method, args, context in (("getAll", None, "failed to iterate over key/values in db"),
                                                  ("setBool", {"key": "flutter.b", "value": True},
                                                   "failed to put key/value into db")):
                        reply = host.call(CHANNEL, method, args)
                        self.assertEqual((reply.kind, reply.code), ("error", "error"), reply)
                        self.assertTrue(reply.message.startswith(context + ": opening the store: IO error: "),
                                        reply.message)
                        self.assertTrue(reply.message.endswith("No space left on device"), reply.message)
                    for channel, args in ((USER_DEFAULTS + "getAll", [None, options()]),
                                          (LEGACY_DEFAULTS + "setBool", ["flutter.b", True])):
                        reply = host.pigeon(channel, args, DEFAULTS_TYPES)
                        self.assertEqual((len(reply), reply[0]), (3, "error"), reply)
                        self.assertIn("opening the store: IO error: ", reply[1])

                    filler.unlink()
                    new = {"flutter.new%02d" % i: i for i in range(40)}
                    futures = [host.call_async(CHANNEL, "setInt", {"key": key, "value": value})
                               for key, value in new.items()]
                    futures.append(host.call_async(CHANNEL, "getAll"))
                    for future in futures:
                        reply = future.result(60)
                        self.assertEqual(reply.kind, "success", reply)
                    self.assertEqual(host.pigeon(USER_DEFAULTS + "set", ["async.x", "y", options()], DEFAULTS_TYPES),
                                     [None])
                    self.assertEqual(self.call(host, "getAll"), {**stored_before, **new, "async.x": "y"})
                    self.assertEqual(host.close()[0], 0)
                with host_on(home) as host:
                    self.assertEqual(self.call(host, "getAll"), {**stored_before, **new, "async.x": "y"})
                    self.assertEqual(host.close()[0], 0)


class DamagedStore(PreferencesCase):
    """A byte flipped in a store of a table file and a journal: damage is an
    error, never a key quietly missing or wrong, and the store is left as it
    is (nothing repaired, dropped or deleted)."""

    def make_store(self):
        # Random hex values: Snappy cannot shrink them, so blocks are stored
        # as they are and a value's bytes can be found in the files.
        rng = random.Random(26)
        home = scratch_home(self)
        values = {"flutter.k%04d" % i: "%064x" % rng.getrandbits(256) for i in range(400)}
        keys = sorted(values)
        # The first half goes to a table when the second run opens the store;
        # the second half stays in that run's journal.
        for part in (keys[:200], keys[200:]):
            with host_on(home) as host:
                for key in part:
                    self.assertIs(self.call(host, "setString", {"key": key, "value": values[key]}), True)
                self.assertEqual(host.close()[0], 0)
        return home, values

    def store_files(self, store):
        return {p.name: p.read_bytes() for p in store.iterdir() if p.name not in ("LOG", "LOG.old", "LOCK")}

    def flip_in(self, store, suffix, value):
        """Flips a bit inside `value` in the store's one file ending in
        `suffix`; returns that file's path."""
        [path] = [p for p in store.iterdir() if p.suffix == suffix]
        data = bytearray(path.read_bytes())
        at = data.find(value.encode())
        self.assertGreater(at, 0, "%s does not hold the value as it is" % path.name)
        data[at + 10] ^= 0x01
        path.write_bytes(bytes(data))
        return path

    def test_a_flipped_journal_byte_stops_start_up(self):
        home, values = self.make_store()
        store = home / STORE
        self.flip_in(store, ".log", values["flutter.k0300"])
        files = self.store_files(store)
        result = run_host(env={"HOME": str(home)}, timeout=30)
        self.assertEqual(result.status, 1, result)
        self.assertEqual(result.stdout, START_UP_FAILED + "failed to open leveldb for shared_preferences: "
                         "damaged store %s: Corruption: checksum mismatch\n" % store)
        self.assertEqual(self.store_files(store), files)

    def test_a_flipped_table_byte_fails_the_read(self):
        home, values = self.make_store()
        store = home / STORE
        table = self.flip_in(store, ".ldb", values["flutter.k0100"])
        damaged = table.read_bytes()
        with host_on(home) as host:
            for method, args in (("getAll", None), ("getAllWithParameters", {"prefix": "flutter.", "allowList": None}),
                                 ("clear", None)):
                reply = host.call(CHANNEL, method, args)
                self.assertEqual((reply.kind, reply.code, reply.message),
                                 ("error", "error", "failed to iterate over key/values in db: "
                                  "Corruption: block checksum mismatch"), method)
            # Keys outside the damaged block are still read.
            self.assertEqual(self.call(host, "getAllWithParameters", {"prefix": "flutter.k03", "allowList": None}),
                             {k: v for k, v in values.items() if k.startswith("flutter.k03")})
            self.assertEqual(host.close()[0], 0)
        # The damaged table is still there as it was (the journal became a
        # table of its own when the store was opened).
        self.assertEqual(table.read_bytes(), damaged)


class Suites(PreferencesCase):
    """SharedPreferencesAsync's suites: each suite a store of its own beside
    the application's, which only calls naming that suite read or change."""

    SUITES = [None, "group.com.example.Shared", "other suite/ä"]
    DIRECTORIES = {None: "shared_preferences.leveldb",
                   "group.com.example.Shared": "shared_preferences.suite.group.com.example.%53hared.leveldb",
                   "other suite/ä": "shared_preferences.suite.other%20suite%2F%C3%A4.leveldb"}

    def pigeon(self, host, method, args):
        reply = host.pigeon(USER_DEFAULTS + method, args, DEFAULTS_TYPES)
        self.assertEqual(len(reply), 1, (method, args, reply))
        return reply[0]

    def contents(self, host):
        return {suite: self.pigeon(host, "getAll", [None, options(suite)]) for suite in self.SUITES}

    def test_each_suite_is_a_store_of_its_own(self):
        home = scratch_home(self)
        with host_on(home) as host:
            for n, suite in enumerate(self.SUITES):
                self.assertIsNone(self.pigeon(host, "set", ["shared", "in %s" % suite, options(suite)]))
                self.assertIsNone(self.pigeon(host, "set", ["only.%d" % n, n, options(suite)]))
                self.assertIsNone(self.pigeon(host, "set", ["list", ["a", str(n)], options(suite)]))
            expected = {suite: {"shared": "in %s" % suite, "only.%d" % n: n, "list": ["a", str(n)]}
                        for n, suite in enumerate(self.SUITES)}
            self.assertEqual(self.contents(host), expected)
            for n, suite in enumerate(self.SUITES):
                with self.subTest(suite=suite):
                    self.assertEqual(self.pigeon(host, "getValue", ["shared", options(suite)]), "in %s" % suite)
                    self.assertIsNone(self.pigeon(host, "getValue", ["only.%d" % ((n + 1) % 3), options(suite)]))
                    self.assertEqual(sorted(self.pigeon(host, "getKeys", [None, options(suite)])),
                                     sorted(expected[suite]))
                    self.assertEqual(self.pigeon(host, "getAll", [["shared", "only.0"], options(suite)]),
                                     {k: v for k, v in expected[suite].items() if k in ("shared", "only.0")})
            # The legacy channel and API serve the application's own store only.
            self.assertEqual(self.call(host, "getAll"), expected[None])

            # A clear with a list, then a whole clear, each in one suite only.
            self.assertIsNone(self.pigeon(host, "clear", [["shared"], options(self.SUITES[1])]))
            del expected[self.SUITES[1]]["shared"]
            self.assertIsNone(self.pigeon(host, "clear", [None, options(self.SUITES[2])]))
            expected[self.SUITES[2]] = {}
            self.assertEqual(self.contents(host), expected)
            self.assertIsNone(self.pigeon(host, "set", ["after", True, options(self.SUITES[2])]))
            expected[self.SUITES[2]] = {"after": True}
            self.assertEqual(host.close()[0], 0)

        # Each store a LevelDB directory of its own beside the default one.
        parent = home / STORE.parent
        self.assertEqual(sorted(p.name for p in parent.iterdir()), sorted(self.DIRECTORIES.values()))
        for suite, directory in self.DIRECTORIES.items():
            db = plyvel.DB(str(parent / directory))
            self.assertEqual(sorted(k.decode() for k, _ in db.iterator()), sorted(expected[suite]), suite)
            db.close()

        with host_on(home) as host:
            self.assertEqual(self.contents(host), expected)
            self.assertEqual(host.close()[0], 0)

    def test_a_name_no_directory_can_carry_is_refused(self):
        home = scratch_home(self)
        calls = [("set", ["k", "v"]), ("getValue", ["k"]), ("getAll", [None]), ("getKeys", [None]),
                 ("clear", [None])]
        with host_on(home) as host:
            self.assertIsNone(self.pigeon(host, "set", ["k", "default", options()]))
            for suite, reason in (("", "it is empty"),
                                  ("x" * 223, "its directory name would be 256 bytes, more than 255")):
                for method, args in calls:
                    with self.subTest(method=method, length=len(suite)):
                        reply = host.pigeon(USER_DEFAULTS + method, args + [options(suite)], DEFAULTS_TYPES)
                        self.assertEqual(reply, ["Argument Error",
                                                 'suiteName "%s" cannot name a preferences store: %s' % (suite, reason),
                                                 None])
            # Nothing was created for them, and the application's store is as it was.
            self.assertEqual(sorted(p.name for p in (home / STORE.parent).iterdir()), ["shared_preferences.leveldb"])
            self.assertEqual(self.pigeon(host, "getAll", [None, options()]), {"k": "default"})


if __name__ == "__main__":
    unittest.main()
