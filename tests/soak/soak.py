#!/usr/bin/python3
"""Soak: mixed concurrent traffic over every channel of the host for a given
time, every reply checked against a model of what it must be, and the host's
threads, open file descriptors and resident memory sampled all along.

    /usr/bin/python3 tests/soak/soak.py --duration 600          # ten minutes
    /usr/bin/python3 tests/soak/soak.py --duration 30 --json out.json

Each of the --workers threads (default 50) keeps one call in flight at a
time, so about that many calls are in flight together. A worker picks a
scenario at random, weighted:

  preferences  sets of every kind, removes, reads of its own keys back
  database     its own encrypted database: inserts, updates, queries,
               batches, transactions, close and reopen; ":memory:" ones
  zip          a small tree packed with a password, unpacked, compared;
               now and then a wrong password
  transfer     upload to and download from the loopback object-storage
               server, with the result events; now and then a refused one
  paths, package info, URL launcher (a fake opener), choosers (fake
  osascript), the shell's system channels, and calls with bad arguments

Each worker owns its keys, files and databases, so the model of what a reply
must be is exact. The run fails on any wrong or missing reply (each call has a
time limit), a host that ends, or growth of threads, descriptors or memory
that does not level off. The bundle is $RUMO_BUNDLE or build/bundle.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import string
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(REPO / "tests" / "driver"))
sys.path.insert(0, str(REPO / "plugins" / "objectstorage" / "testdata"))

import oss_test_server  # noqa: E402
from rumo_driver import Host, HostError, Int32, Int64, codec, fake_tools, jsoncodec  # noqa: E402

PREFS = "plugins.flutter.io/shared_preferences"
SQFLITE = "com.tekartik.sqflite"
PATHS = "plugins.flutter.io/path_provider"
IMAGE = "plugins.flutter.io/image_picker"
FILES = "miguelruivo.flutter.plugins.filepicker"
URLS = "plugins.flutter.io/url_launcher"
INFO = "plugins.flutter.io/package_info"
ZIP = "flutter_zip_archive"
OSS = "aliossflutter"

CALL_TIMEOUT = 120  # seconds: a reply later than this counts as lost
IDLE_WAIT = 15      # seconds of quiet before the last sample: the host's idle workers end after 10
KEY_ID, KEY_SECRET = "test-key-id", "test-key-secret"  # what the test server expects


class Mismatch(Exception):
    """A reply that is not what the model says."""


class Soak:
    def __init__(self, duration, workers=50, seed=None, sample_every=None, log=print):
        self.duration = duration
        self.workers = workers
        self.seed = seed if seed is not None else random.SystemRandom().randrange(1 << 32)
        self.sample_every = sample_every or max(1.0, duration / 40)
        self.log = log
        self.lock = threading.Lock()
        self.calls = {}       # channel -> calls sent
        self.replies = {}     # reply kind -> count
        self.scenarios = {}   # scenario -> runs
        self.failures = []
        self.samples = []
        self.launched = []    # URLs handed to "launch"
        self.slowest = ("", 0.0)  # the call that waited longest for its reply, and how long
        self.stop = threading.Event()

    # --- calls and checks ---------------------------------------------------

    def call(self, channel, method, args=None):
        with self.lock:
            self.calls[channel] = self.calls.get(channel, 0) + 1
        started = time.monotonic()
        reply = self.host.call(channel, method, args, timeout=CALL_TIMEOUT)
        self._replied(reply.kind, channel + " " + method, time.monotonic() - started)
        return reply

    def _replied(self, kind, what, seconds):
        with self.lock:
            self.replies[kind] = self.replies.get(kind, 0) + 1
            if seconds > self.slowest[1]:
                self.slowest = (what, seconds)

    def raw(self, channel, payload):
        with self.lock:
            self.calls[channel] = self.calls.get(channel, 0) + 1
        started = time.monotonic()
        reply = self.host.send_raw(channel, payload, timeout=CALL_TIMEOUT)
        self._replied("raw", channel, time.monotonic() - started)
        return reply

    def ok(self, channel, method, args=None, expect=None, check=True):
        """A call that must succeed; with check, its value must equal `expect`."""
        reply = self.call(channel, method, args)
        if reply.kind != "success":
            raise Mismatch("%s %s %s: expected success, got %r" % (channel, method, codec.format_value(args), reply))
        if check and reply.value != expect:
            raise Mismatch("%s %s %s: expected %s, got %s" % (channel, method, codec.format_value(args),
                                                              codec.format_value(expect),
                                                              codec.format_value(reply.value)))
        return reply.value

    def error(self, channel, method, args, code="error", message=None, prefix=None):
        reply = self.call(channel, method, args)
        good = (reply.kind == "error" and reply.code == code and (message is None or reply.message == message)
                and (prefix is None or (reply.message or "").startswith(prefix)))
        if not good:
            raise Mismatch("%s %s %s: expected error %r %r%s, got %r" % (
                channel, method, codec.format_value(args), code, message or "", prefix and " " + prefix or "",
                reply))
        return reply

    # --- the run ------------------------------------------------------------

    def run(self):
        self.work = Path(tempfile.mkdtemp(prefix="rumo-soak-"))
        try:
            return self._run()
        finally:
            shutil.rmtree(self.work, ignore_errors=True)

    def _run(self):
        self.log("soak: %d s, %d workers, seed %d" % (self.duration, self.workers, self.seed))
        self.server, self.server_info = oss_test_server.start(str(self.work / "server"))
        tools = fake_tools.install_choosers(self.work / "bin")
        self.opened_dir = self.work / "opened"
        fake_tools.install_opener(self.work / "bin", self.opened_dir)
        try:
            # canLaunch asks the desktop database: the run's own, with https,
            # in the system's place (the user's directories stay the host's).
            env = {"PATH": fake_tools.tool_path(tools), "XDG_DATA_DIRS": str(self.work / "desktop" / "data"),
                   "XDG_CONFIG_DIRS": str(self.work / "desktop" / "config")}
            fake_tools.install_url_handlers(env["XDG_DATA_DIRS"], env["XDG_CONFIG_DIRS"], ["https"])
            self.host = Host(env=env)
            self.host.start()
            try:
                self._serve()
            finally:
                if self.host.proc.poll() is None:
                    try:
                        status, _, stderr = self.host.close(timeout=60)
                        if status != 0:
                            self.fail("host ended with status %s on close: %s" % (status, stderr[-2000:]))
                    except HostError as e:
                        self.fail("host did not end on close: %s" % e)
                        self.host.kill()
                else:
                    self.fail("host ended by itself with status %s: %s" % (self.host.proc.returncode,
                                                                          self.host.stderr()[-3000:]))
                self.host._cleanup()
        finally:
            oss_test_server.stop(self.server)
        return self.report()

    def _serve(self):
        self.pid = self.host.proc.pid
        self.is_sanitized = self.sanitized()
        self.home = str(self.host.home)
        self.ok(OSS, "secretInit", {"endpoint": "127.0.0.1:%d" % self.server_info["http_port"],
                                    "accessKeyId": KEY_ID, "accessKeySecret": KEY_SECRET}, None)
        time.sleep(1)
        self.sample("start")
        sampler = threading.Thread(target=self._sample_loop, daemon=True)
        sampler.start()
        self.started = time.monotonic()
        self.deadline = self.started + self.duration
        threads = [threading.Thread(target=self._worker, args=(i,), daemon=True) for i in range(self.workers)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(self.duration + CALL_TIMEOUT + 120)
            if t.is_alive():
                self.fail("a worker is stuck (a reply never came?)")
        self.stop.set()
        sampler.join()
        self.elapsed = time.monotonic() - self.started
        self.sample("load over")
        self._check_launches()
        time.sleep(IDLE_WAIT)
        self.sample("idle")
        # Still serving after it all.
        try:
            self.ok(INFO, "getAll", None, self.package_info())
        except (Mismatch, HostError) as e:
            self.fail("after the run: %s" % e)

    def _worker(self, index):
        try:
            self._work(index)
        except Exception:
            self.fail("worker %d: %s" % (index, traceback.format_exc()))

    def _work(self, index):
        rng = random.Random("%d:%d" % (self.seed, index))
        state = WorkerState(self, index, rng)
        scenarios = [(s, w) for s, w in SCENARIOS]
        names, weights = zip(*scenarios)
        while time.monotonic() < self.deadline and not self.failures_fatal():
            name = rng.choices(names, weights)[0]
            with self.lock:
                self.scenarios[name] = self.scenarios.get(name, 0) + 1
            try:
                getattr(state, "do_" + name)()
            except Mismatch as e:
                self.fail("worker %d, %s: %s" % (index, name, e))
            except HostError as e:
                self.fail("worker %d, %s: %s" % (index, name, e))
                return
            except Exception:
                self.fail("worker %d, %s: %s" % (index, name, traceback.format_exc()))
        try:
            state.finish()
        except (Mismatch, HostError) as e:
            self.fail("worker %d, finishing: %s" % (index, e))

    def fail(self, text):
        with self.lock:
            self.failures.append(text)
        self.log("FAIL: " + text.strip().splitlines()[0][:500])

    def failures_fatal(self):
        return len(self.failures) >= 20 or self.host.proc.poll() is not None

    # --- resources ------------------------------------------------------------

    def sample(self, label):
        try:
            status = Path("/proc/%d/status" % self.pid).read_text()
            fds = len(os.listdir("/proc/%d/fd" % self.pid))
        except OSError:
            return
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        if "VmRSS" not in fields:
            return  # the host has ended; only its zombie is left
        with self.lock:
            calls = sum(self.calls.values())
        entry = {"label": label, "t": round(time.monotonic() - getattr(self, "started", time.monotonic()), 1),
                 "calls": calls, "threads": int(fields["Threads"]), "fds": fds,
                 "rss_kib": int(fields["VmRSS"].split()[0]), "hwm_kib": int(fields["VmHWM"].split()[0])}
        self.samples.append(entry)

    def _sample_loop(self):
        while not self.stop.wait(self.sample_every):
            self.sample("load")

    def sanitized(self):
        """Whether the host was built with a sanitizer: AddressSanitizer keeps
        freed memory in quarantine, so resident memory says little there."""
        exe = Path(os.readlink("/proc/%d/exe" % self.pid))
        data = exe.read_bytes()
        return b"__asan_init" in data or b"__tsan_init" in data

    def growth(self):
        """Texts of the resources that kept growing: the last third of the
        samples under load against the middle third (the first third is the
        warm-up), and the idle sample against the start."""
        load = [s for s in self.samples if s["label"] == "load"]
        problems = []
        # Descriptors follow the calls in flight (database files, zip
        # temporaries, transfers), so a single sample jumps with the moment's
        # mix of calls: their thirds are compared by the median, which a
        # steady leak moves and a passing peak does not. Threads and memory
        # by the peak. What was never given back shows in the idle sample.
        # A launch holds its opener's pipes until the opener has exited, so
        # descriptors swing with the launches in flight too: 64 of slack.
        limits = [("threads", 1.25, 16, max), ("fds", 1.25, 64, statistics.median)]
        if not self.is_sanitized:
            limits.append(("rss_kib", 1.2, 32 * 1024, max))
        if len(load) >= 6:
            third = len(load) // 3
            middle, last = load[third:2 * third], load[-third:]
            for key, factor, slack, measure in limits:
                m, l = measure([s[key] for s in middle]), measure([s[key] for s in last])
                if l > m * factor + slack:
                    problems.append("%s grew under load: %d in the middle third, %d in the last" % (key, m, l))
        start = next((s for s in self.samples if s["label"] == "start"), None)
        idle = next((s for s in self.samples if s["label"] == "idle"), None)
        if start and idle:
            if idle["threads"] > start["threads"] + 4:
                problems.append("threads not given back: %d at the start, %d when idle"
                                % (start["threads"], idle["threads"]))
            if idle["fds"] > start["fds"] + 8:
                problems.append("descriptors not given back: %d at the start, %d when idle"
                                % (start["fds"], idle["fds"]))
        return problems

    def _check_launches(self):
        expected = sorted(self.launched)
        deadline = time.monotonic() + 30
        while True:
            got = sorted(args[0] for args in fake_tools.opened(self.opened_dir) if args)
            if got == expected or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if got != expected:
            self.fail("the opener was started with %d URLs, %d were launched" % (len(got), len(expected)))

    def report(self):
        for problem in self.growth():
            self.fail(problem)
        calls = sum(self.calls.values())
        replies = sum(self.replies.values())
        result = {
            "seed": self.seed, "duration_s": round(getattr(self, "elapsed", 0), 1), "workers": self.workers,
            "calls": calls, "replies": replies, "calls_by_channel": self.calls, "replies_by_kind": self.replies,
            "scenarios": self.scenarios, "samples": self.samples, "failures": self.failures,
            "slowest_reply": {"call": self.slowest[0], "seconds": round(self.slowest[1], 2)},
            "sanitized": getattr(self, "is_sanitized", False),
            "ok": not self.failures and calls == replies,
        }
        self.log(summary(result))
        return result

    def package_info(self):
        return {"appName": "rumo", "packageName": "com.rumo1.rumo", "version": "0.9.2", "buildNumber": "0.9.2"}


def summary(result):
    lines = ["soak: %s s, %d workers, seed %d: %d calls, %d replies, %d failures"
             % (result["duration_s"], result["workers"], result["seed"], result["calls"], result["replies"],
                len(result["failures"]))]
    lines.append("  calls by channel: " + ", ".join("%s %d" % kv for kv in sorted(result["calls_by_channel"].items())))
    lines.append("  replies by kind: " + ", ".join("%s %d" % kv for kv in sorted(result["replies_by_kind"].items())))
    lines.append("  slowest reply: %.2f s (%s)" % (result["slowest_reply"]["seconds"], result["slowest_reply"]["call"]))
    lines.append("  %-10s %7s %8s %8s %6s %10s" % ("sample", "t (s)", "calls", "threads", "fds", "RSS (MiB)"))
    for s in result["samples"]:
        lines.append("  %-10s %7.1f %8d %8d %6d %10.1f" % (s["label"], s["t"], s["calls"], s["threads"], s["fds"],
                                                          s["rss_kib"] / 1024))
    for f in result["failures"][:20]:
        lines.append("  FAIL " + f.strip()[:2000])
    lines.append("  result: " + ("ok" if result["ok"] else "FAILED"))
    return "\n".join(lines)


# --- the scenarios ----------------------------------------------------------------

def random_text(rng, n):
    alphabet = string.ascii_letters + string.digits + " -_.,;" + "éüßøλжあ🙂"
    return "".join(rng.choice(alphabet) for _ in range(n))


class WorkerState:
    """One worker's own keys, database, files and model of them."""

    def __init__(self, soak, index, rng):
        self.soak, self.index, self.rng = soak, index, rng
        self.prefix = "flutter.soak.w%02d." % index
        self.prefs = None    # key -> value, once read from the store
        self.db = None       # database id while open
        self.db_path = soak.work / "db" / ("w%02d" % index) / "data.db"
        self.db_password = "pw-%d-%s" % (index, random_text(rng, 6))
        self.rows = {}       # k -> [v, n, b]
        self.db_created = False
        self.files = soak.work / ("w%02d" % index)
        self.files.mkdir(parents=True)
        self.serial = 0

    def next(self):
        self.serial += 1
        return self.serial

    # preferences -------------------------------------------------------------

    def pref_value(self):
        r = self.rng
        return r.choice([
            lambda: r.random() < 0.5,
            lambda: r.randrange(-1 << 31, 1 << 31),
            lambda: Int64(r.randrange(1 << 40, 1 << 62)),
            lambda: r.uniform(-1e9, 1e9),
            lambda: random_text(r, r.randrange(0, 40)),
            lambda: [random_text(r, r.randrange(0, 8)) for _ in range(r.randrange(0, 5))],
            lambda: None,
        ])()

    def do_preferences(self):
        s = self.soak
        if self.prefs is None:
            self.prefs = {}
            s.ok(PREFS, "clearWithParameters", {"prefix": self.prefix, "allowList": None}, True)
        for _ in range(self.rng.randrange(1, 6)):
            key = self.prefix + str(self.rng.randrange(12))
            if self.rng.random() < 0.2:
                s.ok(PREFS, "remove", {"key": key}, True)
                self.prefs.pop(key, None)
            else:
                value = self.pref_value()
                method = self.rng.choice(["setBool", "setInt", "setDouble", "setString", "setStringList"])
                s.ok(PREFS, method, {"key": key, "value": value}, True)
                self.prefs[key] = value
        if self.rng.random() < 0.5:
            s.ok(PREFS, "getAllWithParameters", {"prefix": self.prefix, "allowList": None}, self.prefs)
        else:
            every = s.ok(PREFS, "getAll", None, check=False)
            mine = {k: v for k, v in every.items() if k.startswith(self.prefix)}
            if mine != self.prefs:
                raise Mismatch("getAll: my keys %s, the model %s" % (codec.format_value(mine),
                                                                    codec.format_value(self.prefs)))
        s.ok(PREFS, "commit", None, True)

    # database ------------------------------------------------------------------

    def open_db(self):
        s = self.soak
        opened = s.ok(SQFLITE, "openDatabase", {"path": str(self.db_path), "password": self.db_password},
                      check=False)
        if opened.get("recovered") is not False or type(opened.get("id")) is not Int32:
            raise Mismatch("openDatabase replied %r" % opened)
        self.db = opened["id"]
        if not self.db_created:
            s.ok(SQFLITE, "execute", {"id": self.db, "sql": "CREATE TABLE rows(k INTEGER PRIMARY KEY, v TEXT, "
                                                            "n REAL, b BLOB, flag BOOLEAN)"}, None)
            self.db_created = True

    def new_row(self):
        return [random_text(self.rng, self.rng.randrange(0, 30)), self.rng.uniform(-1e6, 1e6),
                ("blob-%d" % self.rng.randrange(1 << 30)).encode(), self.rng.random() < 0.5]

    def expected_rows(self):
        return {"columns": ["k", "v", "n", "b", "flag"],
                "rows": [[k, r[0], r[1], r[2], r[3]] for k, r in sorted(self.rows.items())]}

    def next_key(self):
        return max(self.rows, default=0) + 1

    def do_database(self):
        s = self.soak
        if self.db is None:
            self.open_db()
        db, insert = self.db, "INSERT INTO rows(v, n, b, flag) VALUES (?, ?, ?, ?)"
        action = self.rng.choice(["insert", "insert", "update", "delete", "batch", "transaction", "query",
                                  "reopen", "memory", "fail", "transaction by id", "cursor"])
        if action == "insert":
            row = self.new_row()
            k = self.next_key()
            s.ok(SQFLITE, "insert", {"id": db, "sql": insert, "arguments": row}, k)
            self.rows[k] = row
        elif action == "update":
            mod, rest, text = self.rng.randrange(2, 5), self.rng.randrange(2), random_text(self.rng, 5)
            changed = [k for k in self.rows if k % mod == rest]
            s.ok(SQFLITE, "update", {"id": db, "sql": "UPDATE rows SET v = ? WHERE k % ? = ?",
                                     "arguments": [text, mod, rest]}, len(changed))
            for k in changed:
                self.rows[k][0] = text
        elif action == "delete":
            if self.rows:
                k = self.rng.choice(list(self.rows))
                s.ok(SQFLITE, "execute", {"id": db, "sql": "DELETE FROM rows WHERE k = ?", "arguments": [k]}, None)
                del self.rows[k]
        elif action == "batch":
            rows = [self.new_row() for _ in range(self.rng.randrange(1, 6))]
            ops, expect = [], []
            k = self.next_key()
            for row in rows:
                ops.append({"method": "insert", "sql": insert, "arguments": row})
                expect.append({"result": k})
                self.rows[k] = row
                k += 1
            ops.append({"method": "query", "sql": "SELECT count(*) AS n FROM rows"})
            expect.append({"result": {"columns": ["n"], "rows": [[len(self.rows)]]}})
            s.ok(SQFLITE, "batch", {"id": db, "operations": ops}, expect)
        elif action == "transaction":
            rows = [self.new_row() for _ in range(self.rng.randrange(1, 6))]
            commit = self.rng.random() < 0.7
            s.ok(SQFLITE, "execute", {"id": db, "sql": "BEGIN"}, None)
            k = self.next_key()
            for i, row in enumerate(rows):
                s.ok(SQFLITE, "insert", {"id": db, "sql": insert, "arguments": row}, k + i)
            s.ok(SQFLITE, "execute", {"id": db, "sql": "COMMIT" if commit else "ROLLBACK"}, None)
            if commit:
                for i, row in enumerate(rows):
                    self.rows[k + i] = row
        elif action == "transaction by id":
            # As today's clients send it: BEGIN hands out an id, the
            # statements inside carry it, the end carries it too.
            rows = [self.new_row() for _ in range(self.rng.randrange(1, 6))]
            commit = self.rng.random() < 0.7
            began = s.ok(SQFLITE, "execute", {"id": db, "sql": "BEGIN IMMEDIATE", "inTransaction": True,
                                              "transactionId": None}, check=False)
            if not isinstance(began, dict) or type(began.get("transactionId")) is not Int32:
                raise Mismatch("BEGIN with a null transaction id replied %r" % (began,))
            tid = began["transactionId"]
            k = self.next_key()
            for i, row in enumerate(rows):
                s.ok(SQFLITE, "insert", {"id": db, "sql": insert, "arguments": row, "transactionId": tid}, k + i)
            s.ok(SQFLITE, "execute", {"id": db, "sql": "COMMIT" if commit else "ROLLBACK", "inTransaction": False,
                                      "transactionId": tid}, None)
            if commit:
                for i, row in enumerate(rows):
                    self.rows[k + i] = row
        elif action == "cursor":
            expected = self.expected_rows()
            size = self.rng.randrange(1, 8)
            cancel_after = self.rng.choice([None, 1])
            page = s.ok(SQFLITE, "query", {"id": db, "sql": "SELECT k, v, n, b, flag FROM rows ORDER BY k",
                                           "cursorPageSize": size}, check=False)
            rows, pages = list(page["rows"]), 1
            while "cursorId" in page:
                if page["columns"] != expected["columns"] or len(page["rows"]) != size:
                    raise Mismatch("cursor page %r" % (page,))
                if cancel_after == pages:
                    s.ok(SQFLITE, "queryCursorNext", {"id": db, "cursorId": page["cursorId"], "cancel": True}, None)
                    break
                page = s.ok(SQFLITE, "queryCursorNext", {"id": db, "cursorId": page["cursorId"]}, check=False)
                rows += page["rows"]
                pages += 1
            if cancel_after != pages or len(expected["rows"]) <= size:
                if rows != expected["rows"]:
                    raise Mismatch("cursor rows %r, expected %r" % (rows, expected["rows"]))
            elif rows != expected["rows"][:size]:
                raise Mismatch("cancelled cursor rows %r" % (rows,))
        elif action == "query":
            s.ok(SQFLITE, "query", {"id": db, "sql": "SELECT k, v, n, b, flag FROM rows ORDER BY k"},
                 self.expected_rows())
        elif action == "reopen":
            s.ok(SQFLITE, "closeDatabase", {"id": db}, None)
            s.error(SQFLITE, "query", {"id": db, "sql": "SELECT 1"}, "sqlite_error", "invalid database")
            self.open_db()
            s.ok(SQFLITE, "query", {"id": self.db, "sql": "SELECT k, v, n, b, flag FROM rows ORDER BY k"},
                 self.expected_rows())
        elif action == "memory":
            mem = s.ok(SQFLITE, "openDatabase", {"path": ":memory:"}, check=False)["id"]
            s.ok(SQFLITE, "execute", {"id": mem, "sql": "CREATE TABLE m(x)"}, None)
            s.ok(SQFLITE, "insert", {"id": mem, "sql": "INSERT INTO m VALUES (?)", "arguments": [self.index]}, 1)
            s.ok(SQFLITE, "query", {"id": mem, "sql": "SELECT x FROM m"}, {"columns": ["x"], "rows": [[self.index]]})
            s.ok(SQFLITE, "closeDatabase", {"id": mem}, None)
        else:
            k = max(self.rows, default=None)
            if k is not None:
                s.error(SQFLITE, "insert", {"id": db, "sql": "INSERT INTO rows(k) VALUES (?)", "arguments": [k]},
                        "sqlite_error", "UNIQUE constraint failed: rows.k (code 1555)")
            s.error(SQFLITE, "query", {"id": db, "sql": "SELECT * FROM missing"}, "sqlite_error",
                    "no such table: missing (code 1)")

    # zip ------------------------------------------------------------------------

    def do_zip(self):
        s = self.soak
        n = self.next()
        src, archive, dest = self.files / ("src%d" % n), self.files / ("a%d.zip" % n), self.files / ("d%d" % n)
        src.mkdir()
        files = {}
        for i in range(self.rng.randrange(1, 5)):
            size = self.rng.randrange(0, 200_000)
            data = (random_text(self.rng, 50) * (size // 50 + 1)).encode()[:size]
            if self.rng.random() < 0.5:
                data = os.urandom(size)
            name = "f%d-%s.dat" % (i, self.rng.choice(["x", "y", "z"]))
            (src / name).write_bytes(data)
            files[name] = data
        password = random_text(self.rng, self.rng.randrange(0, 12))
        s.ok(ZIP, "zip", {"src": str(src), "dest": str(archive), "password": password}, None)
        if self.rng.random() < 0.15 and any(files.values()):
            s.error(ZIP, "unzip", {"zip": str(archive), "dest": str(dest), "password": password + "!"},
                    prefix="zip: ")
        else:
            s.ok(ZIP, "unzip", {"zip": str(archive), "dest": str(dest), "password": password}, None)
            got = {p.name: p.read_bytes() for p in dest.iterdir()}
            if got != files:
                raise Mismatch("unzip gave %s, packed %s" % (sorted(got), sorted(files)))
        shutil.rmtree(src)
        shutil.rmtree(dest, ignore_errors=True)
        archive.unlink()

    # transfers -----------------------------------------------------------------

    def wait_event(self, method, transfer_id, since):
        def matches(m):
            try:
                return json.loads(m.args).get("id") == transfer_id
            except (TypeError, ValueError):
                return False
        message = self.soak.host.wait_message(OSS, method, timeout=30, since=since, where=matches)
        return json.loads(message.args)

    def do_transfer(self):
        s = self.soak
        n = self.next()
        source = self.files / ("up%d.bin" % n)
        data = os.urandom(self.rng.randrange(0, 300_000))
        source.write_bytes(data)
        key = "soak/w%02d/object %d.bin" % (self.index, n)
        up_id = "up-%d-%d" % (self.index, n)
        since = s.host.message_count()
        if self.rng.random() < 0.1:
            text = ('oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, '
                    'ErrorMessage="You have no right to access this object.", RequestId=')
            reply = s.error(OSS, "upload", {"id": up_id, "key": key, "bucket": "deny", "file": str(source)},
                            prefix=text)
            event = self.wait_event("onUpload", up_id, since)
            if event != {"id": up_id, "key": key, "message": reply.message, "result": "fail"}:
                raise Mismatch("failure event %r" % event)
            source.unlink()
            return
        s.ok(OSS, "upload", {"id": up_id, "key": key, "bucket": "bucket", "file": str(source)}, None)
        event = self.wait_event("onUpload", up_id, since)
        if event != {"id": up_id, "key": key, "result": "success"}:
            raise Mismatch("upload event %r" % event)
        target = self.files / ("down%d.bin" % n)
        down_id = "down-%d-%d" % (self.index, n)
        since = s.host.message_count()
        s.ok(OSS, "download", {"id": down_id, "key": key, "bucket": "bucket", "path": str(target)}, None)
        event = self.wait_event("onDownload", down_id, since)
        if event != {"id": down_id, "key": key, "result": "success"}:
            raise Mismatch("download event %r" % event)
        if target.read_bytes() != data:
            raise Mismatch("downloaded %d bytes differ from the %d uploaded" % (target.stat().st_size, len(data)))
        if Path(str(target) + ".temp").exists():
            raise Mismatch("a .temp file was left behind")
        source.unlink()
        target.unlink()

    # the small channels ----------------------------------------------------------

    def do_paths(self):
        home = self.soak.home
        answers = {
            "getTemporaryDirectory": home + "/Library/Caches/q7/rumo1",
            "getApplicationSupportDirectory": home + "/Library/Application Support/q7/rumo1",
            "getLibraryDirectory": "/Library/",
            "getApplicationDocumentsDirectory": home + "/Library/Preferences/q7/rumo1",
            "getDownloadsDirectory": home + "/Downloads",
        }
        method = self.rng.choice(list(answers) + ["getStorageDirectory", "getExternalCacheDirectories"])
        if method in answers:
            self.soak.ok(PATHS, method, None, answers[method])
        else:
            self.soak.error(PATHS, method, None, message="This channel is not supported")
        self.soak.ok(SQFLITE, "getDatabasesPath", None, home + "/Library/Application Support/q7/rumo1")

    def do_package_info(self):
        self.soak.ok(INFO, "getAll", None, self.soak.package_info())
        self.soak.ok(SQFLITE, "getPlatformVersion", None, "linux amd64")

    def do_url_launcher(self):
        s = self.soak
        url = "https://example.org/soak/%d/%d?q=%s" % (self.index, self.next(), random_text(self.rng, 4))
        s.ok(URLS, "canLaunch", {"url": url}, True)
        s.ok(URLS, "canLaunch", {"url": ""}, False)
        if self.rng.random() < 0.5:
            with s.lock:
                s.launched.append(url)
            s.ok(URLS, "launch", {"url": url, "useWebView": self.rng.random() < 0.3}, True)
        else:
            s.error(URLS, "launch", {"url": "", "useWebView": False}, message="url is empty")
        s.ok(URLS, "closeWebView", None, None)

    def do_choosers(self):
        s = self.soak
        pick = self.rng.randrange(5)
        if pick == 0:
            s.ok(IMAGE, "pickImage", {"source": 1, "maxWidth": None, "maxHeight": None}, fake_tools.SINGLE_CHOICE)
        elif pick == 1:
            s.ok(IMAGE, "pickVideo", {"source": 1}, fake_tools.SINGLE_CHOICE)
            s.error(IMAGE, "retrieve", None, message="retrieve is not supported by desktop image_picker plugin")
        elif pick == 2:
            multiple = self.rng.random() < 0.5
            kind = self.rng.choice(["any", "audio", "image", "media", "video"])
            s.ok(FILES, kind, {"allowMultipleSelection": multiple, "allowedExtensions": None},
                 fake_tools.MULTIPLE_CHOICE if multiple else fake_tools.SINGLE_CHOICE)
        elif pick == 3:
            multiple = self.rng.random() < 0.5
            s.ok(FILES, "custom", {"allowMultipleSelection": multiple,
                                   "allowedExtensions": ["pdf", fake_tools.CANCEL_EXTENSION]},
                 [] if multiple else "")
        else:
            s.error(IMAGE, "pickImage", {"source": 0},
                    message="source camera is not yet supported by image_picker desktop plugin")
            s.ok(IMAGE, "pickImage", {"source": 2}, None)

    def do_system(self):
        s = self.soak
        reply = s.raw("flutter/accessibility", codec.encode({"type": "announce", "data": {"message": "soak"}}))
        if reply.payload != b"\x00":
            raise Mismatch("accessibility replied %r" % reply.payload)
        reply = s.raw("flutter/platform", jsoncodec.encode_method_call("SystemSound.play", "SystemSoundType.click"))
        if jsoncodec.decode_envelope(reply.payload) != ("success", None):
            raise Mismatch("SystemSound.play replied %r" % reply.payload)
        reply = s.raw("no/such/channel", codec.encode_method_call("x", None))
        if reply.payload != b"":
            raise Mismatch("an unknown channel replied %r" % reply.payload)

    def do_bad_input(self):
        s = self.soak
        channel, method, args = self.rng.choice([
            (PREFS, "setString", {"key": 5, "value": 1}),
            (PREFS, "remove", "not a map"),
            (SQFLITE, "query", {"id": "one", "sql": "SELECT 1"}),
            (ZIP, "zip", {"src": None, "dest": "x"}),
            (OSS, "upload", {"id": 1.5}),
            (URLS, "launch", {"url": b"bytes"}),
            (IMAGE, "pickImage", {"source": "one"}),
            (FILES, "custom", {"allowMultipleSelection": False, "allowedExtensions": "pdf"}),
        ])
        if channel == SQFLITE:
            s.error(channel, method, args, "sqlite_error", "Invaid db id")
        else:
            s.error(channel, method, args)
        if self.db is not None:
            # A value of the wrong kind for a database that is open.
            s.error(SQFLITE, "query", {"id": self.db, "sql": ["not", "text"]})
        s.ok(INFO, "getAll", None, s.package_info())

    def finish(self):
        if self.db is not None:
            self.soak.ok(SQFLITE, "query", {"id": self.db, "sql": "PRAGMA integrity_check"},
                         {"columns": ["integrity_check"], "rows": [["ok"]]})
            self.soak.ok(SQFLITE, "query", {"id": self.db, "sql": "SELECT k, v, n, b, flag FROM rows ORDER BY k"},
                         self.expected_rows())
            self.soak.ok(SQFLITE, "closeDatabase", {"id": self.db}, None)
            self.db = None


SCENARIOS = [
    ("preferences", 10), ("database", 10), ("zip", 3), ("transfer", 3), ("paths", 3), ("package_info", 2),
    ("url_launcher", 2), ("choosers", 2), ("system", 1), ("bad_input", 1),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--duration", type=float, default=600, help="seconds of traffic (default 600)")
    parser.add_argument("--workers", type=int, default=50, help="calls in flight (default 50)")
    parser.add_argument("--seed", type=int, help="random seed (default: a new one, printed)")
    parser.add_argument("--sample-every", type=float, help="seconds between resource samples")
    parser.add_argument("--json", help="also write the result as JSON to this file")
    args = parser.parse_args()
    result = Soak(args.duration, args.workers, args.seed, args.sample_every, log=lambda t: print(t, flush=True)).run()
    if args.json:
        Path(args.json).write_text(json.dumps(result, indent=1))
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
