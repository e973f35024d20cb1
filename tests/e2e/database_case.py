"""What the database channel's end-to-end tests share: a host of their own
per test, and calls on the channel that expect success."""

import sqlite3
import unittest

from rumo_driver import Host

CHANNEL = "com.tekartik.sqflite"


def file_is_free(path):
    """True when an independent SQLite connection gets an exclusive lock at once."""
    conn = sqlite3.connect(path, timeout=0, isolation_level=None)
    try:
        conn.execute("BEGIN EXCLUSIVE")
        conn.execute("ROLLBACK")
        return True
    except sqlite3.OperationalError:
        return False
    finally:
        conn.close()


class DatabaseCase(unittest.TestCase):
    def setUp(self):
        self.host = Host.started_for(self)

    def call(self, method, args=None):
        return self.host.call(CHANNEL, method, args)

    def ok(self, method, args=None):
        reply = self.call(method, args)
        self.assertEqual(reply.kind, "success", (method, args, reply.code, reply.message))
        return reply.value
