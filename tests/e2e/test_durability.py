"""Durability under kill: the host is killed with SIGKILL at random moments
while it works, then started again on the same files.

- preferences: thousands of sets in flight; every acknowledged set is there
  after the restart, and a key's value is its last acknowledged one or the
  one still in flight;
- databases: transactions committed through the channel on an encrypted
  database ("execute" BEGIN / inserts / COMMIT, and the same in a "batch");
  every committed transaction is there, whole, no other transaction is there
  in part, and "PRAGMA integrity_check" (read through the host) says ok;
- downloads: a large object coming slowly from the loopback object-storage
  server; the target file is always a whole file (the one before or the new
  one), only its ".temp" file may hold part of an object (with the object's
  ETag beside it, from which the next download of the path continues);
- unzip: nothing outside the destination directory is touched, and the same
  unzip run again gives the whole tree.

Rounds per case: RUMO_DURABILITY_ROUNDS (default 3); the random moments come
from RUMO_DURABILITY_SEED (default: a new seed, printed with each failure)."""

import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request
from pathlib import Path

from rumo_driver import Host, HostError, Int32

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "plugins" / "objectstorage" / "testdata"))
import oss_test_server  # noqa: E402

ROUNDS = int(os.environ.get("RUMO_DURABILITY_ROUNDS", "3"))
SEED = int(os.environ.get("RUMO_DURABILITY_SEED", str(random.SystemRandom().randrange(1 << 32))))

PREFS = "plugins.flutter.io/shared_preferences"
SQFLITE = "com.tekartik.sqflite"
OSS = "aliossflutter"
ZIP = "flutter_zip_archive"


class KillRounds(unittest.TestCase):
    """Each test draws its random moments from its own generator, seeded
    from SEED and the test's name, so one test can be replayed alone."""

    def setUp(self):
        self.rng = random.Random("%d:%s" % (SEED, self.id()))
        self.scratch = Path(tempfile.mkdtemp(prefix="rumo-e2e-kill-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.kills = 0

    def shortDescription(self):
        return None

    def _formatMessage(self, msg, standardMsg):
        return "%s (RUMO_DURABILITY_SEED=%d)" % (super()._formatMessage(msg, standardMsg), SEED)

    def host(self, **options):
        return Host.started_for(self, **options)

    def kill_after(self, host, low, high):
        """Sleeps a random time in [low, high) seconds, then kills the host."""
        delay = self.rng.uniform(low, high)
        time.sleep(delay)
        host.kill()
        self.assertEqual(host.proc.returncode, -9, "the host ended before the kill:\n" + host.stderr()[-4000:])
        self.kills += 1
        return delay

    def close(self, host):
        status, _, stderr = host.close()
        self.assertEqual(status, 0, stderr[-3000:])


# --- preferences --------------------------------------------------------------

def pref_value(writer, n):
    """The value of set number n of one writer: every kind the store keeps."""
    kind = n % 4
    if kind == 0:
        return writer * 1_000_000 + n
    if kind == 1:
        return "w%d-%d" % (writer, n)
    if kind == 2:
        return n + 0.25
    return ["w%d" % writer, str(n)]


class PreferenceWriter(threading.Thread):
    """Sets, one at a time, alternately its own fixed key (to a new value each
    time) and a key used once. Remembers what was acknowledged and what was in
    flight when the host died."""

    def __init__(self, host, round_no, index, model):
        super().__init__(daemon=True)
        self.host, self.round_no, self.index, self.model = host, round_no, index, model
        self.acked = 0

    def run(self):
        fixed = "flutter.fixed.%d" % self.index
        n = 0
        while True:
            if n % 2 == 0:
                key = fixed
            else:
                key = "flutter.once.%d.%d.%d" % (self.round_no, self.index, n)
            value = pref_value(self.index, self.round_no * 100_000 + n)
            self.model.in_flight[key] = value
            try:
                reply = self.host.call(PREFS, "setString", {"key": key, "value": value}, timeout=30)
            except (HostError, OSError):
                return  # the host is gone: this set stays in flight
            if (reply.kind, reply.value) != ("success", True):
                self.model.failures.append((key, reply))
                return
            self.model.acked[key] = value
            del self.model.in_flight[key]
            self.acked += 1
            n += 1


class PreferenceModel:
    def __init__(self):
        self.acked = {}       # key -> last acknowledged value
        self.in_flight = {}   # key -> value sent, not acknowledged
        self.failures = []

    def check(self, test, stored):
        for key, value in self.acked.items():
            possible = [value] + ([self.in_flight[key]] if key in self.in_flight else [])
            test.assertIn(stored.get(key, "<missing>"), possible, key)
        for key, value in self.in_flight.items():
            if key not in self.acked:
                test.assertIn(stored.get(key, "<missing>"), ("<missing>", value), key)
        test.assertEqual(set(stored) - set(self.acked) - set(self.in_flight), set())
        # What is stored now is what the next round starts from.
        self.acked = dict(stored)
        self.in_flight = {}


class Preferences(KillRounds):
    WRITERS = 32

    def test_acknowledged_sets_survive(self):
        home = self.scratch / "home"
        home.mkdir()
        model = PreferenceModel()
        total = 0
        for round_no in range(ROUNDS):
            host = self.host(env={"HOME": str(home)})
            stored = host.call(PREFS, "getAll").value
            model.check(self, stored)
            writers = [PreferenceWriter(host, round_no, i, model) for i in range(self.WRITERS)]
            for w in writers:
                w.start()
            self.kill_after(host, 0.5, 2.5)
            for w in writers:
                w.join(30)
                self.assertFalse(w.is_alive())
            self.assertEqual(model.failures, [])
            total += sum(w.acked for w in writers)
        host = self.host(env={"HOME": str(home)})
        model.check(self, host.call(PREFS, "getAll").value)
        self.close(host)
        print("\npreferences: %d rounds, %d acknowledged sets, every one kept" % (ROUNDS, total), file=sys.stderr)
        self.assertGreater(total, 200 * ROUNDS)


# --- databases ----------------------------------------------------------------

class TransactionWriter(threading.Thread):
    """Commits transactions on one database, one after another: explicit
    "execute" BEGIN / inserts / COMMIT, a "batch" holding the same, or one
    autocommitted multi-row insert. Each transaction's rows carry its number;
    `committed` holds {number: rows} for those whose end was acknowledged,
    `pending` the one under way when the host died."""

    def __init__(self, host, db, first_txn, rng):
        super().__init__(daemon=True)
        self.host, self.db, self.txn, self.rng = host, db, first_txn, rng
        self.committed = {}
        self.pending = None
        self.failure = None

    def call(self, method, args):
        reply = self.host.call(SQFLITE, method, dict(args, id=self.db), timeout=60)
        if reply.kind != "success":
            raise AssertionError("%s %r -> %r" % (method, args, reply))
        return reply.value

    def rows(self, count):
        return [[self.txn, i, os.urandom(self.rng.randrange(50, 1500)).hex()] for i in range(count)]

    def run(self):
        insert = "INSERT INTO t(txn, seq, payload) VALUES (?, ?, ?)"
        try:
            while True:
                self.txn += 1
                rows = self.rows(self.rng.randrange(1, 40))
                self.pending = (self.txn, len(rows))
                style = self.txn % 3
                if style == 0:
                    self.call("execute", {"sql": "BEGIN IMMEDIATE"})
                    for row in rows:
                        self.call("insert", {"sql": insert, "arguments": row})
                    self.call("execute", {"sql": "COMMIT"})
                elif style == 1:
                    ops = ([{"method": "execute", "sql": "BEGIN"}]
                           + [{"method": "insert", "sql": insert, "arguments": row} for row in rows]
                           + [{"method": "execute", "sql": "COMMIT"}])
                    self.call("batch", {"operations": ops, "noResult": True})
                else:
                    values = ", ".join(["(?, ?, ?)"] * len(rows))
                    self.call("execute", {"sql": "INSERT INTO t(txn, seq, payload) VALUES " + values,
                                          "arguments": [v for row in rows for v in row]})
                self.committed[self.txn] = len(rows)
                self.pending = None
        except (HostError, OSError):
            return  # the host is gone
        except AssertionError as e:
            self.failure = e


class Databases(KillRounds):
    WRITERS = 3
    PASSWORD = "durable pass"

    def open(self, host, path):
        reply = host.call(SQFLITE, "openDatabase", {"path": str(path), "password": self.PASSWORD})
        self.assertEqual(reply.kind, "success", reply)
        return reply.value["id"]

    def query(self, host, db, sql):
        reply = host.call(SQFLITE, "query", {"id": db, "sql": sql})
        self.assertEqual(reply.kind, "success", reply)
        return reply.value["rows"]

    def check(self, host, db, committed, pending):
        self.assertEqual(self.query(host, db, "PRAGMA integrity_check"), [["ok"]])
        found = dict(self.query(host, db, "SELECT txn, count(*) FROM t GROUP BY txn"))
        # Whole rows, not just counts: each row's seq runs 0..count-1.
        bad = self.query(host, db, "SELECT txn FROM t GROUP BY txn HAVING max(seq) + 1 != count(*) "
                                   "OR count(DISTINCT seq) != count(*)")
        self.assertEqual(bad, [])
        for txn, count in committed.items():
            self.assertEqual(found.get(txn), count, "committed transaction %d" % txn)
        extra = {txn: n for txn, n in found.items() if txn not in committed}
        if pending is not None and pending[0] in extra:
            # Its COMMIT went out but was not acknowledged: all of it or nothing.
            self.assertEqual(extra.pop(pending[0]), pending[1], "transaction in flight")
            committed[pending[0]] = pending[1]
        self.assertEqual(extra, {}, "rows of transactions never committed")

    def test_committed_transactions_survive(self):
        paths = [self.scratch / ("db%d" % i) / "data.db" for i in range(self.WRITERS)]
        committed = [{} for _ in paths]
        pending = [None] * len(paths)
        total = 0
        for round_no in range(ROUNDS):
            host = self.host()
            writers = []
            for i, path in enumerate(paths):
                db = self.open(host, path)
                if round_no == 0:
                    reply = host.call(SQFLITE, "execute", {"id": db, "sql": "CREATE TABLE t(txn INTEGER, "
                                                           "seq INTEGER, payload TEXT, PRIMARY KEY(txn, seq))"})
                    self.assertEqual(reply.kind, "success", reply)
                self.check(host, db, committed[i], pending[i])
                pending[i] = None
                writers.append(TransactionWriter(host, db, round_no * 100_000, random.Random(self.rng.random())))
            for w in writers:
                w.start()
            self.kill_after(host, 0.5, 3.0)
            for i, w in enumerate(writers):
                w.join(60)
                self.assertFalse(w.is_alive())
                self.assertIsNone(w.failure)
                committed[i].update(w.committed)
                pending[i] = w.pending
                total += len(w.committed)
        host = self.host()
        for i, path in enumerate(paths):
            self.check(host, self.open(host, path), committed[i], pending[i])
        self.close(host)
        # The files are still encrypted databases: no password, no reading.
        host = self.host()
        reply = host.call(SQFLITE, "openDatabase", {"path": str(paths[0])})
        self.assertEqual((reply.kind, reply.message), ("error", "file is not a database (code 26)"))
        self.close(host)
        print("\ndatabases: %d rounds, %d committed transactions, every one kept whole" % (ROUNDS, total),
              file=sys.stderr)
        self.assertGreater(total, 10 * ROUNDS)


# --- downloads ----------------------------------------------------------------

class Downloads(KillRounds):
    SIZE = 6 << 20

    @classmethod
    def setUpClass(cls):
        cls.server_dir = Path(tempfile.mkdtemp(prefix="rumo-e2e-kill-oss-"))
        cls.server, cls.info = oss_test_server.start(str(cls.server_dir / "server"))
        cls.objects = {}
        for name in ("a.bin", "b.bin"):
            data = hashlib.shake_256(name.encode()).digest(cls.SIZE)
            cls.objects[name] = data
            url = "http://127.0.0.1:%d/_seed/trickle/%s" % (cls.info["http_port"], urllib.parse.quote(name))
            request = urllib.request.Request(url, data=data, method="PUT")
            urllib.request.build_opener(urllib.request.ProxyHandler({})).open(request).close()

    @classmethod
    def tearDownClass(cls):
        oss_test_server.stop(cls.server)
        shutil.rmtree(cls.server_dir, True)

    def test_target_file_is_never_half_written(self):
        out = self.scratch / "out"
        out.mkdir()
        targets = [out / "first.bin", out / "second.bin"]
        old = b"the file that was there before\n"
        for t in targets:
            t.write_bytes(old)
        allowed = {t.name: {old} for t in targets}
        completed = partial = 0
        secret = {"endpoint": "127.0.0.1:%d" % self.info["http_port"], "accessKeyId": "test-key-id",
                  "accessKeySecret": "test-key-secret"}
        for round_no in range(ROUNDS):
            host = self.host()
            self.assertEqual(host.call(OSS, "secretInit", secret).kind, "success")
            futures = []
            for i, target in enumerate(targets):
                name = ("a.bin", "b.bin")[(round_no + i) % 2]
                allowed[target.name].add(self.objects[name])
                futures.append(host.call_async(OSS, "download", {"id": "d%d" % i, "key": name, "bucket": "trickle",
                                                                 "path": str(target)}))
            self.kill_after(host, 0.2, 4.0)
            for f in futures:
                try:
                    reply = f.result(10)
                except HostError:
                    continue
                self.assertEqual(reply.kind, "success", reply)
                completed += 1
            for target in targets:
                content = target.read_bytes()
                self.assertIn(content, allowed[target.name],
                              "%s holds %d bytes, none of the whole files" % (target, len(content)))
                allowed[target.name] = {content}
            names = {p.name for p in out.iterdir()}
            # Beside a ".temp" file, the ETag of the object it began, so that
            # the next download of the path may continue it.
            self.assertLessEqual(names, {t.name for t in targets} | {t.name + ".temp" for t in targets}
                                 | {t.name + ".temp.etag" for t in targets})
            for name in names:
                if name.endswith(".temp.etag"):
                    self.assertIn(name[:-5], names, "an ETag file without its .temp file")
            partial += len([n for n in names if n.endswith(".temp")])
        print("\ndownloads: %d rounds, %d of %d downloads completed before the kill, %d killed mid-way; "
              "no target half-written" % (ROUNDS, completed, 2 * ROUNDS, partial), file=sys.stderr)


# --- unzip --------------------------------------------------------------------

def snapshot(root, skip):
    """{relative path: (mode, size, mtime_ns, sha256) for files, (mode,) for
    the rest} of everything under `root` except the tree `skip`."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(root):
        if Path(dirpath) == skip:
            dirnames[:] = []
            continue
        for name in dirnames + filenames:
            p = Path(dirpath) / name
            if p == skip:
                continue
            st = p.lstat()
            if p.is_file() and not p.is_symlink():
                state[str(p.relative_to(root))] = (st.st_mode, st.st_size, st.st_mtime_ns,
                                                   hashlib.sha256(p.read_bytes()).hexdigest())
            else:
                # A directory's times change when entries come and go in it.
                state[str(p.relative_to(root))] = (st.st_mode,)
    return state


class Unzip(KillRounds):
    def make_archive(self, parent):
        src = self.scratch / "src"
        files = {}
        for d in ("", "docs/", "docs/deeper/", "media/"):
            (src / d).mkdir(parents=True, exist_ok=True)
            for i in range(8):
                size = self.rng.randrange(100_000, 1_500_000)
                data = (hashlib.shake_256(("%s%d" % (d, i)).encode()).digest(size // 2)
                        + b"compressible text line\n" * (size // 46))
                (src / d / ("f%d.bin" % i)).write_bytes(data)
                files[d + "f%d.bin" % i] = data
        archive = parent / "archive.zip"
        subprocess.run(["zip", "-q", "-r", "-P", "pw", str(archive), "."], cwd=src, check=True)
        shutil.rmtree(src)
        return archive, files

    def test_nothing_outside_the_destination_is_touched(self):
        parent = self.scratch / "parent"
        parent.mkdir()
        archive, files = self.make_archive(parent)
        (parent / "sibling.txt").write_text("next to the destination\n")
        (parent / "dest-like").mkdir()
        (parent / "dest-like" / "f0.bin").write_text("a name the archive also has\n")
        (self.scratch / "above.txt").write_text("one level up\n")
        dest = parent / "dest"
        args = {"zip": str(archive), "dest": str(dest), "password": "pw"}

        # One whole run first: the tree, and how long it takes.
        host = self.host()
        started = time.monotonic()
        reply = host.call(ZIP, "unzip", args, timeout=120)
        duration = time.monotonic() - started
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.check_tree(dest, files)
        self.close(host)
        shutil.rmtree(dest)

        before = snapshot(self.scratch, dest)
        for _ in range(ROUNDS):
            host = self.host()
            host.call_async(ZIP, "unzip", args)
            self.kill_after(host, 0.0, duration)
            self.assertEqual(snapshot(self.scratch, dest), before)
            self.check_partial_tree(dest, files)
        # Run to the end, over whatever the killed runs left.
        host = self.host()
        reply = host.call(ZIP, "unzip", args, timeout=120)
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.close(host)
        self.check_partial_tree(dest, files)
        self.check_tree(dest, files)
        self.assertEqual(snapshot(self.scratch, dest), before)
        print("\nunzip: %d rounds killed within a %.2f s unzip; nothing outside the destination touched"
              % (ROUNDS, duration), file=sys.stderr)

    def check_partial_tree(self, dest, files):
        """After a kill: each file the archive names is whole (entries are
        written to a temporary file beside their target, then renamed);
        the only other files are such temporaries (".unzip-" and a random
        suffix) left by the killed run."""
        if not dest.exists():
            return
        for p in dest.rglob("*"):
            if not p.is_file():
                continue
            name = str(p.relative_to(dest))
            if name in files:
                self.assertTrue(p.read_bytes() == files[name], "%s is not whole" % name)
            else:
                self.assertRegex(p.name, r"^\.unzip-[0-9a-f]{16}$")

    def check_tree(self, dest, files):
        """The whole tree, ignoring temporaries that killed runs left."""
        got = {str(p.relative_to(dest)): p.read_bytes() for p in dest.rglob("*")
               if p.is_file() and not p.name.startswith(".unzip-")}
        self.assertEqual(sorted(got), sorted(files))
        self.assertTrue(all(got[k] == v for k, v in files.items()))


if __name__ == "__main__":
    unittest.main()
