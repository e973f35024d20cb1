"""Closing the window while calls are in flight. Replies keep coming from
their tasks while the shell tears the window system down, and each one wakes
the main loop through GLFW; none of those wake-ups may reach GLFW once
glfwTerminate has begun.

Each round starts a host, keeps 50 calls in flight (choosers whose fake
osascript takes up to 0.9 s, preference sets, paths, package information,
URL checks), sends CLOSE at a random moment and checks that the host ended
with status 0, without an X error, a GLFW error or a sanitizer report.

The host runs with a library preloaded (RUMO_SLOW_GLFW_LIB, built with the
tests from tests/faults/slow_glfw.c) that slows GLFW down once the teardown
has begun: destroying a window lingers, a wake-up waits before it reaches
GLFW, and the process lingers after glfwTerminate. A wake-up that sets out
while the windows go would then reach GLFW after glfwTerminate in nearly
every round, where on a busy machine it does so only now and then.

Rounds: RUMO_SHUTDOWN_ROUNDS (default 5); the full stress run is 50:

    RUMO_SHUTDOWN_ROUNDS=50 ctest --test-dir build -R e2e.test_shutdown --output-on-failure

The random moments come from RUMO_SHUTDOWN_SEED (default: a new seed,
printed with each failure)."""

import os
import random
import shutil
import tempfile
import threading
import time
import unittest
from pathlib import Path

from rumo_driver import Host, HostError

ROUNDS = int(os.environ.get("RUMO_SHUTDOWN_ROUNDS", "5"))
SEED = int(os.environ.get("RUMO_SHUTDOWN_SEED", str(random.SystemRandom().randrange(1 << 32))))
IN_FLIGHT = 50

IMAGE = "plugins.flutter.io/image_picker"
PREFS = "plugins.flutter.io/shared_preferences"
PATHS = "plugins.flutter.io/path_provider"
PACKAGE_INFO = "plugins.flutter.io/package_info"
URLS = "plugins.flutter.io/url_launcher"

# What the host must not have written, whatever the round.
FAULT_MARKS = ("X Error", "XIO", "glfw error", "Sanitizer", "runtime error", "Segmentation fault")


def slow_osascript(tools):
    """An osascript that answers after 0 to 0.9 s (taken from its process id)."""
    tools.mkdir(parents=True, exist_ok=True)
    script = tools / "osascript"
    script.write_text("#!/bin/sh\nsleep 0.$(( $$ % 10 ))\n"
                      "echo 'alias Macintosh HD:tmp:chosen.png'\n")
    script.chmod(0o755)


class Calls:
    """Keeps IN_FLIGHT calls going on one host: each reply starts the next
    call, until stop()."""

    def __init__(self, host, rng):
        self.host, self.rng = host, rng
        self.lock = threading.Lock()
        self.pending = 0
        self.replies = 0
        self.stopped = False

    def start(self):
        for _ in range(IN_FLIGHT):
            self._call()

    def _call(self):
        with self.lock:
            if self.stopped:
                return
            self.pending += 1
            n = self.rng.randrange(1 << 30)
            channel, method, args = self.rng.choice([
                (IMAGE, "pickImage", {"source": 1}),
                (IMAGE, "pickImage", {"source": 1}),
                (PREFS, "setInt", {"key": "flutter.n%d" % (n % 64), "value": n}),
                (PATHS, "getTemporaryDirectory", None),
                (PACKAGE_INFO, "getAll", None),
                (URLS, "canLaunch", {"url": "https://example.org/%d" % n}),
            ])
        try:
            future = self.host.call_async(channel, method, args)
        except (HostError, OSError):
            with self.lock:
                self.pending -= 1
            return
        future.add_done_callback(self._done)

    def _done(self, future):
        with self.lock:
            self.pending -= 1
            if future.exception() is None:
                self.replies += 1
        self._call()

    def stop(self):
        """Starts no more calls; returns how many were in flight."""
        with self.lock:
            self.stopped = True
            return self.pending


@unittest.skipUnless(os.environ.get("RUMO_SLOW_GLFW_LIB"),
                     "RUMO_SLOW_GLFW_LIB is unset: run through ctest, which builds the library")
class CloseWithCallsInFlight(unittest.TestCase):
    def setUp(self):
        self.rng = random.Random("%d:%s" % (SEED, self.id()))
        self.scratch = Path(tempfile.mkdtemp(prefix="rumo-e2e-shutdown-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        slow_osascript(self.scratch / "bin")

    def shortDescription(self):
        return None

    def _formatMessage(self, msg, standardMsg):
        return "%s (RUMO_SHUTDOWN_SEED=%d)" % (super()._formatMessage(msg, standardMsg), SEED)

    def env(self):
        asan = os.environ.get("ASAN_OPTIONS", "")
        return {
            "PATH": "%s:/usr/bin:/bin" % (self.scratch / "bin"),
            "LD_PRELOAD": os.environ["RUMO_SLOW_GLFW_LIB"],
            # The preloaded library comes ahead of the sanitizer's runtime.
            "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0",
        }

    def test_close_with_calls_in_flight(self):
        for round in range(ROUNDS):
            with self.subTest(round=round):
                with Host(env=self.env()) as host:
                    calls = Calls(host, self.rng)
                    calls.start()
                    time.sleep(self.rng.uniform(0.05, 0.4))
                    in_flight = calls.stop()
                    status, stdout, stderr = host.close(timeout=60)
                self.assertGreater(calls.replies, 0, "no call was answered before the close")
                self.assertGreaterEqual(in_flight, IN_FLIGHT - 5, "too few calls in flight at the close")
                self.assertEqual(status, 0, stderr[-4000:])
                self.assertIn("rumo: the window was closed; shutting down\n", stdout)
                for mark in FAULT_MARKS:
                    self.assertNotIn(mark, stderr, stderr[-4000:])


if __name__ == "__main__":
    unittest.main()
