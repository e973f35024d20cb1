"""The chooser channels end to end, with a fake osascript (or none) on the
host's search path: the replies, the cancel line on standard output, and a
chooser left open holding back no other call."""

import shutil
import tempfile
import time
import unittest
from pathlib import Path

from rumo_driver import Host, fake_tools

IMAGE = "plugins.flutter.io/image_picker"
FILES = "miguelruivo.flutter.plugins.filepicker"
PATHS = "plugins.flutter.io/path_provider"


def fake_osascript(host, output, status=0, hold=False):
    """An osascript that records its arguments, optionally waits for the
    file "release", prints `output` and exits with `status`."""
    tools = host.file("bin")
    tools.mkdir(exist_ok=True)
    (tools / "output").write_text(output)
    script = tools / "osascript"
    script.write_text(
        "#!/bin/sh\n"
        "d='%s'\n"
        "printf '%%s\\n' \"$@\" > \"$d/args.tmp\"; mv \"$d/args.tmp\" \"$d/args\"\n"
        "%s"
        "cat \"$d/output\"\n"
        "exit %d\n" % (tools, "while [ ! -f \"$d/release\" ]; do sleep 0.02; done\n" if hold else "", status))
    script.chmod(0o755)
    host.env["PATH"] = "%s:/usr/bin:/bin" % tools
    return tools


class Choosers(unittest.TestCase):
    def test_chosen_image_and_files(self):
        host = Host()
        tools = fake_osascript(host, "alias Macintosh HD:Users:me:a.png, alias Macintosh HD:Users:me:b.png\n")
        with host:
            reply = host.call(FILES, "image", {"allowMultipleSelection": True})
            self.assertEqual((reply.kind, reply.value), ("success", ["/Users/me/a.png", "/Users/me/b.png"]))
            self.assertEqual((tools / "args").read_text(),
                             '-e\nchoose file  of type {"jpg, jpeg, bmp, gif, png"} with multiple selections '
                             'allowed with prompt "Select one or more files"\n')
            (tools / "output").write_text("alias Macintosh HD:Users:me:Pictures:cat.png\n")
            reply = host.call(IMAGE, "pickImage", {"source": 1, "maxWidth": None, "maxHeight": None})
            self.assertEqual((reply.kind, reply.value), ("success", "/Users/me/Pictures/cat.png"))
            self.assertEqual((tools / "args").read_text(),
                             '-e\nchoose file of type {"PNG", "public.png", "JPEG", "jpg", "public.jpeg"} '
                             'with prompt "Select an image"\n')

    def test_cancelled_chooser(self):
        host = Host()
        fake_osascript(host, "", status=1)
        with host:
            reply = host.call(IMAGE, "pickVideo", {"source": 1})
            self.assertEqual((reply.kind, reply.value), ("success", None))
            host.wait_stdout("rumo/plugins/image_picker: file dialog exited with code 1 and output ``\n")
            reply = host.call(FILES, "any", {"allowMultipleSelection": False})
            self.assertEqual((reply.kind, reply.value), ("success", ""))
            host.wait_stdout("rumo/plugins/file_picker: file dialog exited with code 1 and output ``\n")
            reply = host.call(FILES, "any", {"allowMultipleSelection": True})
            self.assertEqual((reply.kind, reply.value), ("success", []))

    def test_no_chooser_on_the_search_path(self):
        with Host(env={"PATH": "/nonexistent"}) as host:
            reply = host.call(IMAGE, "pickImage", {"source": 1})
            self.assertEqual((reply.kind, reply.code, reply.message),
                             ("error", "error",
                              'failed to pick an image: exec: "osascript": executable file not found in $PATH'))

    def test_empty_path_entries_are_not_the_working_directory(self):
        # osascript and zenity in the working directory would answer; a PATH
        # of empty (or missing) entries names no directory, so neither runs.
        cwd = Path(tempfile.mkdtemp(prefix="rumo-e2e-choosers-"))
        self.addCleanup(shutil.rmtree, cwd, True)
        fake_tools.install_choosers(cwd)
        for path in (":", "::", ":/nonexistent", "/nonexistent:", "/nonexistent::/also-not"):
            with self.subTest(path=path):
                with Host(env={"PATH": path}, cwd=cwd) as chooser_host:
                    reply = chooser_host.call(IMAGE, "pickImage", {"source": 1})
                    self.assertEqual((reply.kind, reply.code, reply.message),
                                     ("error", "error",
                                      'failed to pick an image: exec: "osascript": executable file not found in $PATH'))
                    reply = chooser_host.call(FILES, "any", {"allowMultipleSelection": False})
                    self.assertEqual((reply.kind, reply.code), ("error", "error"), reply)
                    self.assertIn('exec: "osascript": executable file not found in $PATH', reply.message)

    def test_unsafe_extension_is_refused(self):
        host = Host()
        tools = fake_osascript(host, "HD:x")
        with host:
            reply = host.call(FILES, "custom",
                              {"allowedExtensions": ['pdf"} & (do shell script "id") & {"'],
                               "allowMultipleSelection": False})
            self.assertEqual((reply.kind, reply.message),
                             ("error", "failed to open dialog picker: invalid extension"))
            self.assertFalse((tools / "args").exists())

    def test_open_chooser_holds_back_no_other_call(self):
        host = Host()
        tools = fake_osascript(host, "HD:Users:me:slow.png", hold=True)
        with host:
            pending = host.call_async(IMAGE, "pickImage", {"source": 1})
            deadline = time.monotonic() + 20
            while not (tools / "args").exists() and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertTrue((tools / "args").exists(), "the chooser did not start")
            reply = host.call(PATHS, "getLibraryDirectory", timeout=10)
            self.assertEqual((reply.kind, reply.value), ("success", "/Library/"))
            self.assertFalse(pending.done())
            (tools / "release").write_text("")
            reply = pending.result(30)
            self.assertEqual((reply.kind, reply.value), ("success", "/Users/me/slow.png"))


if __name__ == "__main__":
    unittest.main()
