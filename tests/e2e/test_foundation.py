"""The host end to end, through the stand-in engine's bridge: start-up and its
failures, the package-info and URL-launcher channels, the channel contract
(empty replies, wrong kinds), the system channels, locales and the ending."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from rumo_driver import (BigInt, Float32List, Float64List, Host, HostExited, Int32List, Int64, Int64List,
                         MapPairs, codec, copy_bundle, default_bundle, jsoncodec)
from rumo_driver.fake_tools import install_opener, install_url_handlers, opened, private_desktop_env, wait_opened

PACKAGE_INFO = "plugins.flutter.io/package_info"
PACKAGE_INFO_PLUS = "dev.fluttercommunity.plus/package_info"
URL_LAUNCHER = "plugins.flutter.io/url_launcher"
NOT_FOUND = 'exec: "xdg-open": executable file not found in $PATH'
# The shell's own closing line; the host itself adds none when the window closes.
SHELL_CLOSING_LINE = "rumo: the window was closed; shutting down\n"
# What the shell says at start in a test's environment, which has no session
# bus and so no accessibility bus.
ACCESSIBILITY_OFF_LINE = "rumo: accessibility off: no session bus; semantics stay off\n"


def scratch_dir(test):
    path = Path(tempfile.mkdtemp(prefix="rumo-e2e-"))
    test.addCleanup(shutil.rmtree, path, True)
    return path


def child_states(pid):
    """(child pid, state letter) for each child process of `pid`.

    A thread of `pid` or a child may end while it is read; it is skipped."""
    states = []
    for task in Path("/proc/%d/task" % pid).iterdir():
        try:
            children = (task / "children").read_text().split()
        except FileNotFoundError:
            continue
        for child in children:
            try:
                stat = Path("/proc/%s/stat" % child).read_text()
            except FileNotFoundError:
                continue
            states.append((int(child), stat.rsplit(")", 1)[1].split()[0]))
    return states


def zombie_children(pid):
    """Child processes of `pid` that have ended but were not reaped."""
    return [child for child, state in child_states(pid) if state == "Z"]


class PackageInfo(unittest.TestCase):
    def test_get_all_replies_the_four_entries(self):
        with Host() as host:
            for args in (None, {"ignored": True}, "anything"):
                with self.subTest(args=args):
                    reply = host.call(PACKAGE_INFO, "getAll", args)
                    self.assertEqual(reply.kind, "success", reply)
                    self.assertEqual(reply.value, {"appName": "rumo", "packageName": "com.rumo1.rumo",
                                                   "version": "0.9.2", "buildNumber": "0.9.2"})
                    self.assertTrue(all(type(v) is str for v in reply.value.values()))

    def test_todays_channel_replies_the_same_and_two_entries_more(self):
        with Host() as host:
            for args in (None, {"ignored": True}, Float32List([1.0])):
                with self.subTest(args=args):
                    reply = host.call(PACKAGE_INFO_PLUS, "getAll", args)
                    self.assertEqual(reply.kind, "success", reply)
                    self.assertEqual(list(reply.value.items()),
                                     [("appName", "rumo"), ("packageName", "com.rumo1.rumo"), ("version", "0.9.2"),
                                      ("buildNumber", "0.9.2"), ("buildSignature", ""), ("installerStore", None)])
            self.assertEqual(host.call(PACKAGE_INFO_PLUS, "getPlatformVersion").kind, "empty")
            # The old channel stays as it was.
            self.assertEqual(host.call(PACKAGE_INFO, "getAll").value,
                             {"appName": "rumo", "packageName": "com.rumo1.rumo", "version": "0.9.2",
                              "buildNumber": "0.9.2"})


class UrlLauncher(unittest.TestCase):
    """One host, with a fake xdg-open in front of PATH that records what it
    is given and succeeds, and a private desktop database with a handler
    for https (what a failing opener answers: test_launch_outcomes)."""

    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="rumo-e2e-url-"))
        cls.records = cls.dir / "records"
        install_opener(cls.dir / "bin", cls.records)
        env = private_desktop_env(cls.dir / "desktop")
        install_url_handlers(env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"], ["https"])
        cls.host = Host(path=[cls.dir / "bin"], env=env)
        cls.host.start()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.host.__exit__(None, None, None)
        finally:
            shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        for f in self.records.glob("open.*"):
            f.unlink()

    def test_can_launch_needs_a_scheme_with_a_handler(self):
        for url, expected in [("https://example.org/", True), ("HTTPS://example.org/", True),
                              ("gopher://example.org/", False), ("not a url at all", False), (" ", False),
                              ("-x", False), ("", False)]:
            with self.subTest(url=url):
                reply = self.host.call(URL_LAUNCHER, "canLaunch", {"url": url})
                self.assertEqual((reply.kind, reply.value), ("success", expected))
        time.sleep(0.3)
        self.assertEqual(opened(self.records), [], "canLaunch must open nothing")

    def test_launch_hands_the_url_as_the_one_argument(self):
        urls = ["https://example.org/a b?c=d&e=f#g", "not a url", "mailto:x@example.org", "file:///tmp/x y"]
        for url in urls:
            with self.subTest(url=url):
                reply = self.host.call(URL_LAUNCHER, "launch", {"url": url, "useWebView": False})
                # True: the opener took it.
                self.assertEqual((reply.kind, reply.value), ("success", True), reply)
        self.assertEqual(sorted(wait_opened(self.records, len(urls))), sorted([u] for u in urls))

    def test_launch_with_web_view_notes_it_and_still_opens(self):
        before = self.host.stdout()
        reply = self.host.call(URL_LAUNCHER, "launch", {"url": "https://example.org/w", "useWebView": True})
        self.assertEqual((reply.kind, reply.value), ("success", True), reply)
        out = self.host.wait_stdout("\n", since=len(before))
        new_lines = out[len(before):].splitlines()
        self.assertEqual(len(new_lines), 1, new_lines)
        self.assertRegex(new_lines[0], re.compile(r"web ?view", re.I))
        self.assertEqual(wait_opened(self.records, 1), [["https://example.org/w"]])

    def test_empty_url_is_refused_without_looking_at_use_web_view(self):
        for args in ({"url": "", "useWebView": False}, {"url": ""}, {"url": "", "useWebView": "not a bool"}):
            with self.subTest(args=args):
                reply = self.host.call(URL_LAUNCHER, "launch", args)
                self.assertEqual((reply.kind, reply.code, reply.message, reply.details),
                                 ("error", "error", "url is empty", None))
        time.sleep(0.3)
        self.assertEqual(opened(self.records), [])

    def test_url_that_reads_as_an_option_is_refused(self):
        for url in ["-", "--help", "-x https://example.org/"]:
            with self.subTest(url=url):
                reply = self.host.call(URL_LAUNCHER, "launch", {"url": url, "useWebView": False})
                self.assertEqual((reply.kind, reply.code), ("error", "error"), reply)
                self.assertTrue(reply.message, reply)
        time.sleep(0.3)
        self.assertEqual(opened(self.records), [], "xdg-open must not run")

    def test_close_web_view_replies_null(self):
        for args in (None, {}, {"url": 1}):
            with self.subTest(args=args):
                reply = self.host.call(URL_LAUNCHER, "closeWebView", args)
                self.assertEqual((reply.kind, reply.value), ("success", None))

    def test_finished_openers_are_reaped(self):
        for i in range(3):
            self.host.call(URL_LAUNCHER, "launch", {"url": "https://example.org/%d" % i, "useWebView": False})
        wait_opened(self.records, 3)
        deadline = time.monotonic() + 10
        while zombie_children(self.host.proc.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(zombie_children(self.host.proc.pid), [])

    def test_wrong_kinds_fail_the_call_and_the_host_goes_on(self):
        cases = [
            ("canLaunch", {"url": 5}),
            ("canLaunch", {"url": None}),
            ("canLaunch", {}),
            ("canLaunch", "https://example.org/"),
            ("canLaunch", None),
            ("launch", {"url": 5, "useWebView": False}),
            ("launch", {"url": "https://example.org/"}),
            ("launch", {"url": "https://example.org/", "useWebView": "yes"}),
            ("launch", {"url": "https://example.org/", "useWebView": None}),
            ("launch", ["https://example.org/", False]),
        ]
        for method, args in cases:
            with self.subTest(method=method, args=args):
                reply = self.host.call(URL_LAUNCHER, method, args)
                self.assertEqual((reply.kind, reply.code), ("error", "error"), reply)
                self.assertIsInstance(reply.message, str)
                self.assertEqual(self.host.call(PACKAGE_INFO, "getAll").kind, "success")
        time.sleep(0.3)
        self.assertEqual(opened(self.records), [])
        self.assertIsNone(self.host.proc.poll())
        # Each fault is logged with the method and channel, then a stack trace.
        log_line = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [\w.-]+:\d+: .*'launch'.*"
                              + re.escape(URL_LAUNCHER), re.M)
        self.assertRegex(self.host.stderr(), log_line)
        self.assertIn("stack trace", self.host.stderr())


class UrlLauncherWithoutOpener(unittest.TestCase):
    def test_missing_xdg_open_is_reported(self):
        empty = scratch_dir(self)
        with Host(env={"PATH": str(empty)}) as host:
            reply = host.call(URL_LAUNCHER, "launch", {"url": "https://example.org/", "useWebView": False})
            self.assertEqual((reply.kind, reply.code, reply.message, reply.details),
                             ("error", "error", NOT_FOUND, None))
            # canLaunch needs no opener: it asks the desktop database.
            self.assertEqual(host.call(URL_LAUNCHER, "canLaunch", {"url": "x"}).value, False)

    def test_empty_path_entries_are_not_the_working_directory(self):
        # An xdg-open in the working directory, and a PATH whose only entries
        # are empty, relative or missing: none of them names that directory.
        cwd = scratch_dir(self)
        records = cwd / "records"
        install_opener(cwd, records)
        for path in (":", "::", ":/nonexistent", "/nonexistent:", "/nonexistent::/also-not", ".", "./"):
            with self.subTest(path=path):
                with Host(env={"PATH": path}, cwd=cwd) as host:
                    reply = host.call(URL_LAUNCHER, "launch", {"url": "https://example.org/", "useWebView": False})
                    self.assertEqual((reply.kind, reply.code, reply.message), ("error", "error", NOT_FOUND))
        self.assertEqual(opened(records), [])
        # The same directory named absolutely is searched (the system
        # directories after it serve the fake opener's own commands).
        with Host(env={"PATH": "::%s::/usr/bin:/bin:" % cwd}, cwd=cwd) as host:
            reply = host.call(URL_LAUNCHER, "launch", {"url": "https://example.org/", "useWebView": False})
            self.assertEqual((reply.kind, reply.value), ("success", True), reply)
        self.assertEqual(wait_opened(records, 1), [["https://example.org/"]])


class ChannelContract(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = Host()
        # canLaunch, the probe of these tests, answers true for https.
        env = private_desktop_env(cls.host.file("desktop"))
        install_url_handlers(env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"], ["https"])
        cls.host.env.update(env)
        cls.host.start()

    @classmethod
    def tearDownClass(cls):
        cls.host.__exit__(None, None, None)

    def test_unknown_method_gets_the_empty_reply(self):
        for channel in (PACKAGE_INFO, URL_LAUNCHER):
            with self.subTest(channel=channel):
                self.assertEqual(self.host.call(channel, "noSuchMethod", {"a": 1}).kind, "empty")

    def test_unknown_channel_gets_the_empty_reply(self):
        for channel in ("no.such/channel", "", "plugins.flutter.io/package_info2"):
            with self.subTest(channel=channel):
                self.assertEqual(self.host.call(channel, "getAll").kind, "empty")
        # With a diagnostic line naming the channel.
        self.host.wait_stdout("plugins.flutter.io/package_info2")

    def test_undecodable_bytes_get_the_empty_reply(self):
        garbage = [b"", b"\xff", b"\x07\x05ab", codec.encode_method_call("getAll") + b"\x00",
                   b"\x03\x01\x00\x00\x00\x00", b"\x07\x06getAll\x0e"]
        for channel in (PACKAGE_INFO, URL_LAUNCHER, "no.such/channel"):
            for payload in garbage:
                with self.subTest(channel=channel, payload=payload):
                    self.assertEqual(self.host.send_raw(channel, payload).kind, "empty")
        self.assertEqual(self.host.call(PACKAGE_INFO, "getAll").kind, "success")

    def test_message_without_reply_id_gets_no_reply(self):
        self.host.notify(PACKAGE_INFO, "getAll")
        self.host.notify("no.such/channel", "x")
        self.host.send_message(PACKAGE_INFO, b"\xff", reply=False)
        self.assertEqual(self.host.call(PACKAGE_INFO, "getAll").kind, "success")
        time.sleep(0.3)
        self.assertEqual(self.host.protocol_errors, [])

    def test_host_decodes_every_kind(self):
        # "canLaunch" only reads "url", but the host must decode the whole
        # argument first: every kind, sizes past 65535, aligned doubles and
        # typed lists at every offset.
        for pad in range(8):
            args = {"p" * (pad + 1): None, "d": 1.5, "f": Float64List([1.0, -2.0]), "e32": Int32List([]),
                    "f32": Float32List([0.5, -2.0]), "ef32": Float32List([]),
                    "e64": Int64List([]), "i32": Int32List([1, 2, 3]), "i64": Int64List([1 << 40]),
                    "big": BigInt("123456789012345678901234567890"), "b": b"\x00" * 70000, "s": "é" * 40000,
                    "l": [None, True, False, Int64(5), -1, 2.5, {1: [2.5]}], "k": MapPairs([([1], {2: 3})]),
                    "url": "https://example.org/"}
            with self.subTest(pad=pad):
                reply = self.host.call(URL_LAUNCHER, "canLaunch", args)
                self.assertEqual((reply.kind, reply.value), ("success", True), reply)

    def test_empty_typed_list_without_padding_at_the_end_is_accepted(self):
        padded = codec.encode_method_call("canLaunch", {"url": "x", "e": Int32List([])})
        self.assertEqual(padded[-4:], bytes.fromhex("09 00 0000"))
        reply = self.host.send_raw(URL_LAUNCHER, padded[:-2])
        # Decoded: "x" has no scheme, so it cannot be launched.
        self.assertEqual((reply.kind, reply.value), ("success", False), reply)

    def test_unaligned_double_is_undecodable(self):
        # A double right after its type byte, without the padding.
        head = codec.encode_method_call("canLaunch", {"url": "x", "d": None})[:-1]
        self.assertNotEqual((len(head) + 1) % 8, 0, "the double would need padding here")
        payload = head + b"\x06" + bytes(8)
        self.assertEqual(self.host.send_raw(URL_LAUNCHER, payload).kind, "empty")

    def test_many_calls_in_flight_each_get_their_own_reply(self):
        futures = []
        for i in range(40):
            if i % 2:
                futures.append((True, self.host.call_async(URL_LAUNCHER, "canLaunch",
                                                            {"url": "https://example.org/%d" % i if i % 3 else ""})))
            else:
                futures.append((None, self.host.call_async(PACKAGE_INFO, "getAll")))
        for i, (kind, fut) in enumerate(futures):
            reply = fut.result(60)
            if kind is None:
                self.assertEqual(reply.value["appName"], "rumo")
            else:
                self.assertEqual(reply.value, i % 3 != 0)
        self.assertEqual(self.host.protocol_errors, [])


class BrokenFrames(unittest.TestCase):
    """Frames that break the bridge protocol never crash the host: it either
    keeps serving or ends as when the driver goes away."""

    FRAMES = [
        ("unknown type", b"\x09"),
        ("MESSAGE too short", b"\x01\x01\x00"),
        ("channel past the frame", b"\x01\x01\x00\x00\x00\xff\x00a"),
        ("REPLY for nothing", b"\x02\x09\x00\x00\x00"),
        ("EVENT from the driver", b"\x04{}"),
        ("CLOSE with fields", b"\x03\x00"),
        ("empty frame", b""),
    ]

    def test_broken_frames(self):
        for name, body in self.FRAMES + [("length past any frame", None)]:
            with self.subTest(frame=name):
                with Host() as host:
                    frame = struct.pack("<I", 0xFFFFFFF0) + b"\x01" if body is None else \
                        struct.pack("<I", len(body)) + body
                    host.send_message("unused", b"", reply=False)  # a well-formed frame first
                    host._write(frame)
                    time.sleep(0.3)
                    if host.proc.poll() is None and name != "length past any frame":
                        self.assertEqual(host.call(PACKAGE_INFO, "getAll", timeout=10).kind, "success")
                        status = host.close()[0]
                    else:
                        status = host.disconnect()[0]
                    self.assertEqual(status, 0)


class SystemChannels(unittest.TestCase):
    """Every channel answers: the nine of the host and the shell's six."""

    NINE = [
        ("miguelruivo.flutter.plugins.filepicker", "rumo.e2e.probe", None),  # any real method opens a dialog
        (URL_LAUNCHER, "canLaunch", {"url": "x"}),
        ("aliossflutter", "init", "not a map"),
        (PACKAGE_INFO, "getAll", None),
        ("com.tekartik.sqflite", "getPlatformVersion", None),
        ("plugins.flutter.io/path_provider", "getTemporaryDirectory", None),
        ("plugins.flutter.io/shared_preferences", "getAll", None),
        ("flutter_zip_archive", "zip", "not a map"),
        ("plugins.flutter.io/image_picker", "retrieve", None),
    ]

    def test_each_of_the_nine_channels_answers(self):
        with Host() as host:
            for channel, method, args in self.NINE:
                with self.subTest(channel=channel):
                    reply = host.call(channel, method, args, timeout=30)
                    self.assertIn(reply.kind, ("success", "error", "empty"))
            self.assertIsNone(host.proc.poll())

    def test_each_system_channel_answers(self):
        probes = [
            ("flutter/navigation", jsoncodec.encode_method_call("popRoute")),
            ("flutter/platform", jsoncodec.encode_method_call("SystemSound.play", "SystemSoundType.click")),
            ("flutter/textinput", jsoncodec.encode_method_call("TextInput.hide")),
            ("flutter/lifecycle", b"AppLifecycleState.resumed"),
            ("flutter/keyevent", b'{"type":"keydown","keymap":"linux","keyCode":65}'),
        ]
        with Host() as host:
            for channel, payload in probes:
                with self.subTest(channel=channel):
                    host.send_raw(channel, payload, timeout=30)  # any REPLY: answered, not silent
            reply = host.send_raw("flutter/accessibility",
                                  codec.encode({"type": "announce", "data": {"message": "hi"}}))
            self.assertEqual(reply.payload, b"\x00", "flutter/accessibility answers null")
            self.assertIsNone(host.proc.poll())


class StartEvents(unittest.TestCase):
    def test_run_event_carries_the_vm_arguments_and_the_bundle_paths(self):
        with Host() as host:
            run = host.wait_event("run")
            args = run["args"]
            # The VM service by today's name and by the older engines' name.
            switches = ["--disable-dart-asserts", "--disable-observatory", "--disable-vm-service"]
            for switch in switches:
                self.assertEqual(args.count(switch), 1, args)
            i = args.index("--disable-dart-asserts")
            self.assertEqual(args[i:i + 3], switches, args)
            bundle = os.path.realpath(host.bundle)
            self.assertEqual(os.path.realpath(run["assets_path"]), os.path.join(bundle, "flutter_assets"))
            self.assertEqual(os.path.realpath(run["icu_data_path"]), os.path.join(bundle, "icudtl.dat"))

    def test_run_event_shows_the_structs_whole_at_todays_sizes(self):
        # Today's engine reads some members whatever struct_size says: each
        # struct handed to it reaches its end.
        with Host() as host:
            run = host.wait_event("run")
            self.assertEqual(run["struct_sizes"], {"FlutterProjectArgs": 312, "FlutterOpenGLRendererConfig": 104,
                                                   "FlutterCustomTaskRunners": 40,
                                                   "FlutterTaskRunnerDescription": 48}, run)

    def test_window_metrics_and_frames(self):
        with Host() as host:
            metrics = host.wait_event("window_metrics")
            self.assertEqual((metrics["width"], metrics["height"]), (1280, 800), metrics)
            self.assertGreaterEqual(metrics["pixel_ratio"], 1.0)
            host.wait_event("frame")

    def test_first_preferred_locale_is_sent(self):
        cases = [
            ({"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}, ("de", "DE")),
            ({"LANG": "fr_CA.UTF-8"}, ("fr", "CA")),
            ({"LC_ALL": "pt_BR.UTF-8", "LANG": "en_US.UTF-8"}, ("pt", "BR")),
            ({}, ("en", None)),
            ({"LANG": "C"}, ("en", None)),
            ({"LANG": "C.UTF-8", "LC_ALL": "POSIX"}, ("en", None)),
        ]
        for env, (language, country) in cases:
            with self.subTest(env=env):
                with Host(env=env) as host:
                    locales = host.wait_event("locales")["locales"]
                    self.assertGreaterEqual(len(locales), 1)
                    self.assertEqual(locales[0]["language"], language, locales)
                    if country is not None:
                        self.assertEqual(locales[0]["country"], country, locales)


class Ending(unittest.TestCase):
    """Closing the window: status 0, and on standard output nothing but the
    shell's own lines, the accessibility line of the start and the closing
    line (no error line from the host)."""

    def test_close_ends_with_status_zero_and_no_line(self):
        with Host() as host:
            self.assertEqual(host.call(PACKAGE_INFO, "getAll").kind, "success")
            host.wait_event("frame")
            status, stdout, _ = host.close()
            self.assertEqual(status, 0)
            self.assertEqual(stdout, ACCESSIBILITY_OFF_LINE + SHELL_CLOSING_LINE)
            self.assertEqual(len(host.events("shutdown")), 1)

    def test_driver_going_away_ends_with_status_zero(self):
        with Host() as host:
            host.wait_event("frame")
            status, stdout, _ = host.disconnect()
            self.assertEqual((status, stdout), (0, ACCESSIBILITY_OFF_LINE + SHELL_CLOSING_LINE))

    def test_system_navigator_pop_closes_the_window(self):
        # What the framework sends when the application asks to end; the
        # driver's CLOSE reaches the host the same way.
        with Host() as host:
            host.wait_event("frame")
            reply = host.send_raw("flutter/platform", jsoncodec.encode_method_call("SystemNavigator.pop"))
            self.assertEqual(jsoncodec.decode_envelope(reply.payload), ("success", None))
            status, stdout, _ = host.wait()
            self.assertEqual((status, stdout), (0, ACCESSIBILITY_OFF_LINE + SHELL_CLOSING_LINE))
            self.assertEqual(len(host.events("shutdown")), 1)


class StartUpFailures(unittest.TestCase):
    """Each failure: one line on standard output, status 1, and the engine
    never connects to the bridge."""

    def bundle_copy(self):
        return copy_bundle(scratch_dir(self) / "bundle")

    def expect_exit(self, **options):
        with self.assertRaises(HostExited) as caught:
            with Host(connect_timeout=60, **options):
                pass
        e = caught.exception
        self.assertEqual(e.status, 1, e)
        self.assertTrue(e.stdout.endswith("\n"), e)
        self.assertEqual(len(e.stdout.splitlines()), 1, e)
        return e.stdout.rstrip("\n")

    def test_missing_icon(self):
        bundle = self.bundle_copy()
        (bundle / "assets" / "icon.png").unlink()
        line = self.expect_exit(bundle=bundle)
        prefix = "getting images from icon provider: failed to open assets/icon.png: "
        self.assertTrue(line.startswith(prefix), line)
        self.assertIn("no such file or directory", line[len(prefix):].lower())

    def test_icon_that_is_not_a_png(self):
        jpeg = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb004300") + bytes(64) + b"\xff\xd9"
        png = (default_bundle() / "assets" / "icon.png").read_bytes()
        for name, data in [("jpeg", jpeg), ("text", b"not an image at all\n"), ("empty", b""),
                           ("truncated png", png[:40]), ("png signature only", png[:8])]:
            with self.subTest(kind=name):
                bundle = self.bundle_copy()
                (bundle / "assets" / "icon.png").write_bytes(data)
                line = self.expect_exit(bundle=bundle)
                self.assertTrue(line.startswith("getting images from icon provider: failed to decode image: "), line)
                self.assertGreater(len(line), len("getting images from icon provider: failed to decode image: "))

    def test_no_display(self):
        line = self.expect_exit(display=None)
        self.assertTrue(line.startswith("glfw init: "), line)

    def test_icon_is_found_beside_the_target_of_a_symlink(self):
        bundle = self.bundle_copy()
        elsewhere = scratch_dir(self)
        (elsewhere / "assets").mkdir()
        (elsewhere / "assets" / "icon.png").write_bytes(b"a broken icon beside the link")
        link = elsewhere / "rumo"
        link.symlink_to(bundle / "rumo")
        with Host(bundle=bundle, executable=link, cwd=elsewhere) as host:
            run = host.wait_event("run")
            self.assertEqual(os.path.realpath(run["assets_path"]), str(bundle.resolve() / "flutter_assets"))
            self.assertEqual(host.call(PACKAGE_INFO, "getAll").kind, "success")
            self.assertEqual(host.close()[0], 0)

    def test_started_by_a_relative_path(self):
        bundle = self.bundle_copy()
        for argv0 in ("./rumo", "rumo"):
            with self.subTest(argv0=argv0):
                with Host(bundle=bundle, argv0=argv0, cwd=bundle) as host:
                    self.assertEqual(host.call(PACKAGE_INFO, "getAll").kind, "success")
                    self.assertEqual(host.close()[0], 0)

    def test_engine_that_refuses_to_start(self):
        # The stand-in refuses when it cannot reach its Flutter side.
        run = Host(env={"RUMO_ENGINE_SOCKET": str(scratch_dir(self) / "nobody-listens")}).run_to_exit()
        self.assertEqual(run.status, 1, run)
        self.assertEqual(run.stdout, "error: the engine could not be started: engine run returned: "
                                     "internal inconsistency\n", run)


class EngineLibrary(unittest.TestCase):
    def test_engine_library_is_the_one_beside_the_executable(self):
        # Found through the run path $ORIGIN: a copied bundle uses its own copy.
        bundle = copy_bundle(scratch_dir(self) / "bundle")
        out = subprocess.run(["ldd", str(bundle / "rumo")], capture_output=True, text=True, check=True).stdout
        line = [l for l in out.splitlines() if "libflutter_engine.so" in l]
        self.assertEqual(len(line), 1, out)
        self.assertIn("=> %s " % (bundle.resolve() / "libflutter_engine.so"), line[0] + " ")


class AheadOfTimeCode(unittest.TestCase):
    """An engine that runs compiled Dart code gets the path of libapp.so that
    lies beside the path the host was started by, made absolute against the
    working directory at start."""

    AOT = {"RUMO_ENGINE_AOT": "1"}
    SWITCH = "--aot-shared-library-name="

    def test_compiled_code_beside_the_start_path(self):
        root = scratch_dir(self)
        bundle = copy_bundle(root / "bundle")
        (bundle / "libapp.so").write_bytes(b"compiled application code")
        for cwd, argv0 in ((bundle, "./rumo"), (root, "bundle/rumo"), (bundle, "rumo"), (root, None)):
            with self.subTest(argv0=argv0):
                with Host(bundle=bundle, argv0=argv0, cwd=cwd, env=self.AOT) as host:
                    run = host.wait_event("run")
                    self.assertTrue(run["aot"], run)
                    switches = [a for a in run["args"] if a.startswith(self.SWITCH)]
                    self.assertEqual(switches, [self.SWITCH + str(bundle.resolve() / "libapp.so")], run["args"])
                    self.assertEqual(run["args"][0], "rumo", "the program name comes first")
                    self.assertEqual(host.close()[0], 0)

    def test_missing_compiled_code_ends_with_status_one(self):
        root = scratch_dir(self)
        bundle = copy_bundle(root / "bundle")
        run = Host(bundle=bundle, argv0="./rumo", cwd=bundle, env=self.AOT).run_to_exit()
        self.assertEqual(run.status, 1, run)
        self.assertEqual(run.stdout, "error: the Flutter application's compiled code is missing: %s\n"
                         % (bundle.resolve() / "libapp.so"), run)

    def test_a_jit_bundle_without_its_kernel_snapshot_ends_with_status_one(self):
        bundle = copy_bundle(scratch_dir(self) / "bundle")
        kernel = bundle / "flutter_assets" / "kernel_blob.bin"
        kernel.unlink()
        run = Host(bundle=bundle).run_to_exit()
        self.assertEqual(run.status, 1, run)
        self.assertEqual(run.stdout, "error: the Flutter application's kernel snapshot is missing: %s "
                         "(`flutter build bundle` makes it)\n" % kernel.resolve(), run)

    def test_an_aot_engine_needs_no_kernel_snapshot(self):
        bundle = copy_bundle(scratch_dir(self) / "bundle")
        (bundle / "flutter_assets" / "kernel_blob.bin").unlink()
        (bundle / "libapp.so").write_bytes(b"compiled application code")
        with Host(bundle=bundle, argv0="./rumo", cwd=bundle, env=self.AOT) as host:
            self.assertTrue(host.wait_event("run")["aot"])
            self.assertEqual(host.close()[0], 0)

    def test_a_jit_engine_gets_no_switch(self):
        with Host() as host:
            run = host.wait_event("run")
            self.assertFalse(run["aot"], run)
            self.assertFalse([a for a in run["args"] if a.startswith(self.SWITCH)], run["args"])


if __name__ == "__main__":
    unittest.main()
