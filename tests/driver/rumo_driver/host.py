"""Runs the built host as the Flutter side sees it: over the stand-in
engine's bridge socket, in a virtual X display, with a temporary HOME.

    with Host() as host:
        reply = host.call("plugins.flutter.io/package_info", "getAll")
        host.wait_event("frame")
        status, stdout, stderr = host.close()

See tests/driver/README.md for the whole interface.
"""

import concurrent.futures
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from . import bridge, codec, jsoncodec, xserver

REPO = Path(__file__).resolve().parents[3]

SHARED = "shared"  # display=SHARED: this process's shared Xvfb

# The stand-in engine's own channel for semantics updates (send_semantics).
SEMANTICS_CHANNEL = "rumo/standin/semantics"

# Variables that would tie a test to the machine it runs on: the real home,
# its XDG directories, the user's locale, the user's display, the user's
# session bus and accessibility bus.
_SCRUBBED = ("HOME", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE",
             "RUMO_ENGINE_SOCKET", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE")


def default_bundle():
    """The bundle directory: $RUMO_BUNDLE, else <repo>/build/bundle."""
    return Path(os.environ.get("RUMO_BUNDLE") or REPO / "build" / "bundle")


def copy_bundle(dest, src=None):
    """Copies the bundle (default_bundle() unless `src`) to `dest`, links
    kept as links, so a test can alter its files; returns `dest`."""
    src = Path(src) if src else default_bundle()
    shutil.copytree(src, dest, symlinks=True)
    return Path(dest)


class HostError(Exception):
    """The host did not behave as the bridge expects."""


class HostExited(HostError):
    """The host process ended before it connected to the bridge."""

    def __init__(self, status, stdout, stderr):
        super().__init__("host exited with status %s before connecting\n--- stdout\n%s--- stderr\n%s"
                         % (status, stdout, _tail(stderr)))
        self.status, self.stdout, self.stderr = status, stdout, stderr


class Timeout(HostError):
    """A reply, event or message did not come in time."""


class Reply:
    """The answer to one MESSAGE.

    kind: "success" (value), "error" (code, message, details), "empty" (the
    empty reply), or "raw" (a payload that is no envelope of the standard
    method codec: only from send_raw, for channels with other codecs).
    payload: the reply's bytes as they came."""

    def __init__(self, payload, strict=True):
        self.payload = bytes(payload)
        self.value = self.code = self.message = self.details = None
        if not self.payload:
            self.kind = "empty"
            return
        try:
            env = codec.decode_envelope(self.payload)
        except codec.CodecError as e:
            if strict:
                raise HostError("reply is no envelope (%s): %s" % (e, self.payload.hex())) from None
            self.kind = "raw"
            return
        if env.success:
            self.kind, self.value = "success", env.value
        else:
            self.kind = "error"
            self.code, self.message, self.details = env.code, env.message, env.details

    def __repr__(self):
        if self.kind == "success":
            return "Reply(success, %r)" % (self.value,)
        if self.kind == "error":
            return "Reply(error, %r, %r, %r)" % (self.code, self.message, self.details)
        if self.kind == "raw":
            return "Reply(raw, %s)" % self.payload.hex()
        return "Reply(empty)"


class Message:
    """A MESSAGE the host sent to the Flutter side.

    method/args: the decoded method call (standard codec, else the JSON
    method codec), or None when the payload is neither (`payload` always holds
    the bytes; `codec` says which decoded it: "standard", "json" or None)."""

    def __init__(self, id, channel, payload):
        self.id, self.channel, self.payload = id, channel, payload
        self.method = self.args = self.codec = None
        try:
            self.method, self.args = codec.decode_method_call(payload)
            self.codec = "standard"
        except codec.CodecError:
            try:
                self.method, self.args = jsoncodec.decode_method_call(payload)
                self.codec = "json"
            except ValueError:
                pass

    def __repr__(self):
        return "Message(id=%d, %r, %r, %r)" % (self.id, self.channel, self.method, self.args)


class Completed:
    """How a host run without the bridge ended."""

    def __init__(self, status, stdout, stderr, timed_out=False):
        self.status, self.stdout, self.stderr, self.timed_out = status, stdout, stderr, timed_out

    def __repr__(self):
        return "Completed(status=%r, timed_out=%r, stdout=%r, stderr=%r)" % (
            self.status, self.timed_out, self.stdout, _tail(self.stderr))


def _tail(text, lines=40):
    parts = text.splitlines(keepends=True)
    return "".join(parts[-lines:])


class _Output:
    """Collects one of the child's output streams on a thread of its own."""

    def __init__(self, stream):
        self._buf = bytearray()
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self._thread.start()

    def _pump(self, stream):
        for chunk in iter(lambda: stream.read1(65536), b""):
            with self._lock:
                self._buf += chunk
        stream.close()

    def join(self, timeout=None):
        self._thread.join(timeout)

    def text(self):
        with self._lock:
            return self._buf.decode("utf-8", errors="replace")


class Host:
    """The host process and the Flutter side of its bridge.

    Options (all may also be changed as attributes before start()):
      bundle       bundle directory (default: default_bundle())
      executable   the file to start (default: <bundle>/rumo)
      argv0        argv[0] to give it (default: the executable's path)
      args         further command-line arguments
      env          variables to set (None as a value removes a variable);
                   applied over the scrubbed environment (see below)
      path         directories put in front of PATH
      cwd          working directory (default: the temporary directory)
      display      SHARED (default: the shared Xvfb), None (no DISPLAY at
                   all) or a DISPLAY value
      handler      called with each Message from the host that wants a reply;
                   returns the reply payload (bytes) or None for the empty
                   reply. Runs on a thread of its own. Default: empty reply.
      bridge       False: no socket, no RUMO_ENGINE_SOCKET (see run_to_exit)

    The environment is the test process's own without HOME, DISPLAY, LANG,
    LANGUAGE, LC_*, XDG_* and the session and accessibility bus addresses,
    then HOME=<tmp>/home, then `env`.
    """

    def __init__(self, bundle=None, executable=None, argv0=None, args=(), env=None, path=(),
                 cwd=None, display=SHARED, handler=None, bridge=True, connect_timeout=60):
        self.tmp = Path(tempfile.mkdtemp(prefix="rumo-host-"))
        self.home = self.tmp / "home"
        self.home.mkdir()
        self.bundle = Path(bundle) if bundle else default_bundle()
        self.executable = Path(executable) if executable else None
        self.argv0 = argv0
        self.args = list(args)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in _SCRUBBED and not k.startswith(("LC_", "XDG_"))}
        self.env["HOME"] = str(self.home)
        self.env.update(env or {})
        self.path = list(path)
        self.cwd = cwd
        self.display = display
        self.handler = handler
        self.bridge = bridge
        self.connect_timeout = connect_timeout

        self.proc = None
        self.display_name = None  # the DISPLAY the host got, once started
        self._stdout = self._stderr = None
        self._listener = self._conn = None
        self._reader = None
        self._send_lock = threading.Lock()
        self._cond = threading.Condition()
        self._next_id = 1
        self._pending = {}
        self._events = []
        self._messages = []
        self._connected = False
        self._eof = False
        self._answers = {}  # (channel, method or None) -> bytes or callable
        self.protocol_errors = []  # frames that broke the protocol, as texts

    # --- paths ---------------------------------------------------------------

    def file(self, *parts):
        """A path inside this host's temporary directory."""
        return self.tmp.joinpath(*parts)

    # --- starting ------------------------------------------------------------

    def __enter__(self):
        if self.proc is None and self.bridge:
            try:
                self.start()
            except BaseException:
                self._cleanup()
                raise
        return self

    def __exit__(self, *exc):
        try:
            if self.proc is not None and self.proc.poll() is None:
                try:
                    self.close(timeout=15)
                except Exception:
                    self.kill()
        finally:
            self._cleanup()
        return False

    def _command_env(self):
        env = {k: v for k, v in self.env.items() if v is not None}
        if self.path:
            env["PATH"] = os.pathsep.join([str(p) for p in self.path] + [env.get("PATH", os.defpath)])
        if self.display == SHARED:
            env["DISPLAY"] = xserver.shared_display()
        elif self.display is not None:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
        self.display_name = env.get("DISPLAY")
        return env

    def _spawn(self, env):
        # Absolute (links kept): the host runs in another working directory.
        exe = Path(os.path.abspath(self.executable or Path(self.bundle) / "rumo"))
        if not os.path.exists(exe):
            raise HostError("no host at %s: build it first (scripts/build)" % exe)
        argv = [str(self.argv0 if self.argv0 is not None else exe)] + self.args
        self.proc = subprocess.Popen(argv, executable=str(exe), env=env, cwd=str(self.cwd or self.tmp),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self._stdout = _Output(self.proc.stdout)
        self._stderr = _Output(self.proc.stderr)

    @classmethod
    def started_for(cls, test, **options):
        """A started host that `test` (a unittest.TestCase) ends in its cleanup."""
        host = cls(**options)
        host.start()
        test.addCleanup(host.__exit__, None, None, None)
        return host

    def start(self):
        """Starts the host and waits until its engine has connected."""
        if self.proc is not None:
            raise HostError("host already started")
        env = self._command_env()
        sock_path = self.tmp / "engine.sock"
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(str(sock_path))
        self._listener.listen(1)
        self._listener.settimeout(0.2)
        env["RUMO_ENGINE_SOCKET"] = str(sock_path)
        self._spawn(env)
        deadline = time.monotonic() + self.connect_timeout
        while True:
            try:
                self._conn, _ = self._listener.accept()
                break
            except socket.timeout:
                pass
            if self.proc.poll() is not None:
                status, out, err = self._finish(5)
                raise HostExited(status, out, err)
            if time.monotonic() > deadline:
                self.kill()
                status, out, err = self._finish(5)
                raise HostError("host did not connect within %ss (killed: %s)\n--- stdout\n%s--- stderr\n%s"
                                % (self.connect_timeout, status, out, _tail(err)))
        self._conn.settimeout(None)
        self._listener.close()
        self._listener = None
        self._connected = True
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()
        return self

    def run_to_exit(self, timeout=60):
        """Runs the host without a bridge (no RUMO_ENGINE_SOCKET) and waits for
        it to end, for start-up failures. A host still running after `timeout`
        seconds is killed and reported with timed_out=True."""
        self.bridge = False
        self._spawn(self._command_env())
        try:
            self.proc.wait(timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            self.kill()
            timed_out = True
        status, out, err = self._finish(10)
        return Completed(status, out, err, timed_out)

    # --- the reader thread ---------------------------------------------------

    def _read_loop(self):
        try:
            while True:
                frame = bridge.read_frame(self._conn)
                if frame is None:
                    break
                self._dispatch(frame)
        except bridge.BridgeError as e:
            self._protocol_error(str(e))
        except OSError:
            pass  # the socket was closed on our side
        with self._cond:
            self._eof = True
            pending, self._pending = self._pending, {}
            self._cond.notify_all()
        for id, (fut, what) in pending.items():
            fut.set_exception(HostError("bridge closed before the reply to %s (id %d)" % (what, id)))

    def _protocol_error(self, text):
        with self._cond:
            self.protocol_errors.append(text)
            self._cond.notify_all()

    def _dispatch(self, frame):
        if frame.type == bridge.REPLY:
            with self._cond:
                entry = self._pending.pop(frame.id, None)
            if entry is None:
                self._protocol_error("REPLY for id %d that no MESSAGE awaits" % frame.id)
            else:
                entry[0].set_result(frame.payload)
        elif frame.type == bridge.EVENT:
            with self._cond:
                self._events.append(frame.event)
                self._cond.notify_all()
        elif frame.type == bridge.MESSAGE:
            message = Message(frame.id, frame.channel, frame.payload)
            with self._cond:
                self._messages.append(message)
                self._cond.notify_all()
            if frame.id != 0:
                answer = self._chosen_answer(message)
                if answer is not None:
                    threading.Thread(target=self._answer, args=(message, answer), daemon=True).start()
                elif self.handler is None:
                    self._write(*bridge.reply_parts(frame.id))
                else:
                    threading.Thread(target=self._answer, args=(message,), daemon=True).start()
        else:
            self._protocol_error("host sent a %s frame" % bridge.TYPE_NAMES.get(frame.type))

    def _chosen_answer(self, message):
        with self._cond:
            for key in ((message.channel, message.method), (message.channel, None)):
                if key in self._answers:
                    return self._answers[key]
        return None

    def set_answer(self, channel, answer, method=None):
        """Answers the host's MESSAGEs on `channel` (those calling `method`,
        when given) with `answer`: the reply's bytes, or a callable taking
        the Message and returning them (None for the empty reply). A method's
        answer wins over the channel's; both win over `handler`. None as
        `answer` takes a chosen answer back."""
        with self._cond:
            if answer is None:
                self._answers.pop((channel, method), None)
            else:
                self._answers[(channel, method)] = answer

    def _answer(self, message, chosen=None):
        try:
            if chosen is not None:
                payload = (chosen(message) if callable(chosen) else chosen) or b""
            else:
                payload = self.handler(message) or b""
        except Exception as e:  # a test's handler failed: answer anyway
            self._protocol_error("handler failed on %r: %r" % (message, e))
            payload = b""
        self._write(*bridge.reply_parts(message.id, payload))

    def _write(self, *parts):
        """Writes one frame, given as its parts (bridge.message_parts ...)."""
        with self._send_lock:
            if self._conn is None:
                raise HostError("bridge is not connected")
            bridge.write_frame(self._conn, *parts)

    # --- calls ---------------------------------------------------------------

    def send_message(self, channel, payload, reply=True, what=None):
        """Sends a MESSAGE. With reply=True returns a Future of the reply's
        payload bytes; with reply=False sends id 0 and returns None."""
        if not reply:
            self._write(*bridge.message_parts(0, channel, payload))
            return None
        fut = concurrent.futures.Future()
        with self._cond:
            if self._eof:
                raise HostError("bridge is closed")
            id = self._next_id
            self._next_id += 1
            self._pending[id] = (fut, what or channel)
        self._write(*bridge.message_parts(id, channel, payload))
        return fut

    def _await(self, fut, timeout, what):
        try:
            return fut.result(timeout)
        except concurrent.futures.TimeoutError:
            state = "running" if self.proc.poll() is None else "exited with %s" % self.proc.returncode
            raise Timeout("no reply to %s within %ss (host %s)\n--- stderr\n%s"
                          % (what, timeout, state, _tail(self.stderr()))) from None

    def call_async(self, channel, method, args=None):
        """Sends a method call; returns a Future of its Reply."""
        what = "%s %s" % (channel, method)
        raw = self.send_message(channel, codec.encode_method_call(method, args), what=what)
        out = concurrent.futures.Future()

        def convert(f):
            try:
                out.set_result(Reply(f.result()))
            except Exception as e:
                out.set_exception(e)
        raw.add_done_callback(convert)
        return out

    def call(self, channel, method, args=None, timeout=30):
        """A method call with the standard method codec; returns its Reply."""
        what = "%s %s" % (channel, method)
        return self._await(self.call_async(channel, method, args), timeout, what)

    def send_semantics(self, nodes, timeout=30):
        """Has the stand-in engine deliver a semantics update to the host, as
        the engine would: `nodes` is a list of dicts ("id", "rect",
        "transform", "label", "value", "hint", "flags", "actions",
        "children"; flags and actions by the framework's names; a text's
        bytes in hexadecimal as "labelHex" and the like, for bytes that are
        not UTF-8). The stand-in takes the reserved channel itself. Returns
        its answer,
        {"delivered": bool, "error": text}."""
        payload = json.dumps({"nodes": nodes}).encode()
        fut = self.send_message(SEMANTICS_CHANNEL, payload, what="semantics update")
        return json.loads(self._await(fut, timeout, "semantics update").decode())

    def send_raw(self, channel, payload, timeout=30):
        """Sends `payload` as it is; returns the Reply (kind "raw" when the
        answer is no standard envelope)."""
        fut = self.send_message(channel, payload, what="raw message on %s" % channel)
        return Reply(self._await(fut, timeout, "raw message on %s" % channel), strict=False)

    def pigeon(self, channel, args, types=None, timeout=30):
        """Calls a Pigeon API method as its generated Dart code does: sends
        the argument list with the Pigeon codec on the method's own channel
        and returns the decoded reply list ([result] or [code, message,
        details]), or None for the empty reply. `types` maps the API's type
        bytes to codec.PigeonClass or codec.PigeonEnum."""
        payload = self._await(self.send_message(channel, codec.encode_pigeon(args), what=channel), timeout, channel)
        if not payload:
            return None
        return codec.decode(payload, types)

    def notify(self, channel, method, args=None):
        """A method call that wants no reply (id 0)."""
        self.send_message(channel, codec.encode_method_call(method, args), reply=False)

    # --- what the host sent --------------------------------------------------

    def events(self, name=None):
        """The EVENT objects so far (those named `name` when given)."""
        with self._cond:
            return [e for e in self._events if name is None or e.get("event") == name]

    def event_count(self):
        with self._cond:
            return len(self._events)

    def wait_event(self, name, timeout=30, where=None, since=0):
        """The first EVENT named `name` (from index `since` of all events,
        satisfying `where(event)` when given); waits for it."""
        def find():
            for e in self._events[since:]:
                if e.get("event") == name and (where is None or where(e)):
                    return e
            return None
        return self._wait(find, timeout, "event %r" % name, lambda: self._events)

    def messages(self, channel=None):
        """The MESSAGEs from the host so far (on `channel` when given)."""
        with self._cond:
            return [m for m in self._messages if channel is None or m.channel == channel]

    def message_count(self):
        with self._cond:
            return len(self._messages)

    def wait_message(self, channel=None, method=None, timeout=30, where=None, since=0):
        """The first MESSAGE from the host matching channel/method/where
        (from index `since`); waits for it."""
        def find():
            for m in self._messages[since:]:
                if ((channel is None or m.channel == channel) and (method is None or m.method == method)
                        and (where is None or where(m))):
                    return m
            return None
        return self._wait(find, timeout, "message %r %r" % (channel, method), lambda: self._messages)

    def _wait(self, find, timeout, what, seen):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                found = find()
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if left <= 0 or self._eof:
                    raise Timeout("no %s %s; seen: %r" % (what, "before the bridge closed" if self._eof
                                                          else "within %ss" % timeout, seen()))
                self._cond.wait(left)

    # --- ending --------------------------------------------------------------

    def stdout(self):
        """What the host wrote on standard output so far."""
        return self._stdout.text() if self._stdout else ""

    def stderr(self):
        return self._stderr.text() if self._stderr else ""

    def wait_stdout(self, text, timeout=10, since=0):
        """Waits until standard output (from character `since` on) holds
        `text`; returns the whole output then."""
        return self._wait_output(self._stdout, "standard output", text, timeout, since)

    def wait_stderr(self, text, timeout=10, since=0):
        """The same for standard error: a line the host wrote before a reply
        may reach this side after the reply."""
        return self._wait_output(self._stderr, "standard error", text, timeout, since)

    def _wait_output(self, reader, name, text, timeout, since):
        deadline = time.monotonic() + timeout
        while True:
            ended = self.proc.poll() is not None and self._reader_done(reader)
            out = reader.text() if reader else ""
            if text in out[since:]:
                return out
            if ended or time.monotonic() > deadline:
                raise Timeout("no %r on %s within %ss; got:\n%s" % (text, name, timeout, out))
            time.sleep(0.02)

    @staticmethod
    def _reader_done(reader):
        if reader is None:
            return True
        reader.join(0)
        return not reader._thread.is_alive()

    def close(self, timeout=30):
        """Sends CLOSE and waits for the host to end: (status, stdout, stderr)."""
        if self._conn is not None and not self._eof:
            try:
                self._write(bridge.close_frame())
            except OSError:
                pass  # already gone: the status tells
        return self.wait(timeout)

    def disconnect(self, timeout=30):
        """Closes the bridge socket from this side and waits for the host to
        end: (status, stdout, stderr)."""
        with self._send_lock:
            if self._conn is not None:
                try:
                    self._conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        return self.wait(timeout)

    def wait(self, timeout=30):
        """Waits for the host to end: (status, stdout, stderr)."""
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("host still running %ss after being asked to end\n--- stdout\n%s--- stderr\n%s"
                          % (timeout, self.stdout(), _tail(self.stderr()))) from None
        return self._finish(10)

    def kill(self):
        """Kills the host (and whatever it started in its session)."""
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def _finish(self, timeout):
        status = self.proc.wait(timeout)
        self._stdout.join(timeout)
        self._stderr.join(timeout)
        if self._reader is not None:
            self._reader.join(timeout)
        return status, self.stdout(), self.stderr()

    def _cleanup(self):
        for s in (self._conn, self._listener):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass
        if not os.environ.get("RUMO_KEEP_TMP"):
            shutil.rmtree(self.tmp, ignore_errors=True)


def run_host(timeout=60, **options):
    """Runs a host without the bridge until it ends (start-up failures);
    returns a Completed. Options as for Host."""
    host = Host(bridge=False, **options)
    try:
        return host.run_to_exit(timeout)
    finally:
        host._cleanup()
