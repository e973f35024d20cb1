"""A private desktop session for accessibility tests: its own D-Bus session
bus, AT-SPI's accessibility bus on it ("org.a11y.Bus", started by
at-spi-bus-launcher, which also starts the registry), and the AT-SPI client
(pyatspi) of the test process connected to that bus.

    session = AccessibilitySession()          # before pyatspi is first used
    host = Host(env=session.host_env())
    app = session.wait_for_application(host.proc.pid)
    ...
    session.close()

pyatspi ties itself to one accessibility bus per process, so a test process
has one session (`shared_session()`), made before anything imports pyatspi.
Debian: dbus (dbus-daemon), at-spi2-core, python3-pyatspi.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

_shared = None


def shared_session():
    """This process's session, made on first use and ended at exit."""
    global _shared
    if _shared is None:
        import atexit
        _shared = AccessibilitySession()
        atexit.register(_shared.close)
        # This process's AT-SPI client follows the same bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = _shared.address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ.pop("DISPLAY", None)
    return _shared


class AccessibilitySession:
    """A session bus; with launch=True (or after launch()) the accessibility
    bus on it."""

    def __init__(self, launch=True, timeout=20):
        for tool in ("dbus-daemon", LAUNCHER):
            if shutil.which(tool) is None and not os.path.exists(tool):
                raise RuntimeError("%s not found (install dbus and at-spi2-core)" % tool)
        self.tmp = tempfile.mkdtemp(prefix="rumo-a11y-")
        os.chmod(self.tmp, 0o700)
        self._procs = []
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=%s/bus" % self.tmp],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True, env=self._env())
        self._procs.append(bus)
        self.address = bus.stdout.readline().decode().strip()
        if not self.address:
            self.close()
            raise RuntimeError("dbus-daemon printed no address")
        if launch:
            self.launch(timeout)

    def launch(self, timeout=20):
        """Starts the accessibility bus and waits until it is on the session
        bus. The launcher runs without a display: the bus is found through
        the session bus alone, never through a property of some X server."""
        launcher = subprocess.Popen(
            [LAUNCHER, "--launch-immediately"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True, env=self._env(DBUS_SESSION_BUS_ADDRESS=self.address))
        self._procs.append(launcher)
        self._wait_for_name("org.a11y.Bus", timeout)

    def _env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        env["XDG_RUNTIME_DIR"] = self.tmp
        env.update(extra)
        return env

    def _wait_for_name(self, name, timeout):
        deadline = time.monotonic() + timeout
        while True:
            r = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                capture_output=True, text=True, env=self._env(DBUS_SESSION_BUS_ADDRESS=self.address))
            if "boolean true" in r.stdout:
                return
            if time.monotonic() > deadline:
                raise RuntimeError("%s did not appear on the session bus: %s" % (name, r.stderr))
            time.sleep(0.05)

    def stop_bus(self):
        """Kills the session bus alone, as a desktop session's end would."""
        bus = self._procs[0]
        if bus.poll() is None:
            bus.kill()
            bus.wait()

    def host_env(self):
        """The variables that put a host into this session."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def close(self):
        for p in reversed(self._procs):
            if p.poll() is None:
                # The launcher's own bus daemon and the registry go with it.
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            if p.stdout:
                p.stdout.close()
        self._procs = []
        shutil.rmtree(self.tmp, ignore_errors=True)


def pump():
    """Runs what is ready on this process's GLib main context: AT-SPI's
    events, which keep pyatspi's cache of names, states and children
    current."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_until(find, timeout=20, what="condition"):
    """Polls `find()` (pumping AT-SPI's events between tries) until it
    returns something true; returns that."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        pump()
        try:
            found = find()
            if found:
                return found
        except Exception as e:  # a reader racing an update sees a gone object
            last_error = e
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s (last error: %r)" % (what, last_error))
        time.sleep(0.05)


def find_application(pid):
    """The AT-SPI application of process `pid`, or None."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(accessible):
    """Every accessible under `accessible`, depth first."""
    out = []
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        out.append(child)
        out.extend(descendants(child))
    return out
