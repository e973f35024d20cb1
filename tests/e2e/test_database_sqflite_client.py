"""The database channel as the sqflite client apps ship today relies on it,
end to end through the bridge: deleting a database by map, blobs that are no
text, inserts that insert nothing, the error codes and result codes its
exceptions are built from, read-only and WAL databases, and a close that
waits for the batch still running on the database."""

import os
import shutil
import sqlite3
import subprocess
import time
import unittest
from pathlib import Path

from database_case import CHANNEL, DatabaseCase, file_is_free
from rumo_driver import Host
from rumo_driver.codec import Int64

COMPANIONS = ("-journal", "-wal", "-shm")
# One statement that takes a good part of a second.
# An insert that keeps SQLite busy for well over a second on an idle machine
# (counting to 20 times the rows it writes), so that a close sent 0.2 s after
# it began meets it running, however fast the machine.
LONG_ROWS = 400000
LONG_INSERT = ("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %d) "
               "INSERT INTO t SELECT n / 20, 'long' FROM c WHERE n %% 20 = 0" % (LONG_ROWS * 20))
SLOW_QUERY = ("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100000) "
              "SELECT count(*) FROM c, (SELECT count(*) FROM t)")


class DatabaseCaseWithFiles(DatabaseCase):
    def path(self, name):
        return str(self.host.file("db", name))

    def open(self, path, **extra):
        args = {"path": path}
        args.update(extra)
        return self.ok("openDatabase", args)["id"]

    def later(self, method, args):
        return self.host.call_async(CHANNEL, method, args)

    def done(self, future):
        reply = future.result(timeout=60)
        self.assertEqual(reply.kind, "success", (reply.code, reply.message))
        return reply.value

    def assert_error(self, reply, code, message):
        self.assertEqual((reply.kind, reply.code, reply.message), ("error", code, message))


class DeleteDatabase(DatabaseCaseWithFiles):
    def test_a_map_argument_closes_every_handle_and_removes_the_companions(self):
        path = self.path("app.db")
        first = self.open(path, password="pw", singleInstance=True)
        self.ok("execute", {"id": first, "sql": "PRAGMA journal_mode=WAL"})
        self.ok("execute", {"id": first, "sql": "CREATE TABLE t(n INTEGER)"})
        self.ok("batch", {"id": first, "noResult": True, "operations": [
            {"method": "insert", "sql": "INSERT INTO t VALUES (?)", "arguments": [n]} for n in range(30)]})
        second = self.open(path, password="pw")
        # A cursor left open and a transaction by id left open on the file.
        page = self.ok("query", {"id": second, "sql": "SELECT n FROM t", "cursorPageSize": 5})
        self.assertIn("cursorId", page)
        began = self.ok("execute", {"id": first, "sql": "BEGIN IMMEDIATE", "inTransaction": True,
                                    "transactionId": None})
        self.ok("insert", {"id": first, "sql": "INSERT INTO t VALUES (99)", "transactionId": began["transactionId"]})
        Path(path + "-journal").write_bytes(b"")
        self.assertTrue(all(os.path.exists(path + suffix) for suffix in ("",) + COMPANIONS))

        self.assertIsNone(self.ok("deleteDatabase", {"path": path}))
        self.assertEqual([s for s in ("",) + COMPANIONS if os.path.exists(path + s)], [])
        # Both handles are closed and forgotten.
        for db in (first, second):
            self.assert_error(self.call("query", {"id": db, "sql": "SELECT 1"}), "sqlite_error", "invalid database")
        gone = self.call("queryCursorNext", {"id": second, "cursorId": page["cursorId"]})
        self.assert_error(gone, "sqlite_error", "invalid database")

        # A single-instance open makes a new database, which takes writes.
        reopened = self.ok("openDatabase", {"path": path, "password": "pw", "singleInstance": True})
        self.assertEqual(reopened, {"id": second + 1, "recovered": False})
        db = reopened["id"]
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n INTEGER)"})
        self.assertEqual(self.ok("insert", {"id": db, "sql": "INSERT INTO t VALUES (1)"}), 1)
        self.assertEqual(self.ok("query", {"id": db, "sql": "SELECT n FROM t"})["rows"], [[1]])

    def test_the_plain_string_form_does_the_same(self):
        path = self.path("plain.db")
        db = self.open(path, singleInstance=True)
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n)"})
        self.assertIsNone(self.ok("deleteDatabase", path))
        self.assertFalse(os.path.exists(path))
        self.assert_error(self.call("query", {"id": db, "sql": "SELECT 1"}), "sqlite_error", "invalid database")
        self.assertEqual(self.ok("openDatabase", {"path": path, "singleInstance": True})["recovered"], False)
        # A map with no file behind it fails as the plain form does.
        missing = self.path("missing.db")
        self.assert_error(self.call("deleteDatabase", {"path": missing}), "sqlite_error",
                          "remove %s: No such file or directory" % missing)


class Cells(DatabaseCaseWithFiles):
    def test_blobs_come_back_as_byte_lists_and_booleans_as_booleans(self):
        db = self.open(self.path("cells.db"), password="pw")
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB, f BOOLEAN, s TEXT)"})
        png = b"\x89PNG\xff\xfe"
        self.ok("insert", {"id": db, "sql": "INSERT INTO t(b, f, s) VALUES (?, ?, ?)", "arguments": [png, True, "ü"]})
        self.ok("insert", {"id": db, "sql": "INSERT INTO t(b, f, s) VALUES (?, ?, ?)", "arguments": [b"", False, ""]})
        self.ok("insert", {"id": db, "sql": "INSERT INTO t(b, f) VALUES (x'00ff', 2)"})
        want = [[png, True, "ü"], [b"", False, ""], [b"\x00\xff", True, None]]
        rows = self.ok("query", {"id": db, "sql": "SELECT b, f, s FROM t ORDER BY id"})["rows"]
        self.assertEqual(rows, want)
        self.assertTrue(all(type(row[0]) is bytes for row in rows))
        self.assertTrue(all(type(row[1]) is bool for row in rows))
        # The same in a batch and through a cursor.
        batch = self.ok("batch", {"id": db, "operations": [{"method": "query", "sql": "SELECT b, f, s FROM t ORDER BY id"}]})
        self.assertEqual(batch[0]["result"]["rows"], want)
        page = self.ok("query", {"id": db, "sql": "SELECT b, f, s FROM t ORDER BY id", "cursorPageSize": 2})
        rest = self.ok("queryCursorNext", {"id": db, "cursorId": page["cursorId"]})
        self.assertEqual(page["rows"] + rest["rows"], want)


class InsertsThatInsertNothing(DatabaseCaseWithFiles):
    def test_reply_null_alone_and_in_a_batch(self):
        db = self.open(self.path("ids.db"))
        self.ok("execute", {"id": db, "sql": "CREATE TABLE parent(k TEXT UNIQUE)"})
        self.ok("execute", {"id": db, "sql": "CREATE TABLE other(v)"})
        self.assertEqual(self.ok("insert", {"id": db, "sql": "INSERT INTO parent VALUES ('a')"}), 1)
        self.assertEqual(self.ok("insert", {"id": db, "sql": "INSERT INTO other VALUES (1), (2), (3)"}), 3)
        ignored = self.ok("insert", {"id": db, "sql": "INSERT OR IGNORE INTO parent VALUES ('a')"})
        self.assertIsNone(ignored)
        none_selected = self.ok("insert", {"id": db, "sql": "INSERT INTO parent SELECT v FROM other WHERE v > 9"})
        self.assertIsNone(none_selected)
        inserted = self.ok("insert", {"id": db, "sql": "INSERT OR IGNORE INTO parent VALUES ('b')"})
        self.assertEqual(inserted, 2)
        self.assertIs(type(inserted), Int64)
        self.assertEqual(self.ok("batch", {"id": db, "operations": [
            {"method": "insert", "sql": "INSERT OR IGNORE INTO parent VALUES (?)", "arguments": ["a"]},
            {"method": "insert", "sql": "INSERT OR IGNORE INTO parent VALUES (?)", "arguments": ["c"]},
            {"method": "insert", "sql": "INSERT INTO parent SELECT v FROM other WHERE v > 9"},
        ]}), [{"result": None}, {"result": 3}, {"result": None}])


class ErrorCodes(DatabaseCaseWithFiles):
    def test_sql_failures_of_insert_and_update_are_sqlite_errors_with_their_result_code(self):
        db = self.open(":memory:")
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(k TEXT UNIQUE, n INTEGER NOT NULL)"})
        self.ok("insert", {"id": db, "sql": "INSERT INTO t VALUES ('a', 1), ('b', 2)"})
        unique = "UNIQUE constraint failed: t.k (code 2067)"
        self.assert_error(self.call("insert", {"id": db, "sql": "INSERT INTO t VALUES ('a', 3)"}),
                          "sqlite_error", unique)
        self.assert_error(self.call("update", {"id": db, "sql": "UPDATE t SET k = 'a' WHERE k = 'b'"}),
                          "sqlite_error", unique)
        self.assert_error(self.call("update", {"id": db, "sql": "UPDATE t SET n = NULL"}),
                          "sqlite_error", "NOT NULL constraint failed: t.n (code 1299)")
        for method in ("insert", "update", "execute", "query"):
            with self.subTest(method=method):
                self.assert_error(self.call(method, {"id": db, "sql": "SELECT * FROM nowhere"}),
                                  "sqlite_error", "no such table: nowhere (code 1)")
        self.host.wait_stdout("error map map[error:map[code:sqlite_error data:data message:%s]]" % unique)
        # In a batch, alone and as an entry.
        op = {"method": "insert", "sql": "INSERT INTO t VALUES ('a', 3)"}
        self.assert_error(self.call("batch", {"id": db, "operations": [op]}), "sqlite_error", unique)
        self.assertEqual(self.ok("batch", {"id": db, "operations": [op], "continueOnError": True}),
                         [{"error": {"code": "sqlite_error", "message": unique, "data": "data"}}])

        # What the host finds before SQLite runs keeps its code.
        self.assert_error(self.call("insert", {"id": db, "sql": "INSERT INTO t VALUES (?, ?)", "arguments": [[1], 2]}),
                          "error", "argument 1: kind list is not supported")
        self.assert_error(self.call("update", {"id": db, "sql": "UPDATE t SET n = ?"}),
                          "error", "not enough args to execute query: want 1 got 0")
        self.assert_error(self.call("update", {"id": db + 1, "sql": "UPDATE t SET n = 1"}), "error", "invalid database")
        self.assert_error(self.call("insert", {"id": db, "sql": ""}), "sqlite_error", "SQL is empty")

    def test_a_wrong_password_and_a_busy_database(self):
        path = self.path("locked.db")
        db = self.open(path, password="right")
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n)"})
        self.ok("closeDatabase", {"id": db})
        self.assert_error(self.call("openDatabase", {"path": path, "password": "wrong"}),
                          "sqlite_error", "file is not a database (code 26)")

        plain = self.path("busy.db")
        db = self.open(plain)
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n)"})
        other = sqlite3.connect(plain, isolation_level=None)
        self.addCleanup(other.close)
        other.execute("BEGIN EXCLUSIVE")
        started = time.monotonic()
        self.assert_error(self.call("insert", {"id": db, "sql": "INSERT INTO t VALUES (1)"}),
                          "sqlite_error", "database is locked (code 5)")
        self.assertGreaterEqual(time.monotonic() - started, 4.5)  # after the busy timeout
        other.execute("ROLLBACK")


class WalDatabases(DatabaseCaseWithFiles):
    def test_overlapping_calls_and_a_second_handle_keep_working(self):
        path = self.path("wal.db")
        db = self.open(path, password="pw")
        self.assertEqual(self.ok("query", {"id": db, "sql": "PRAGMA journal_mode=WAL"})["rows"], [["wal"]])
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n INTEGER)"})

        def traffic(db, base):
            calls = []
            for i in range(40):
                calls.append(self.later("insert", {"id": db, "sql": "INSERT INTO t VALUES (?)", "arguments": [base + i]}))
                # Slow readers beside the writes: the pool opens more connections.
                calls.append(self.later("query", {"id": db, "sql": SLOW_QUERY if i % 4 == 0 else "SELECT count(*) FROM t"}))
            return calls

        for call in traffic(db, 0):
            self.done(call)
        second = self.open(path, password="pw")
        calls = traffic(db, 1000) + traffic(second, 2000)
        for call in calls:
            self.done(call)
        for handle in (db, second):
            self.assertEqual(self.ok("query", {"id": handle, "sql": "SELECT count(*) FROM t"})["rows"], [[120]])
            self.assertEqual(self.ok("query", {"id": handle, "sql": "PRAGMA journal_mode"})["rows"], [["wal"]])


class CloseWhileABatchRuns(DatabaseCaseWithFiles):
    def test_no_write_lands_after_the_close_answered(self):
        path = self.path("busy.db")
        db = self.open(path)
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n INTEGER, s TEXT)"})
        # A first operation that writes for a while, then more.
        operations = [{"method": "insert", "sql": LONG_INSERT}] + [
            {"method": "insert", "sql": "INSERT INTO t VALUES (?, 'after')", "arguments": [n]} for n in range(100)]
        batch = self.later("batch", {"id": db, "operations": operations})
        time.sleep(0.2)
        self.assertFalse(batch.done(), "the batch ended before the close; make it longer")
        self.assertIsNone(self.ok("closeDatabase", {"id": db}))

        # The batch has finished or been stopped: nothing holds the file,
        # and what it holds stays as it is.
        self.assertTrue(file_is_free(path))
        reader = sqlite3.connect(path, isolation_level=None)
        rows = reader.execute("SELECT count(*) FROM t").fetchone()[0]
        time.sleep(0.3)
        self.assertEqual(reader.execute("SELECT count(*) FROM t").fetchone()[0], rows)
        reader.close()
        reply = batch.result(timeout=60)
        if reply.kind == "error":
            self.assertEqual((reply.code, reply.message), ("sqlite_error", "sql: database is closed"))
        else:
            self.assertEqual(rows, LONG_ROWS + 100)

        self.assertIsNone(self.ok("deleteDatabase", path))
        self.assertEqual([s for s in ("",) + COMPANIONS if os.path.exists(path + s)], [])


def readable_sanitizer_options(directory):
    """The sanitizers' option variables with each file they name (say a
    ThreadSanitizer suppressions file in the checkout) copied into
    `directory`, so that a host run as another user can read it."""
    options = {}
    for variable in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
        value = os.environ.get(variable)
        if not value:
            continue
        parts = []
        for part in value.replace(":", " ").split():
            name, _, path = part.partition("=")
            if name == "suppressions" and path:
                copy = Path(directory) / ("%s-%s" % (variable.lower(), os.path.basename(path)))
                shutil.copyfile(path, copy)
                os.chmod(copy, 0o644)
                part = "%s=%s" % (name, copy)
            parts.append(part)
        options[variable] = " ".join(parts)
    return options


class ReadOnly(unittest.TestCase):
    """A write-protected database opened read-only by a host that is not root,
    so that the protection holds."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to start the host as nobody")

    def test_a_write_protected_file_opens_read_only(self):
        host = Host(executable="/usr/bin/setpriv", argv0="setpriv")
        self.addCleanup(host.__exit__, None, None, None)
        os.chmod(host.tmp, 0o755)
        # The checkout may lie where nobody cannot go (a clone under /root,
        # a directory of mktemp -d): nobody runs a copy of the bundle, with
        # links followed, in the host's temporary directory.
        bundle = host.file("bundle")
        shutil.copytree(host.bundle, bundle, symlinks=False)
        host.bundle = bundle
        host.args = ["--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", str(bundle / "rumo")]
        host.env.update(readable_sanitizer_options(host.tmp))
        nobody = int(subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True).stdout)
        shutil.chown(host.home, user=nobody)

        # Made as root, then write-protected: the file and its directory.
        data = host.file("bundled")
        data.mkdir()
        path = str(data / "assets.db")
        with Host() as maker:
            db = maker.call(CHANNEL, "openDatabase", {"path": path, "password": "pw"}).value["id"]
            for sql in ("CREATE TABLE t(n INTEGER, b BLOB)", "INSERT INTO t VALUES (1, x'ff00')"):
                self.assertEqual(maker.call(CHANNEL, "execute", {"id": db, "sql": sql}).kind, "success")
            maker.call(CHANNEL, "closeDatabase", {"id": db})
        os.chmod(path, 0o444)
        os.chmod(data, 0o555)

        # The socket the host connects to must be open to it.
        old_mask = os.umask(0)
        try:
            host.start()
        finally:
            os.umask(old_mask)

        def call(method, args):
            return host.call(CHANNEL, method, args)

        opened = call("openDatabase", {"path": path, "password": "pw", "readOnly": True})
        self.assertEqual(opened.kind, "success", (opened.code, opened.message))
        db = opened.value["id"]
        rows = call("query", {"id": db, "sql": "SELECT n, b FROM t"})
        self.assertEqual(rows.value, {"columns": ["n", "b"], "rows": [[1, b"\xff\x00"]]})
        refused = call("insert", {"id": db, "sql": "INSERT INTO t VALUES (2, NULL)"})
        self.assertEqual((refused.kind, refused.code, refused.message),
                         ("error", "sqlite_error", "attempt to write a readonly database (code 8)"))
        # Without "readOnly" the open still fails, as before.
        writable = call("openDatabase", {"path": path, "password": "pw"})
        self.assertEqual((writable.kind, writable.code), ("error", "sqlite_error"))
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o444)
        self.assertEqual(sorted(os.listdir(data)), ["assets.db"])


if __name__ == "__main__":
    unittest.main()
