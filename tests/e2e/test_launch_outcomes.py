"""What a launch comes to, and whether a URL can be launched, on the three
URL channels at once: the legacy "plugins.flutter.io/url_launcher" and the
Pigeon APIs of url_launcher_linux and url_launcher_macos, each message
written as the package's generated code writes it.

A launch waits for the opener (a fake xdg-open whose exit status each test
sets) and answers as each package's native side does; canLaunch asks a
private desktop database for the scheme's handler."""

import shutil
import tempfile
import time
import unittest
from pathlib import Path

from rumo_driver import Host, PigeonClass, PigeonEnum, codec
from rumo_driver.fake_tools import (install_mime_globs, install_opener, install_url_handlers, private_desktop_env,
                                    wait_opened)
from test_foundation import child_states, zombie_children

LEGACY = "plugins.flutter.io/url_launcher"
PACKAGE_INFO = "plugins.flutter.io/package_info"
URL_MACOS = "dev.flutter.pigeon.url_launcher_macos.UrlLauncherApi."
URL_LINUX = "dev.flutter.pigeon.url_launcher_linux.UrlLauncherApi."
URL_MACOS_TYPES = {129: PigeonEnum, 130: PigeonClass}  # UrlLauncherError, UrlLauncherBoolResult
INVALID_URL = PigeonEnum(129, 0)
TIMEOUT_TEXT = "xdg-open did not end within 10 s"


def mac_result(value, error=None):
    return [PigeonClass(130, [value, error])]


class LaunchOutcomes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="rumo-e2e-launch-"))
        cls.records = cls.dir / "records"
        cls.status = cls.dir / "control" / "status"
        cls.status.parent.mkdir()
        install_opener(cls.dir / "bin", cls.records, status=cls.status)
        root = cls.dir / "desktop"
        env = private_desktop_env(root)
        install_url_handlers(env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"], ["https", "mailto", "rumo-notes"])
        # A file: URL opens with the handler of the file's type: text files
        # (by the MIME database's globs) have one, nothing else has.
        install_mime_globs(env["XDG_DATA_HOME"], ["50:text/plain:*.txt", "50:application/x-rumo:*.rumo"])
        (Path(env["XDG_DATA_HOME"]) / "applications" / "rumo-test-text.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Rumo test text handler\nExec=/bin/true %f\n"
            "NoDisplay=true\nMimeType=text/plain;\n")
        with open(Path(env["XDG_CONFIG_HOME"]) / "mimeapps.list", "a") as defaults:
            defaults.write("text/plain=rumo-test-text.desktop\n")
        cls.files = cls.dir / "files"
        cls.files.mkdir()
        for name in ("notes.txt", "data.rumo"):
            (cls.files / name).write_text("some text\n")
        cls.host = Host(path=[cls.dir / "bin"], env=env)
        cls.host.start()

    @classmethod
    def tearDownClass(cls):
        try:
            (cls.status.parent / "release").write_text("")
            cls.host.__exit__(None, None, None)
        finally:
            shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        for f in self.records.glob("open.*"):
            f.unlink()

    def launch_all(self, url):
        """The three launches of `url`, sent together: legacy reply, Linux
        reply list, macOS reply list."""
        legacy = self.host.call_async(LEGACY, "launch", {"url": url, "useWebView": False})
        linux = self.host.send_message(URL_LINUX + "launchUrl", _pigeon([url]), what="linux launchUrl")
        macos = self.host.send_message(URL_MACOS + "launchUrl", _pigeon([url]), what="macos launchUrl")
        return legacy, linux, macos

    def replies(self, pending, timeout=30):
        legacy, linux, macos = pending
        reply = legacy.result(timeout)
        return ((reply.kind, reply.value if reply.kind == "success" else reply.message),
                _decode(linux.result(timeout)), _decode(macos.result(timeout), URL_MACOS_TYPES))

    def test_the_opener_exit_status_is_the_answer(self):
        # exit status: (legacy, Linux, macOS)
        table = {
            0: (("success", True), [None], mac_result(True)),
            1: (("success", False), ["xdg-open exited with status 1 (error in command line syntax)"],
                mac_result(False)),
            3: (("success", False), ["xdg-open exited with status 3 (a required tool could not be found)"],
                mac_result(False)),
            4: (("success", False), ["xdg-open exited with status 4 (the action failed)"], mac_result(False)),
        }
        for status, expected in table.items():
            with self.subTest(status=status):
                self.status.write_text(str(status))
                url = "https://example.org/status/%d" % status
                self.assertEqual(self.replies(self.launch_all(url)), expected)
                self.assertEqual(wait_opened(self.records, 3), [[url]] * 3)
                for f in self.records.glob("open.*"):
                    f.unlink()

    def test_a_hanging_opener_is_given_up_on_and_reaped(self):
        self.status.write_text("hang")
        release = self.status.parent / "release"
        release.unlink(missing_ok=True)
        pending = self.launch_all("https://example.org/hang")
        self.assertEqual(len(wait_opened(self.records, 3)), 3, "the openers did not start")
        # Waiting for the openers holds back nothing else.
        reply = self.host.call(PACKAGE_INFO, "getAll", timeout=5)
        self.assertEqual(reply.kind, "success")
        self.assertFalse(pending[0].done())
        self.assertEqual(self.replies(pending, timeout=60),
                         (("error", TIMEOUT_TEXT), [TIMEOUT_TEXT], ["error", TIMEOUT_TEXT, None]))
        # Released, the openers end and are reaped.
        release.write_text("")
        deadline = time.monotonic() + 20
        while _running_children(self.host.proc.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(_running_children(self.host.proc.pid), [])
        deadline = time.monotonic() + 10
        while zombie_children(self.host.proc.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(zombie_children(self.host.proc.pid), [])

    def test_can_launch_asks_for_a_handler_of_the_scheme_or_file_type(self):
        # url: (legacy, Linux, macOS)
        table = {
            "https://example.org/": (True, [True], mac_result(True)),
            "mailto:someone@example.org": (True, [True], mac_result(True)),
            "rumo-notes:today": (True, [True], mac_result(True)),
            "gopher://example.org/": (False, [False], mac_result(False)),
            "file://%s/notes.txt" % self.files: (True, [True], mac_result(True)),
            "file://%s/data.rumo" % self.files: (False, [False], mac_result(False)),
            "file://%s/missing.txt" % self.files: (False, [False], mac_result(False)),
            "not a url": (False, [False], mac_result(False)),
            "example.org/no/scheme": (False, [False], mac_result(False)),
            "": (False, [False], mac_result(False, INVALID_URL)),
        }
        for url, (legacy, linux, macos) in table.items():
            with self.subTest(url=url):
                reply = self.host.call(LEGACY, "canLaunch", {"url": url})
                self.assertEqual((reply.kind, reply.value), ("success", legacy))
                self.assertEqual(self.host.pigeon(URL_LINUX + "canLaunchUrl", [url]), linux)
                self.assertEqual(self.host.pigeon(URL_MACOS + "canLaunchUrl", [url], URL_MACOS_TYPES), macos)
        time.sleep(0.3)
        self.assertEqual(list(self.records.glob("open.*")), [], "canLaunch must open nothing")


def _pigeon(args):
    return codec.encode_pigeon(args)


def _decode(payload, types=None):
    return codec.decode(payload, types) if payload else None


def _running_children(pid):
    """Child processes of `pid` that have not ended."""
    return [child for child, state in child_states(pid) if state != "Z"]


if __name__ == "__main__":
    unittest.main()
