"""The database channel as today's Flutter side uses it, end to end through
the bridge: transactions by id (and the calls that wait for them), recovery
after a restart, cursors, the log level and "debug"."""

import concurrent.futures
import time
import unittest

from database_case import CHANNEL, DatabaseCase, file_is_free
from rumo_driver.codec import Int32

# Long enough for a call that could run to have run.
WAITS = 0.5


class DatabaseTransactions(DatabaseCase):
    def later(self, method, args):
        return self.host.call_async(CHANNEL, method, args)

    def assert_waits(self, future):
        with self.assertRaises(concurrent.futures.TimeoutError):
            future.result(timeout=WAITS)

    def done(self, future):
        reply = future.result(timeout=30)
        self.assertEqual(reply.kind, "success", (reply.code, reply.message))
        return reply.value

    def open(self, name, **extra):
        args = {"path": str(self.host.file("db", name))}
        args.update(extra)
        return self.ok("openDatabase", args)["id"]

    def begin(self, db, sql="BEGIN IMMEDIATE"):
        reply = self.ok("execute", {"id": db, "sql": sql, "inTransaction": True, "transactionId": None})
        self.assertIs(type(reply["transactionId"]), Int32)
        return reply["transactionId"]

    def end(self, db, tx, sql="COMMIT"):
        return self.call("execute", {"id": db, "sql": sql, "inTransaction": False, "transactionId": tx})

    def count(self, db, table="t"):
        return self.ok("query", {"id": db, "sql": "SELECT count(*) FROM " + table})["rows"][0][0]

    def test_transaction_by_id_holds_back_the_other_calls(self):
        db = self.open("tx.db", password="pw")
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(x INTEGER UNIQUE)"})
        tx = self.begin(db)
        self.assertEqual(tx, 1)
        self.ok("insert", {"id": db, "sql": "INSERT INTO t VALUES (1)", "transactionId": tx})
        waiting = self.later("query", {"id": db, "sql": "SELECT count(*) FROM t"})
        self.assert_waits(waiting)
        # Statements with the id run inside the transaction, batches too.
        self.ok("insert", {"id": db, "sql": "INSERT INTO t VALUES (2)", "transactionId": tx})
        self.assertEqual(self.ok("batch", {"id": db, "transactionId": tx, "operations": [
            {"method": "insert", "sql": "INSERT INTO t VALUES (3)"},
            {"method": "query", "sql": "SELECT count(*) AS n FROM t"}]}),
            [{"result": 3}, {"result": {"columns": ["n"], "rows": [[3]]}}])
        self.assertIsNone(self.end(db, tx).value)
        # The waiting call ran after the COMMIT.
        self.assertEqual(self.done(waiting), {"columns": ["count(*)"], "rows": [[3]]})
        self.assertEqual(self.begin(db), 2)
        self.assertIsNone(self.end(db, 2, "ROLLBACK").value)

    def test_rollback_by_minus_one_after_a_restart(self):
        path = str(self.host.file("db", "restart.db"))
        db = self.ok("openDatabase", {"path": path, "singleInstance": True})["id"]
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(x)"})
        tx = self.begin(db)
        self.ok("insert", {"id": db, "sql": "INSERT INTO t VALUES (1)", "transactionId": tx})
        # The application restarts: its new Flutter side knows no ids, opens
        # the database again, and learns that a transaction is still open.
        self.assertEqual(self.ok("openDatabase", {"path": path, "singleInstance": True}),
                         {"id": db, "recovered": True, "recoveredInTransaction": True})
        waiting = self.later("insert", {"id": db, "sql": "INSERT INTO t VALUES (2)"})
        self.assert_waits(waiting)
        self.assertIsNone(self.end(db, -1, "ROLLBACK").value)
        self.done(waiting)
        self.assertEqual(self.ok("query", {"id": db, "sql": "SELECT x FROM t"})["rows"], [[2]])
        self.assertEqual(self.ok("openDatabase", {"path": path, "singleInstance": True}),
                         {"id": db, "recovered": True})

    def test_a_statement_that_rolls_back_ends_the_transaction(self):
        db = self.open("fail.db")
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(x INTEGER UNIQUE)"})
        tx = self.begin(db)
        self.ok("insert", {"id": db, "sql": "INSERT INTO t VALUES (1)", "transactionId": tx})
        waiting = self.later("query", {"id": db, "sql": "SELECT count(*) FROM t"})
        self.assert_waits(waiting)
        failed = self.call("execute", {"id": db, "sql": "INSERT OR ROLLBACK INTO t VALUES (1)", "transactionId": tx})
        self.assertEqual((failed.kind, failed.code, failed.message),
                         ("error", "sqlite_error", "UNIQUE constraint failed: t.x (code 2067)"))
        # SQLite rolled the transaction back: the queue is released.
        self.assertEqual(self.done(waiting)["rows"], [[0]])
        self.assertEqual(self.end(db, tx, "ROLLBACK").message, "cannot rollback - no transaction is active (code 1)")

    def test_a_cursor_over_ten_thousand_rows(self):
        db = self.open("cursor.db", password="pw")
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n INTEGER PRIMARY KEY, label TEXT)"})
        self.ok("execute", {"id": db, "sql": "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                                              "WHERE n < 10000) INSERT INTO t SELECT n, 'row' || n FROM c"})
        self.ok("execute", {"id": db, "sql": "CREATE TABLE seen(page)"})
        page = self.ok("query", {"id": db, "sql": "SELECT n, label FROM t ORDER BY n", "cursorPageSize": 100})
        pages = [page]
        others = []
        while "cursorId" in page:
            # Other calls on the same database keep running between pages.
            others.append(self.later("query", {"id": db, "sql": "SELECT count(*) FROM t WHERE n % 7 = 0"}))
            others.append(self.later("insert", {"id": db, "sql": "INSERT INTO seen VALUES (?)",
                                                "arguments": [len(pages)]}))
            page = self.ok("queryCursorNext", {"id": db, "cursorId": page["cursorId"]})
            pages.append(page)
        for other in others:
            self.done(other)
        self.assertEqual(len(pages), 100)
        rows = [row for p in pages for row in p["rows"]]
        self.assertEqual(rows, [[n, "row%d" % n] for n in range(1, 10001)])
        self.assertTrue(all(p["columns"] == ["n", "label"] for p in pages))
        self.assertEqual(self.count(db, "seen"), 99)
        # Done: the cursor is gone.
        gone = self.call("queryCursorNext", {"id": db, "cursorId": pages[0]["cursorId"]})
        self.assertEqual((gone.code, gone.message), ("sqlite_error", "cursor %d not found" % pages[0]["cursorId"]))

    def test_a_cancelled_cursor_frees_its_connection(self):
        path = str(self.host.file("db", "plain.db"))
        db = self.ok("openDatabase", {"path": path})["id"]
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(n)"})
        self.ok("batch", {"id": db, "noResult": True, "operations": [
            {"method": "insert", "sql": "INSERT INTO t VALUES (?)", "arguments": [n]} for n in range(50)]})
        page = self.ok("query", {"id": db, "sql": "SELECT n FROM t", "cursorPageSize": 10})
        self.assertEqual(len(page["rows"]), 10)
        # Its open statement holds a read lock on the file...
        self.assertFalse(file_is_free(path))
        self.assertIsNone(self.ok("queryCursorNext", {"id": db, "cursorId": page["cursorId"], "cancel": True}))
        # ... which the cancel gave back.
        self.assertTrue(file_is_free(path))
        self.assertIsNone(self.ok("closeDatabase", {"id": db}))
        self.assertIsNone(self.ok("deleteDatabase", path))

    def test_log_level_and_debug(self):
        db = self.open("log.db", singleInstance=True)
        self.assertIsNone(self.ok("options", {"logLevel": 2, "PARAM_QUERY_AS_MAP_LIST": False, "notYetKnown": 1}))
        self.assertEqual(self.ok("debug", {"cmd": "get"}), {
            "databases": {str(int(db)): {"path": str(self.host.file("db", "log.db")), "singleInstance": True}},
            "logLevel": 2})
        tx = self.begin(db, "BEGIN")
        self.end(db, tx)
        deadline = time.time() + 10
        while "[SQFLITE] transaction 1 ended" not in self.host.stderr() and time.time() < deadline:
            time.sleep(0.05)
        stderr = self.host.stderr()
        self.assertIn("sql= BEGIN args= []\n", stderr)
        self.assertIn("[SQFLITE] transaction 1 began\n", stderr)
        self.assertIn("[SQFLITE] transaction 1 ended\n", stderr)


if __name__ == "__main__":
    unittest.main()
