"""A private desktop for input-method tests: its own X display, its own D-Bus
session bus and an input-method daemon (IBus with ibus-hangul, or Fcitx5
with fcitx5-hangul), each configured to type Hangul from the first key.

Every process is started here and ended here by its id, whatever the test
did; nothing of the machine's own session is used."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from . import xserver

IBUS = "ibus"
FCITX5 = "fcitx5"
NONE = None  # the display and the bus only: no input method runs

# What each kind needs installed; a test skips when any is missing.
REQUIRED = {
    IBUS: ["ibus-daemon", "ibus", "/usr/share/ibus/component/hangul.xml"],
    FCITX5: ["fcitx5", "/usr/lib/*/fcitx5/hangul.so"],
}


def missing(kind):
    """What `kind` lacks on this machine (empty when it can run)."""
    lacking = [tool for tool in ("dbus-daemon", "dbus-send", "dbus-monitor") if not shutil.which(tool)]
    for item in REQUIRED.get(kind, []):
        found = glob.glob(item) if item.startswith("/") else shutil.which(item)
        if not found:
            lacking.append(item)
    return lacking


def _machine_id():
    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            return Path(path).read_text().strip()
        except OSError:
            pass
    return ""


class InputMethodDesktop:
    """Starts on construction; stop() (or the context manager) ends it all.

    `env` holds what a client of this desktop needs (DISPLAY, the session
    bus, XDG_CONFIG_HOME where the IBus address file lies)."""

    def __init__(self, kind, timeout=30):
        self.kind = kind
        self.tmp = Path(tempfile.mkdtemp(prefix="rumo-im-"))
        self._procs = []
        self._pids = []  # processes that are not our children (a daemonized IBus)
        try:
            self._x = xserver.XServer(screen="1280x1024x24")
            self.display = self._x.display
            self.env = self._base_env()
            self._start_bus(timeout)
            if kind == IBUS:
                self._start_ibus(timeout)
            elif kind == FCITX5:
                self._start_fcitx5(timeout)
        except BaseException:
            self.stop()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _base_env(self):
        dirs = {}
        for name in ("config", "cache", "data", "runtime"):
            d = self.tmp / name
            d.mkdir(mode=0o700)
            dirs[name] = str(d)
        return {
            "HOME": str(self.tmp),
            "DISPLAY": self.display,
            "XDG_CONFIG_HOME": dirs["config"],
            "XDG_CACHE_HOME": dirs["cache"],
            "XDG_DATA_HOME": dirs["data"],
            "XDG_RUNTIME_DIR": dirs["runtime"],
            "GSETTINGS_BACKEND": "keyfile",
            "LANG": "C.UTF-8",
            "PATH": "/usr/bin:/bin",
        }

    def _spawn(self, argv, **extra):
        with open(self.tmp / (Path(argv[0]).name + ".log"), "ab") as log:
            proc = subprocess.Popen(argv, env={**self.env, **extra}, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=xserver._die_with_parent)
        self._procs.append(proc)
        return proc

    def _start_bus(self, timeout):
        proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=xserver._die_with_parent)
        self._procs.append(proc)
        address = proc.stdout.readline().decode().strip()
        proc.stdout.close()
        if not address:
            raise RuntimeError("dbus-daemon gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _settings(self, text):
        d = Path(self.env["XDG_CONFIG_HOME"]) / "glib-2.0" / "settings"
        d.mkdir(parents=True, exist_ok=True)
        (d / "keyfile").write_text(text)

    def _wait(self, what, ready, timeout):
        deadline = time.monotonic() + timeout
        while not ready():
            for proc in self._procs:
                if proc.poll() is not None and proc.returncode != 0:
                    raise RuntimeError("%s: a process ended (%s); logs in %s" % (what, proc.args, self.tmp))
            if time.monotonic() > deadline:
                raise RuntimeError("%s within %ss; logs in %s" % (what, timeout, self.tmp))
            time.sleep(0.1)

    def address_file(self):
        return (Path(self.env["XDG_CONFIG_HOME"]) / "ibus" / "bus" /
                ("%s-unix-%s" % (_machine_id(), self.display.lstrip(":"))))

    def _start_ibus(self, timeout):
        # ibus-hangul starts in Latin mode unless told otherwise.
        self._settings("[org/freedesktop/ibus/engine/hangul]\ninitial-input-mode='hangul'\n\n"
                       "[desktop/ibus/general]\npreload-engines=['hangul']\nengines-order=['hangul']\n"
                       "use-system-keyboard-layout=false\n")
        # --daemonize: started this way (no terminal) it needs it; its id
        # then comes from the address file it writes.
        subprocess.run(["ibus-daemon", "--daemonize", "--xim=false", "--panel=disable",
                        "--emoji-extension=disable"], env=self.env, check=True, timeout=timeout,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._wait("the IBus address file", self.address_file().exists, timeout)
        for line in self.address_file().read_text().splitlines():
            if line.startswith("IBUS_DAEMON_PID="):
                self._pids.append(int(line.split("=", 1)[1]))
        self._wait("IBus taking the Hangul engine", lambda: subprocess.run(
            ["ibus", "engine", "hangul"], env=self.env, timeout=timeout,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, timeout)

    def _start_fcitx5(self, timeout):
        config = Path(self.env["XDG_CONFIG_HOME"]) / "fcitx5"
        config.mkdir(parents=True, exist_ok=True)
        (config / "profile").write_text(
            "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=hangul\n\n"
            "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
            "[Groups/0/Items/1]\nName=hangul\nLayout=\n\n"
            "[GroupOrder]\n0=Default\n")
        (config / "config").write_text("[Behavior]\nActiveByDefault=True\n")
        self._spawn(["fcitx5", "--verbose=*=0"])

        def portal_owned():
            out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                  "string:org.freedesktop.portal.IBus"], env=self.env, capture_output=True,
                                 text=True, timeout=timeout)
            return "boolean true" in out.stdout
        self._wait("Fcitx5's IBus front end", portal_owned, timeout)

    def stop_daemon(self):
        """Ends the input-method daemon and what it started (IBus only), as
        a crash would, leaving the display and the bus."""
        pids = list(self._pids)
        # The daemon first, as in a crash; what it started follows.
        for pid in pids + self._descendants(pids):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._pids = []

    def start_daemon(self, timeout=30):
        """Starts the daemon again after stop_daemon()."""
        self._start_ibus(timeout)

    def watch_cursor_locations(self):
        """Starts listening to the SetCursorLocation calls clients make on
        the daemon's bus (the one its address file names); returns a function
        that gives the (x, y, width, height) seen so far."""
        address = [line.split("=", 1)[1] for line in self.address_file().read_text().splitlines()
                   if line.startswith("IBUS_ADDRESS=")][0]
        out = self.tmp / "cursor-locations.txt"
        with open(out, "wb") as log:
            self._procs.append(subprocess.Popen(
                ["dbus-monitor", "--address", address,
                 "type='method_call',interface='org.freedesktop.IBus.InputContext',member='SetCursorLocation'"],
                env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.DEVNULL,
                start_new_session=True, preexec_fn=xserver._die_with_parent))

        def seen():
            numbers, found = [], []
            for line in out.read_text(errors="replace").splitlines():
                if line.startswith("method call"):
                    numbers = []
                elif line.strip().startswith("int32"):
                    numbers.append(int(line.split()[1]))
                    if len(numbers) == 4:
                        found.append(tuple(numbers))
            return found
        return seen

    def _descendants(self, pids):
        """Every process below `pids` (the daemons start engines and helpers)."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                stat = Path("/proc", entry, "stat").read_text()
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        found, todo = [], list(pids)
        while todo:
            pid = todo.pop()
            for child in children.get(pid, []):
                found.append(child)
                todo.append(child)
        return found

    def stop(self):
        own = [p.pid for p in self._procs] + self._pids
        for pid in self._descendants(own) + self._pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self._procs = []
        self._pids = []
        if getattr(self, "_x", None):
            self._x.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)
