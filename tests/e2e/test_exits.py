"""How the host ends when it must, whatever else is going on: a required
"System.exitApplication" while the framework has not answered a cancelable
request, SIGTERM, SIGINT and SIGHUP (each the normal way out: the "shutting
down" line, the engine shut down, status 0; a second signal while shutting
down takes its default action; a signal ignored from the start stays
ignored), and the session bus going away (the host goes on)."""

import contextlib
import os
import shutil
import signal
import subprocess
import threading
import unittest

from rumo_driver import Host, jsoncodec
from rumo_driver.accessibility import AccessibilitySession

PLATFORM = "flutter/platform"
SETTINGS = "flutter/settings"
REQUEST_EXIT = "System.requestAppExit"
PACKAGE_INFO = "plugins.flutter.io/package_info"
CLOSED_LINE = "rumo: the window was closed; shutting down\n"


def exit_call(kind):
    return jsoncodec.encode_method_call("System.exitApplication", {"type": kind})


@contextlib.contextmanager
def dispositions(actions):
    """This process's actions for some signals while a host is started
    (a child inherits an ignored signal)."""
    old = {s: signal.signal(s, a) for s, a in actions.items()}
    try:
        yield
    finally:
        for s, a in old.items():
            signal.signal(s, a)


# The host takes over only signals not ignored when it starts; a test run in
# the background may have some ignored.
DEFAULT_ACTIONS = {s: signal.SIG_DFL for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
                   if signal.getsignal(s) == signal.SIG_IGN}


def started_host(test, **options):
    with dispositions(DEFAULT_ACTIONS):
        return Host.started_for(test, **options)


def check_clean_end(test, result, line):
    status, stdout, stderr = result
    test.assertEqual(status, 0, stderr[-3000:])
    test.assertIn(line, stdout)
    test.assertNotIn("Sanitizer", stderr)
    test.assertNotIn("runtime error", stderr)


class RequiredExit(unittest.TestCase):
    def test_a_required_exit_does_not_wait_for_an_unanswered_cancelable_one(self):
        host = started_host(self)
        host.wait_event("frame")
        host.send_raw(PLATFORM, jsoncodec.encode_method_call("System.initializationComplete"))
        # The framework never answers (an app waiting on its user).
        never = threading.Event()
        host.set_answer(PLATFORM, lambda message: never.wait() and None, method=REQUEST_EXIT)
        cancelable = host.send_message(PLATFORM, exit_call("cancelable"))
        host.wait_message(PLATFORM, REQUEST_EXIT)
        required = host.send_message(PLATFORM, exit_call("required"))
        check_clean_end(self, host.wait(), CLOSED_LINE)
        self.assertEqual(jsoncodec.decode_envelope(required.result(10)), ("success", {"response": "exit"}))
        self.assertEqual(jsoncodec.decode_envelope(cancelable.result(10)), ("success", {"response": "exit"}))
        self.assertTrue(host.events("shutdown"), "the engine was shut down")


class TerminationSignals(unittest.TestCase):
    def test_each_signal_ends_the_run_the_normal_way(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                host = started_host(self)
                host.wait_event("frame")
                # A cancelable exit the framework never answers changes nothing.
                never = threading.Event()
                host.send_raw(PLATFORM, jsoncodec.encode_method_call("System.initializationComplete"))
                host.set_answer(PLATFORM, lambda message: never.wait() and None, method=REQUEST_EXIT)
                host.send_message(PLATFORM, exit_call("cancelable"))
                host.wait_message(PLATFORM, REQUEST_EXIT)
                os.kill(host.proc.pid, sig)
                check_clean_end(self, host.wait(), "rumo: %s received; shutting down\n" % sig.name)
                self.assertTrue(host.events("shutdown"), "the engine was shut down")

    @unittest.skipUnless(os.environ.get("RUMO_SLOW_GLFW_LIB"),
                         "RUMO_SLOW_GLFW_LIB is unset: run through ctest, which builds the library")
    def test_a_second_signal_while_shutting_down_takes_its_default_action(self):
        asan = os.environ.get("ASAN_OPTIONS", "")
        # Terminating the window system lingers long enough for the second
        # signal to come while the host is still shutting down.
        host = started_host(self, env={
            "LD_PRELOAD": os.environ["RUMO_SLOW_GLFW_LIB"], "RUMO_SLOW_GLFW_LINGER_US": "60000000",
            "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"})
        host.wait_event("frame")
        os.kill(host.proc.pid, signal.SIGTERM)
        host.wait_event("shutdown")
        os.kill(host.proc.pid, signal.SIGTERM)
        status, stdout, _ = host.wait()
        self.assertEqual(status, -signal.SIGTERM)
        self.assertIn("rumo: SIGTERM received; shutting down\n", stdout)

    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        with dispositions({signal.SIGHUP: signal.SIG_IGN}):
            host = Host.started_for(self)
        host.wait_event("frame")
        os.kill(host.proc.pid, signal.SIGHUP)
        # Answered after the signal: the host lives on.
        self.assertEqual(host.call(PACKAGE_INFO, "getAll").kind, "success")
        self.assertIsNone(host.proc.poll())
        check_clean_end(self, host.close(), CLOSED_LINE)


@unittest.skipUnless(shutil.which("dbus-daemon"), "needs dbus-daemon")
class LostSessionBus(unittest.TestCase):
    """The session bus goes away under a running host: what used it is
    turned off, and the host goes on serving."""

    GONE = "rumo: the session bus closed"

    def check_goes_on(self, host, stop_bus):
        stop_bus()
        host.wait_stdout(self.GONE)
        self.assertEqual(host.call(PACKAGE_INFO, "getAll").kind, "success")
        self.assertIsNone(host.proc.poll())
        check_clean_end(self, host.close(), CLOSED_LINE)

    @unittest.skipUnless(os.environ.get("RUMO_FAKE_PORTAL"), "needs the build's rumo_fake_portal (run through ctest)")
    def test_with_the_desktop_portal_followed(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.stdout.close)
        self.addCleanup(bus.wait, 10)
        self.addCleanup(lambda: bus.poll() is None and bus.kill())
        address = bus.stdout.readline().strip()
        self.assertTrue(address, "dbus-daemon gave no address")
        # It ends with the bus, saying so on standard error.
        portal = subprocess.Popen([os.environ["RUMO_FAKE_PORTAL"], "1"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  env={"DBUS_SESSION_BUS_ADDRESS": address, "PATH": "/usr/bin:/bin"})
        self.addCleanup(portal.stdout.close)
        self.addCleanup(portal.wait, 10)
        self.addCleanup(portal.stdin.close)
        self.assertEqual(portal.stdout.readline().strip(), "ready")
        # Accessibility stays away from the bus: the settings alone use it.
        host = started_host(self, env={"DBUS_SESSION_BUS_ADDRESS": address, "GSETTINGS_BACKEND": "memory",
                                       "GTK_THEME": "Adwaita", "NO_AT_BRIDGE": "1"})
        # The portal's "prefer dark" arrives over the bus: the host holds it.
        host.wait_message(SETTINGS, where=lambda m: b'"dark"' in m.payload)
        self.check_goes_on(host, bus.kill)

    def test_with_accessibility_on(self):
        session = AccessibilitySession()
        self.addCleanup(session.close)
        host = started_host(self, env=session.host_env())
        host.wait_stdout("rumo: accessibility on")
        self.check_goes_on(host, session.stop_bus)


if __name__ == "__main__":
    unittest.main()
