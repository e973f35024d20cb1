"""A small stand-in for the rumo host, so the driver can be tested on its own.

It behaves, on the bridge, like the real host does for what the driver's own
tests need: the start-up failures (no display, missing or non-PNG icon), the
start events, the package-info and URL-launcher channels, the empty reply for
anything else, and the ending on CLOSE or when the driver goes away. A test
channel, "rumo.fake/test", lets tests make it send MESSAGEs and events to the
driver.

make_fake_bundle(dir) lays out a bundle whose `rumo` runs this file.
"""

import os
import shutil
import socket
import struct
import subprocess
import sys
import threading
import zlib
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rumo_driver import bridge, codec  # noqa: E402

PACKAGE_INFO = {"appName": "rumo", "packageName": "com.rumo1.rumo", "version": "0.9.2", "buildNumber": "0.9.2"}


def make_fake_bundle(dest):
    """A bundle directory with a `rumo` that runs the fake host; returns it."""
    dest = Path(dest)
    (dest / "assets").mkdir(parents=True)
    (dest / "flutter_assets").mkdir()
    (dest / "flutter_assets" / "kernel_blob.bin").write_bytes(b"")
    (dest / "icudtl.dat").write_bytes(b"")
    launcher = dest / "rumo"
    launcher.write_text('#!/bin/sh\nexec /usr/bin/python3 %s "$0" "$@"\n' % os.path.abspath(__file__))
    launcher.chmod(0o755)
    raw = b"".join(b"\x00" + b"\x2a\x4d\x69\xff" * 4 for _ in range(4))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    (dest / "assets" / "icon.png").write_bytes(
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    return dest


class FakeHost:
    def __init__(self, conn):
        self.conn = conn
        self.lock = threading.Lock()
        self.next_id = 1000
        self.waiting = {}  # id of a MESSAGE we sent -> (event, [payload])

    def send(self, *parts):
        with self.lock:
            bridge.write_frame(self.conn, *parts)

    def event(self, **obj):
        self.send(bridge.event_frame(obj))

    def reply(self, id, payload):
        if id:
            self.send(*bridge.reply_parts(id, payload))

    def serve(self):
        while True:
            try:
                frame = bridge.read_frame(self.conn)
            except (OSError, bridge.BridgeError):
                frame = None
            if frame is None or frame.type == bridge.CLOSE:
                self.event(event="shutdown") if frame is not None else None
                return 0
            if frame.type == bridge.REPLY:
                entry = self.waiting.pop(frame.id, None)
                if entry:
                    entry[1].append(frame.payload)
                    entry[0].set()
            elif frame.type == bridge.MESSAGE:
                # Each call on a task of its own, as the host does.
                threading.Thread(target=self.answer, args=(frame,), daemon=True).start()

    def answer(self, frame):
        try:
            method, args = codec.decode_method_call(frame.payload)
        except codec.CodecError:
            self.reply(frame.id, b"")
            return
        handler = HANDLERS.get((frame.channel, method))
        if handler is None:
            self.reply(frame.id, b"")
            return
        try:
            result = handler(self, args)
        except (KeyError, TypeError, AttributeError) as e:
            self.reply(frame.id, codec.encode_error("error", "wrong argument: %r" % (e,)))
            return
        if isinstance(result, Exception):
            self.reply(frame.id, codec.encode_error("error", str(result)))
        else:
            self.reply(frame.id, codec.encode_success(result))

    def invoke(self, channel, method, args, want_reply):
        """Sends a method call to the driver; returns the reply's payload."""
        if not want_reply:
            self.send(*bridge.message_parts(0, channel, codec.encode_method_call(method, args)))
            return None
        done, box = threading.Event(), []
        with self.lock:
            id = self.next_id
            self.next_id += 1
            self.waiting[id] = (done, box)
        self.send(*bridge.message_parts(id, channel, codec.encode_method_call(method, args)))
        done.wait(10)
        return box[0] if box else None


def _string(args, key):
    value = args[key]
    if not isinstance(value, str):
        raise TypeError("%s is not a string" % key)
    return value


def launch(host, args):
    url = _string(args, "url")
    if url == "":
        return Exception("url is empty")
    if not isinstance(args["useWebView"], bool):
        raise TypeError("useWebView is not a boolean")
    if url.startswith("-"):
        return Exception("refusing to open a url that begins with '-': %s" % url)
    if args["useWebView"]:
        print("url_launcher: web views are not supported on the desktop", flush=True)
    opener = shutil.which("xdg-open")
    if opener is None:
        return Exception('exec: "xdg-open": executable file not found in $PATH')
    subprocess.Popen([opener, url], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
    return True


def invoke_back(host, args):
    payload = host.invoke(args["channel"], args["method"], args["args"], args.get("reply", True))
    return payload


HANDLERS = {
    ("plugins.flutter.io/package_info", "getAll"): lambda host, args: dict(PACKAGE_INFO),
    ("plugins.flutter.io/url_launcher", "canLaunch"): lambda host, args: _string(args, "url") != "",
    ("plugins.flutter.io/url_launcher", "launch"): launch,
    ("plugins.flutter.io/url_launcher", "closeWebView"): lambda host, args: None,
    ("rumo.fake/test", "invokeBack"): invoke_back,
    ("rumo.fake/test", "frame"): lambda host, args: host.event(event="frame"),
    ("rumo.fake/test", "echo"): lambda host, args: args,
}


def locale_from_env():
    for name in ("LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(name)
        if value:
            break
    else:
        value = ""
    tag = value.split(".")[0].split("@")[0]
    if not tag or tag in ("C", "POSIX"):
        return {"language": "en", "country": "", "script": "", "variant": ""}
    language, _, country = tag.partition("_")
    return {"language": language, "country": country, "script": "", "variant": ""}


def main(argv):
    exe = os.path.realpath(argv[1])
    if not os.environ.get("DISPLAY"):
        print("glfw init: X11: The DISPLAY environment variable is missing", flush=True)
        return 1
    icon = os.path.join(os.path.dirname(exe), "assets", "icon.png")
    try:
        with open(icon, "rb") as f:
            head = f.read(8)
    except OSError as e:
        print("getting images from icon provider: failed to open assets/icon.png: %s" % e.strerror.lower(),
              flush=True)
        return 1
    if head != b"\x89PNG\r\n\x1a\n":
        print("getting images from icon provider: failed to decode image: not a PNG file", flush=True)
        return 1
    path = os.environ.get("RUMO_ENGINE_SOCKET")
    if not path:
        threading.Event().wait()  # a window with no Flutter side: runs until killed
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.connect(path)
    host = FakeHost(conn)
    bundle = os.path.dirname(exe)
    try:
        host.event(event="run", assets_path=os.path.join(bundle, "flutter_assets"),
                   icu_data_path=os.path.join(bundle, "icudtl.dat"),
                   args=["rumo", "--disable-dart-asserts", "--disable-observatory", "--disable-vm-service"])
        host.event(event="locales", locales=[locale_from_env()])
        host.event(event="window_metrics", width=1280, height=800, pixel_ratio=1.0)
        host.event(event="frame")
        return host.serve()
    except OSError:
        return 0  # the driver went away: as if the window was closed


if __name__ == "__main__":
    sys.exit(main(sys.argv))
