"""A virtual X display (Xvfb) for the host's window.

One server is shared by everything in a test process; it is started on first
use on a display number the server picks itself (-displayfd, so parallel test
processes never race for a number) and stopped when the process exits.
"""

import atexit
import ctypes
import os
import select
import shutil
import signal
import subprocess
import threading
import time

SCREEN = "1920x1200x24"

PR_SET_PDEATHSIG = 1

_lock = threading.Lock()


def _die_with_parent():
    # Runs in the child before exec: a test process that is killed (a CTest
    # timeout) must not leave its X server behind.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass
_shared = None


class XServer:
    """A running Xvfb; `display` is the value for DISPLAY (":N")."""

    def __init__(self, screen=SCREEN, timeout=20):
        xvfb = shutil.which("Xvfb")
        if xvfb is None:
            raise RuntimeError("Xvfb not found on PATH (install the xvfb package)")
        read_fd, write_fd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                [xvfb, "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, start_new_session=True, preexec_fn=_die_with_parent)
        finally:
            os.close(write_fd)
        try:
            number = self._read_display_number(read_fd, timeout)
        finally:
            os.close(read_fd)
        self.display = ":%d" % number
        # Xvfb's stderr is only wanted when it fails to start; drain it so a
        # chatty server never blocks on a full pipe.
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        with self.proc.stderr:
            while self.proc.stderr.read(4096):
                pass

    def _read_display_number(self, fd, timeout):
        deadline = time.monotonic() + timeout
        text = b""
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(0, left))
            if not ready:
                self.stop()
                raise RuntimeError("Xvfb did not report a display within %ss" % timeout)
            chunk = os.read(fd, 64)
            if not chunk:
                err = self.proc.stderr.read().decode(errors="replace")
                self.stop()
                raise RuntimeError("Xvfb failed to start: %s" % err.strip())
            text += chunk
        return int(text.strip())

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def shared_display():
    """The DISPLAY of this process's shared Xvfb, started on first use."""
    global _shared
    with _lock:
        if _shared is None or _shared.proc.poll() is not None:
            _shared = XServer()
            atexit.register(_shared.stop)
        return _shared.display
