"""The database channel end to end: encrypted databases opened, written,
queried and closed through the bridge, and the two kinds of error reply the
Flutter side tells apart by their code."""

import os
import subprocess
import unittest

from database_case import DatabaseCase
from rumo_driver.codec import Int32, Int64

READER = os.path.join(os.path.dirname(__file__), "..", "..", "plugins", "database", "tests", "sqlcipher4_reader.py")


class DatabaseChannel(DatabaseCase):
    def assert_error(self, reply, code, message):
        self.assertEqual((reply.kind, reply.code, reply.message, reply.details), ("error", code, message, None))

    def test_encrypted_database_round_trip(self):
        path = str(self.host.file("data", "notes.db"))
        opened = self.ok("openDatabase", {"path": path, "password": "s3cret"})
        self.assertEqual(opened, {"id": 1, "recovered": False})
        self.assertIs(type(opened["id"]), Int32)
        db = opened["id"]
        self.assertIsNone(self.ok("execute", {"id": db, "sql": "CREATE TABLE note(id INTEGER PRIMARY KEY, "
                                              "title TEXT, done BOOLEAN, body BLOB, score REAL)"}))
        row_id = self.ok("insert", {"id": db, "sql": "INSERT INTO note(title, done, body, score) VALUES (?, ?, ?, ?)",
                                    "arguments": ["first", True, b"\x00\x01hi", 1.5]})
        self.assertEqual(row_id, 1)
        self.assertIs(type(row_id), Int64)
        batch = self.ok("batch", {"id": db, "operations": [
            {"method": "insert", "sql": "INSERT INTO note(title, done) VALUES (?, ?)", "arguments": ["second", False]},
            {"method": "update", "sql": "UPDATE note SET score = 2.5 WHERE title = ?", "arguments": ["second"]},
            {"method": "query", "sql": "SELECT count(*) AS n FROM note"},
            {"method": "execute", "sql": "DELETE FROM note WHERE title = 'nobody'"},
        ]})
        self.assertEqual(batch, [{"result": 2}, {"result": 1}, {"result": {"columns": ["n"], "rows": [[2]]}},
                                 {"result": None}])
        rows = self.ok("query", {"id": db, "sql": "SELECT title, done, body, score FROM note ORDER BY id"})
        self.assertEqual(rows, {"columns": ["title", "done", "body", "score"],
                                "rows": [["first", True, b"\x00\x01hi", 1.5], ["second", False, None, 2.5]]})
        self.assertEqual(self.ok("update", {"id": db, "sql": "UPDATE note SET done = 1"}), 2)
        self.assertIsNone(self.ok("closeDatabase", {"id": db}))
        self.host.wait_stderr("dbpath= " + path + "\n")

        # The file is SQLCipher 4 in its default format: an independent reader
        # decrypts it with the passphrase alone; plain SQLite cannot read it.
        reader = subprocess.run(["/usr/bin/python3", READER, "decrypt", path, "s3cret", "SELECT title FROM note"],
                                capture_output=True, text=True)
        self.assertEqual(reader.stdout, '[["first"], ["second"]]\n', reader.stderr)
        plain = subprocess.run(["/usr/bin/python3", READER, "plain", path, "SELECT 1 FROM note"], capture_output=True)
        self.assertEqual(plain.returncode, 3)

        # Wrong and missing passwords use up no id.
        for args in ({"path": path, "password": "wrong"}, {"path": path}):
            self.assert_error(self.call("openDatabase", args), "sqlite_error", "file is not a database (code 26)")
        self.host.wait_stdout("error map map[error:map[code:sqlite_error data:data message:file is not a database "
                              "(code 26)]]")
        self.assertEqual(self.ok("openDatabase", {"path": path, "password": "s3cret", "singleInstance": True}),
                         {"id": 2, "recovered": False})
        self.assertEqual(self.ok("openDatabase", {"path": path, "password": "s3cret", "singleInstance": True}),
                         {"id": 2, "recovered": True})
        # The open database is handed over for its own key only.
        for password in ({}, {"password": "wrong"}):
            args = {"path": path, "singleInstance": True, **password}
            self.assert_error(self.call("openDatabase", args), "sqlite_error", "file is not a database (code 26)")

    def test_error_replies_and_their_codes(self):
        db = self.ok("openDatabase", {"path": ":memory:"})["id"]
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(k TEXT UNIQUE)"})
        self.ok("insert", {"id": db, "sql": "INSERT INTO t VALUES ('a')"})
        unique = "UNIQUE constraint failed: t.k (code 2067)"
        # "insert" reports a failing statement as an SQL error...
        self.assert_error(self.call("insert", {"id": db, "sql": "INSERT INTO t VALUES ('a')"}), "sqlite_error", unique)
        # ... a batch too, or under continueOnError as an entry.
        op = {"method": "insert", "sql": "INSERT INTO t VALUES ('a')"}
        self.assert_error(self.call("batch", {"id": db, "operations": [op]}), "sqlite_error", unique)
        self.assertEqual(self.ok("batch", {"id": db, "operations": [op], "continueOnError": True}),
                         [{"error": {"code": "sqlite_error", "message": unique, "data": "data"}}])
        self.assertIsNone(self.ok("batch", {"id": db, "operations": [op], "continueOnError": True, "noResult": True}))
        self.host.wait_stdout("error map map[error:map[code:sqlite_error data:data message:%s]]" % unique)

        # The database lookup's texts, and which methods reply them plainly.
        for args, text in (("1", "db not found"), ({"sql": "SELECT 1"}, "invalid database"),
                           ({"id": "1", "sql": "SELECT 1"}, "Invaid db id"),
                           ({"id": Int64(1), "sql": "SELECT 1"}, "Invaid db id"),
                           ({"id": 99, "sql": "SELECT 1"}, "invalid database")):
            self.assert_error(self.call("query", args), "sqlite_error", text)
            self.assert_error(self.call("update", args), "error", text)
            self.assert_error(self.call("closeDatabase", args), "error", text)

        self.assert_error(self.call("execute", {"id": db, "sql": ""}), "sqlite_error", "SQL is empty")
        self.assert_error(self.call("query", {"id": db, "sql": "SELECT ?", "arguments": [[1]]}), "sqlite_error",
                          "argument 1: kind list is not supported")
        self.assert_error(self.call("execute", {"id": db, "sql": "SELECT ?; SELECT ?", "arguments": [1]}),
                          "sqlite_error", "not enough args to execute query: want 1 got 0")
        self.assert_error(self.call("batch", {"id": db, "operations": [{"method": "drop", "sql": "x"}],
                                              "continueOnError": True}), "sqlite_error", "Invalid batch param")
        self.assert_error(self.call("debugMode", "yes"), "sqlite_error", "Invalid argument type")
        self.assert_error(self.call("options", []), "error", "invalid param for option call")
        self.assert_error(self.call("openDatabase", {"path": ""}), "error", "invalid dbpath")
        # An argument of the wrong kind is the failure of the handler's task.
        wrong = self.call("query", {"id": db, "sql": 5})
        self.assertEqual((wrong.kind, wrong.code), ("error", "error"))
        # A method the channel does not have gets the empty reply.
        self.assertEqual(self.call("getVersionInfo", {"id": db}).kind, "empty")

    def test_directory_platform_and_probes(self):
        home = str(self.host.home)
        self.assertEqual(self.ok("getDatabasesPath"), home + "/Library/Application Support/q7/rumo1")
        self.assertEqual(self.ok("getPlatformVersion"), "linux amd64")
        path = home + "/Library/Application Support/q7/rumo1/app.db"
        self.assertFalse(self.ok("databaseExists", {"path": path}))
        db = self.ok("openDatabase", {"path": path, "readOnly": True})["id"]
        self.assertTrue(self.ok("databaseExists", {"path": path}))
        self.host.wait_stderr("[SQFLITE] readonly not supported\n")
        self.assertIsNone(self.ok("options", {"PARAM_QUERY_AS_MAP_LIST": True}))
        self.assertIsNone(self.ok("debugMode", True))
        self.ok("execute", {"id": db, "sql": "CREATE TABLE t(x)"})
        self.host.wait_stderr("sql= CREATE TABLE t(x) args= []\n")
        self.ok("closeDatabase", {"id": db})
        self.assertIsNone(self.ok("deleteDatabase", path))
        self.assertFalse(self.ok("databaseExists", {"path": path}))
        self.assert_error(self.call("deleteDatabase", path), "sqlite_error",
                          "remove %s: No such file or directory" % path)


if __name__ == "__main__":
    unittest.main()
