"""The driver's host runner, proven against the fake host of tests/driver so
that a failure in the end-to-end tests points at the host, not the driver."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

import fake_host
from rumo_driver import Host, HostExited, Int32, Timeout, codec, run_host


class FakeBundle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="rumo-fake-")
        cls.bundle = fake_host.make_fake_bundle(Path(cls.dir) / "bundle")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)


class Calls(FakeBundle):
    def test_call_success_error_and_empty(self):
        with Host(bundle=self.bundle) as host:
            reply = host.call("plugins.flutter.io/package_info", "getAll")
            self.assertEqual(reply.kind, "success")
            self.assertEqual(reply.value["appName"], "rumo")
            reply = host.call("plugins.flutter.io/url_launcher", "launch", {"url": "", "useWebView": False})
            self.assertEqual((reply.kind, reply.code, reply.message), ("error", "error", "url is empty"))
            self.assertEqual(host.call("nowhere", "nothing").kind, "empty")
            self.assertEqual(host.send_raw("nowhere", b"\xff\xff").kind, "empty")
            self.assertEqual(host.protocol_errors, [])

    def test_values_round_trip_through_the_bridge(self):
        value = {"i": 1, "big": 1 << 40, "d": 2.5, "b": b"\x00\xff", "l": [None, True, "x"], "m": {3: "y"}}
        with Host(bundle=self.bundle) as host:
            reply = host.call("rumo.fake/test", "echo", value)
            self.assertEqual(reply.value, value)
            self.assertIs(type(reply.value["i"]), Int32)

    def test_calls_in_flight_at_once(self):
        with Host(bundle=self.bundle) as host:
            futures = [host.call_async("rumo.fake/test", "echo", i) for i in range(50)]
            self.assertEqual([f.result(30).value for f in futures], list(range(50)))

    def test_events_from_start(self):
        with Host(bundle=self.bundle, env={"LANG": "de_DE.UTF-8"}) as host:
            run = host.wait_event("run")
            self.assertIn("--disable-observatory", run["args"])
            self.assertEqual(host.wait_event("locales")["locales"][0]["country"], "DE")
            n = host.event_count()
            host.call("rumo.fake/test", "frame")
            self.assertIsNotNone(host.wait_event("frame", since=n))
            with self.assertRaises(Timeout):
                host.wait_event("no such event", timeout=0.5)

    def test_host_messages_get_the_empty_reply_by_default(self):
        with Host(bundle=self.bundle) as host:
            reply = host.call("rumo.fake/test", "invokeBack",
                              {"channel": "some/channel", "method": "hello", "args": [1, "two"]})
            self.assertEqual(reply.value, b"")
            message = host.wait_message("some/channel", "hello")
            self.assertEqual((message.method, message.args, message.codec), ("hello", [1, "two"], "standard"))
            self.assertNotEqual(message.id, 0)

    def test_handler_answers_host_messages(self):
        def handler(message):
            return codec.encode_success({"seen": message.method})
        with Host(bundle=self.bundle, handler=handler) as host:
            reply = host.call("rumo.fake/test", "invokeBack",
                              {"channel": "c", "method": "ping", "args": None})
            self.assertEqual(codec.decode_envelope(reply.value).value, {"seen": "ping"})
            reply = host.call("rumo.fake/test", "invokeBack",
                              {"channel": "c", "method": "note", "args": None, "reply": False})
            self.assertEqual(host.wait_message("c", "note").id, 0)


class Ending(FakeBundle):
    def test_close_and_disconnect_end_with_status_zero(self):
        with Host(bundle=self.bundle) as host:
            self.assertEqual(host.close(), (0, "", ""))
            self.assertEqual(len(host.events("shutdown")), 1)
        with Host(bundle=self.bundle) as host:
            status, stdout, _ = host.disconnect()
            self.assertEqual((status, stdout), (0, ""))

    def test_stdout_and_path(self):
        tools = tempfile.mkdtemp(prefix="rumo-tools-")
        self.addCleanup(shutil.rmtree, tools, True)
        record = Path(tools) / "opened"
        opener = Path(tools) / "xdg-open"
        opener.write_text('#!/bin/sh\nprintf "%%s" "$1" > %s\n' % record)
        opener.chmod(0o755)
        with Host(bundle=self.bundle, path=[tools]) as host:
            reply = host.call("plugins.flutter.io/url_launcher", "launch", {"url": "x:y", "useWebView": True})
            self.assertEqual(reply.kind, "success")
            status, stdout, _ = host.close()
        self.assertEqual(status, 0)
        self.assertIn("web views", stdout)
        self.assertEqual(record.read_text(), "x:y")

    def test_kill(self):
        host = Host(bundle=self.bundle)
        with host:
            host.kill()
            self.assertNotEqual(host.proc.returncode, 0)
        self.assertFalse(host.tmp.exists())

    def test_environment_never_points_at_the_real_home(self):
        with Host(bundle=self.bundle) as host:
            env = host._command_env()
            self.assertTrue(env["HOME"].startswith(str(host.tmp)))
            self.assertFalse([k for k in env if k.startswith("XDG_")])
            self.assertNotIn("LANG", env)


class StartUpFailures(FakeBundle):
    def test_exit_before_connecting_is_reported(self):
        with self.assertRaises(HostExited) as caught:
            with Host(bundle=self.bundle, display=None):
                pass
        self.assertEqual(caught.exception.status, 1)
        self.assertTrue(caught.exception.stdout.startswith("glfw init: "))

    def test_run_host_collects_status_and_output(self):
        result = run_host(bundle=self.bundle, display=None, timeout=30)
        self.assertEqual((result.status, result.timed_out), (1, False))
        self.assertTrue(result.stdout.startswith("glfw init: "))

    def test_run_host_kills_a_host_that_keeps_running(self):
        result = run_host(bundle=self.bundle, timeout=2)
        self.assertTrue(result.timed_out)

    def test_missing_host_is_named(self):
        with self.assertRaisesRegex(Exception, "no host at"):
            run_host(bundle=os.path.join(self.dir, "nothing"))


if __name__ == "__main__":
    unittest.main()
