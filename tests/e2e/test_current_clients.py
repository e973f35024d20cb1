"""The channels today's packages call, end to end, each message written byte
for byte as the package's generated Dart code writes it: the SQLCipher
flavour of sqflite, shared_preferences', url_launcher's, file_selector's and
path_provider's Pigeon APIs, and file_picker's desktop methods. Each is
checked against the legacy channel it shares its store or service with."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from rumo_driver import Host, Int32, Int64, PigeonClass, PigeonEnum
from rumo_driver.fake_tools import (install_mime_globs, install_opener, install_url_handlers, opened,
                                    private_desktop_env, wait_opened)

READER = os.path.join(os.path.dirname(__file__), "..", "..", "plugins", "database", "tests", "sqlcipher4_reader.py")

SQFLITE = "com.tekartik.sqflite"
SQLCIPHER = "com.davidmartos96.sqflite_sqlcipher"
PREFERENCES = "plugins.flutter.io/shared_preferences"
PATHS = "plugins.flutter.io/path_provider"
FILE_PICKER = "miguelruivo.flutter.plugins.filepicker"

PIGEON = "dev.flutter.pigeon."
LEGACY_DEFAULTS = PIGEON + "shared_preferences_foundation.LegacyUserDefaultsApi."
USER_DEFAULTS = PIGEON + "shared_preferences_foundation.UserDefaultsApi."
URL_MACOS = PIGEON + "url_launcher_macos.UrlLauncherApi."
URL_LINUX = PIGEON + "url_launcher_linux.UrlLauncherApi."
SELECTOR_MACOS = PIGEON + "file_selector_macos.FileSelectorApi."
SELECTOR_LINUX = PIGEON + "file_selector_linux.FileSelectorApi."
PATH_PROVIDER = PIGEON + "path_provider_foundation.PathProviderApi."

# The type bytes of each API's generated codec.
DEFAULTS_TYPES = {129: PigeonClass}                                   # SharedPreferencesPigeonOptions
URL_MACOS_TYPES = {129: PigeonEnum, 130: PigeonClass}                 # UrlLauncherError, UrlLauncherBoolResult
SELECTOR_LINUX_TYPES = {129: PigeonEnum, 130: PigeonClass, 131: PigeonClass}
SELECTOR_MACOS_TYPES = {129: PigeonClass, 130: PigeonClass, 131: PigeonClass}
PATH_TYPES = {129: PigeonEnum}                                        # DirectoryType


def options(suite=None):
    return PigeonClass(129, [suite])


def type_group(label, extensions, mime_types=()):
    """PlatformTypeGroup as file_selector_linux fills it: extensions as "*.x"."""
    return PigeonClass(130, [label, ["*." + e for e in extensions], list(mime_types)])


def chooser_options(groups=None, folder=None, name=None, label=None, multiple=None):
    return PigeonClass(131, [groups, folder, name, label, multiple])


def save_panel(allowed=None, directory=None, name=None, prompt=None, create=None):
    return PigeonClass(130, [allowed, directory, name, prompt, create])


# The MIME database's globs the chooser tests see.
GLOBS = ["50:text/plain:*.txt", "50:text/plain:*,v", "50:text/x-makefile:makefile", "50:text/x-c++src:*.C:cs",
         "50:image/png:*.png", "50:image/jpeg:*.jpg", "50:image/jpeg:*.jpeg"]


def fake_zenity(tools):
    """A zenity that writes its arguments (NUL-separated) to "args", prints
    the file "output" and exits with the status in "status"."""
    script = tools / "zenity"
    script.write_text("#!/bin/sh\n"
                      "d='%s'\n"
                      "printf '%%s\\0' \"$@\" > \"$d/args.tmp\"; mv \"$d/args.tmp\" \"$d/args\"\n"
                      "cat \"$d/output\"\n"
                      "exit $(cat \"$d/status\")\n" % tools)
    script.chmod(0o755)


class CurrentClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="rumo-e2e-current-"))
        cls.tools = cls.dir / "bin"
        cls.records = cls.dir / "records"
        install_opener(cls.tools, cls.records)
        fake_zenity(cls.tools)
        # The desktop's databases are the test's own: handlers for https and
        # mailto, and the MIME types' globs.
        env = private_desktop_env(cls.dir / "desktop")
        install_url_handlers(env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"], ["https", "mailto"])
        install_mime_globs(env["XDG_DATA_HOME"], GLOBS)
        cls.host = Host(path=[cls.tools], env=env)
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
        (self.tools / "args").unlink(missing_ok=True)
        self.chooser_answers("", 1)

    def chooser_answers(self, output, status=0):
        (self.tools / "output").write_text(output)
        (self.tools / "status").write_text(str(status))

    def chooser_args(self):
        return (self.tools / "args").read_bytes().decode().split("\0")[:-1]

    def ok(self, channel, method, args=None):
        reply = self.host.call(channel, method, args)
        self.assertEqual(reply.kind, "success", (channel, method, reply))
        return reply.value

    def pigeon(self, channel, args, types=None):
        return self.host.pigeon(channel, args, types)

    # --- sqflite_sqlcipher -------------------------------------------------

    def test_sqlcipher_channel_opens_the_same_encrypted_files(self):
        path = str(self.host.file("data", "cipher.db"))
        opened_db = self.ok(SQLCIPHER, "openDatabase", {"path": path, "password": "k3y", "readOnly": False,
                                                        "singleInstance": True})
        db = opened_db["id"]
        self.assertIsNone(self.ok(SQLCIPHER, "execute", {"id": db, "sql": "CREATE TABLE t(x TEXT)"}))
        self.assertEqual(self.ok(SQLCIPHER, "insert", {"id": db, "sql": "INSERT INTO t VALUES (?)",
                                                       "arguments": ["secret row"]}), 1)
        # The same table of open databases: the legacy channel finds it open,
        # given the same key; without it the reopen is refused as a wrong key is.
        self.assertEqual(self.ok(SQFLITE, "openDatabase", {"path": path, "password": "k3y", "singleInstance": True}),
                         {"id": db, "recovered": True})
        refused = self.host.call(SQFLITE, "openDatabase", {"path": path, "singleInstance": True})
        self.assertEqual(refused.kind, "error", refused)
        self.assertEqual(refused.code, "sqlite_error", refused)
        self.assertIsNone(self.ok(SQLCIPHER, "closeDatabase", {"id": db}))

        # A SQLCipher file: an independent reader needs the password, plain SQLite cannot read it.
        reader = subprocess.run(["/usr/bin/python3", READER, "decrypt", path, "k3y", "SELECT x FROM t"],
                                capture_output=True, text=True)
        self.assertEqual(reader.stdout, '[["secret row"]]\n', reader.stderr)
        plain = subprocess.run(["/usr/bin/python3", READER, "plain", path, "SELECT 1 FROM t"], capture_output=True)
        self.assertEqual(plain.returncode, 3)

        legacy = self.ok(SQFLITE, "openDatabase", {"path": path, "password": "k3y"})["id"]
        self.assertEqual(self.ok(SQFLITE, "query", {"id": legacy, "sql": "SELECT x FROM t"}),
                         {"columns": ["x"], "rows": [["secret row"]]})
        self.assertIsNone(self.ok(SQFLITE, "closeDatabase", {"id": legacy}))
        wrong = self.host.call(SQLCIPHER, "openDatabase", {"path": path, "password": "nope"})
        self.assertEqual((wrong.kind, wrong.code), ("error", "sqlite_error"), wrong)

    # --- shared_preferences ------------------------------------------------

    def test_legacy_user_defaults_and_the_legacy_channel_share_one_store(self):
        for method, key, value in [("setBool", "flutter.pb", True), ("setDouble", "flutter.pd", 0.25),
                                   ("setValue", "flutter.pi", 42), ("setValue", "flutter.pbig", 1 << 40),
                                   ("setValue", "flutter.ps", "text"), ("setValue", "flutter.pl", ["a", "b"])]:
            with self.subTest(method=method):
                self.assertEqual(self.pigeon(LEGACY_DEFAULTS + method, [key, value], DEFAULTS_TYPES), [None])
        self.ok(PREFERENCES, "setInt", {"key": "flutter.li", "value": 7})
        self.ok(PREFERENCES, "setString", {"key": "other.ls", "value": "outside"})

        everything = self.ok(PREFERENCES, "getAll")
        self.assertEqual({k: v for k, v in everything.items() if k.startswith("flutter.p")},
                         {"flutter.pb": True, "flutter.pd": 0.25, "flutter.pi": 42, "flutter.pbig": 1 << 40,
                          "flutter.ps": "text", "flutter.pl": ["a", "b"]})
        # Stored as the legacy client sends integers: 32 bits when they fit.
        self.assertIs(type(everything["flutter.pi"]), Int32)
        self.assertIs(type(everything["flutter.pbig"]), Int64)

        [through_pigeon] = self.pigeon(LEGACY_DEFAULTS + "getAll", ["flutter.", None], DEFAULTS_TYPES)
        self.assertEqual(through_pigeon["flutter.li"], 7)
        self.assertNotIn("other.ls", through_pigeon)
        self.assertEqual(self.pigeon(LEGACY_DEFAULTS + "getAll", ["flutter.", ["flutter.pb", "flutter.nope"]],
                                     DEFAULTS_TYPES), [{"flutter.pb": True}])

        self.assertEqual(self.pigeon(LEGACY_DEFAULTS + "remove", ["flutter.pb"], DEFAULTS_TYPES), [None])
        self.assertNotIn("flutter.pb", self.ok(PREFERENCES, "getAll"))
        self.assertEqual(self.pigeon(LEGACY_DEFAULTS + "clear", ["flutter.p", ["flutter.pd"]], DEFAULTS_TYPES),
                         [True])
        remaining = self.ok(PREFERENCES, "getAll")
        self.assertNotIn("flutter.pd", remaining)
        self.assertIn("flutter.pi", remaining)
        self.assertEqual(self.pigeon(LEGACY_DEFAULTS + "clear", ["flutter.p", None], DEFAULTS_TYPES), [True])
        remaining = self.ok(PREFERENCES, "getAll")
        self.assertEqual(sorted(k for k in remaining if k.startswith("flutter.p")), [])
        self.assertEqual((remaining["flutter.li"], remaining["other.ls"]), (7, "outside"))

    def test_user_defaults_api_reads_and_writes_the_same_keys(self):
        self.assertEqual(self.pigeon(USER_DEFAULTS + "set", ["async.n", 5, options()], DEFAULTS_TYPES), [None])
        self.assertEqual(self.pigeon(USER_DEFAULTS + "set", ["async.l", ["x"], options()], DEFAULTS_TYPES), [None])
        self.ok(PREFERENCES, "setDouble", {"key": "async.d", "value": 1.5})
        self.assertEqual(self.ok(PREFERENCES, "getAllWithParameters", {"prefix": "async.", "allowList": None}),
                         {"async.d": 1.5, "async.l": ["x"], "async.n": 5})
        self.assertEqual(self.pigeon(USER_DEFAULTS + "getValue", ["async.d", options()], DEFAULTS_TYPES), [1.5])
        self.assertEqual(self.pigeon(USER_DEFAULTS + "getValue", ["async.none", options()], DEFAULTS_TYPES), [None])
        [keys] = self.pigeon(USER_DEFAULTS + "getKeys", [["async.n", "async.l", "async.gone"], options()],
                             DEFAULTS_TYPES)
        self.assertEqual(sorted(keys), ["async.l", "async.n"])
        [values] = self.pigeon(USER_DEFAULTS + "getAll", [["async.n", "async.d"], options()], DEFAULTS_TYPES)
        self.assertEqual(values, {"async.n": 5, "async.d": 1.5})
        self.assertEqual(self.pigeon(USER_DEFAULTS + "clear", [["async.n"], options()], DEFAULTS_TYPES), [None])
        self.assertEqual(self.ok(PREFERENCES, "getAllWithParameters", {"prefix": "async.", "allowList": None}),
                         {"async.d": 1.5, "async.l": ["x"]})

        # Another suite is a store of its own, not mixed into the application's.
        self.assertEqual(self.pigeon(USER_DEFAULTS + "set", ["async.s", "v", options("group.other")], DEFAULTS_TYPES),
                         [None])
        self.assertEqual(self.pigeon(USER_DEFAULTS + "getAll", [None, options("group.other")], DEFAULTS_TYPES),
                         [{"async.s": "v"}])
        self.assertNotIn("async.s", self.ok(PREFERENCES, "getAll"))
        # A value no client stores, and an argument of the wrong kind, get error replies.
        for args in (["async.m", {"a": 1}, options()], [7, "v", options()]):
            with self.subTest(args=args):
                reply = self.pigeon(USER_DEFAULTS + "set", args, DEFAULTS_TYPES)
                self.assertEqual((len(reply), reply[0], reply[2]), (3, "error", None), reply)

    # --- url_launcher ------------------------------------------------------

    def test_url_launcher_apis_use_the_opener_and_its_refusals(self):
        result = lambda value, error=None: [PigeonClass(130, [value, error])]
        invalid = PigeonEnum(129, 0)
        self.assertEqual(self.pigeon(URL_MACOS + "canLaunchUrl", ["https://example.org/"], URL_MACOS_TYPES),
                         result(True))
        self.assertEqual(self.pigeon(URL_MACOS + "canLaunchUrl", [""], URL_MACOS_TYPES), result(False, invalid))
        self.assertEqual(self.pigeon(URL_MACOS + "launchUrl", ["https://example.org/mac"], URL_MACOS_TYPES),
                         result(True))
        self.assertEqual(self.pigeon(URL_MACOS + "launchUrl", ["-e"], URL_MACOS_TYPES), result(False, invalid))
        self.assertEqual(self.pigeon(URL_MACOS + "launchUrl", [""], URL_MACOS_TYPES), result(False, invalid))

        self.assertEqual(self.pigeon(URL_LINUX + "canLaunchUrl", ["mailto:x@example.org"]), [True])
        self.assertEqual(self.pigeon(URL_LINUX + "canLaunchUrl", ["-x"]), [False])
        self.assertEqual(self.pigeon(URL_LINUX + "launchUrl", ["https://example.org/linux"]), [None])
        self.assertEqual(self.pigeon(URL_LINUX + "launchUrl", ["--help"]), ['url must not begin with "-"'])
        self.assertEqual(self.pigeon(URL_LINUX + "launchUrl", [""]), ["url is empty"])

        self.assertEqual(sorted(wait_opened(self.records, 2)),
                         [["https://example.org/linux"], ["https://example.org/mac"]])
        time.sleep(0.3)
        self.assertEqual(len(opened(self.records)), 2, "a refused URL reached the opener")

    # --- file_selector ------------------------------------------------------

    def test_linux_file_chooser_returns_what_zenity_prints(self):
        self.chooser_answers("/home/me/a.png\n/home/me/b.JPG\n")
        reply = self.pigeon(SELECTOR_LINUX + "showFileChooser",
                            [PigeonEnum(129, 0),
                             chooser_options([type_group("Images", ["png", "jpg"])], "/home/me", None, "Open", True)],
                            SELECTOR_LINUX_TYPES)
        self.assertEqual(reply, [["/home/me/a.png", "/home/me/b.JPG"]])
        self.assertEqual(self.chooser_args(),
                         ["--file-selection", "--multiple", "--separator=\n", "--filename=/home/me/",
                          "--file-filter=Images | *.[pP][nN][gG] *.[jJ][pP][gG]", "--title=Open"])

        self.chooser_answers("/home/me/out.txt\n")
        reply = self.pigeon(SELECTOR_LINUX + "showFileChooser",
                            [PigeonEnum(129, 2), chooser_options(None, "/home/me", "out.txt")], SELECTOR_LINUX_TYPES)
        self.assertEqual(reply, [["/home/me/out.txt"]])
        self.assertEqual(self.chooser_args(), ["--file-selection", "--save", "--confirm-overwrite",
                                               "--filename=/home/me/out.txt", "--title=Save as"])

        self.chooser_answers("/home/me/dir\n")
        reply = self.pigeon(SELECTOR_LINUX + "showFileChooser",
                            [PigeonEnum(129, 1), chooser_options(multiple=False)], SELECTOR_LINUX_TYPES)
        self.assertEqual(reply, [["/home/me/dir"]])
        self.assertEqual(self.chooser_args(), ["--file-selection", "--directory", "--title=Select a folder"])

        # Cancelled: the empty list the API defines. A group that allows any
        # file (sent as the pattern "*") is a filter of its own, after the
        # first, as GTK's chooser offers it.
        self.chooser_answers("", 1)
        reply = self.pigeon(SELECTOR_LINUX + "showFileChooser",
                            [PigeonEnum(129, 0), chooser_options([type_group("Text", ["txt"]),
                                                                  PigeonClass(130, ["All", ["*"], []])])],
                            SELECTOR_LINUX_TYPES)
        self.assertEqual(reply, [[]])
        self.assertEqual(self.chooser_args(), ["--file-selection", "--file-filter=Text | *.[tT][xX][tT]",
                                               "--file-filter=All | *", "--title=Select a file"])

    def test_linux_chooser_groups_keep_their_filters(self):
        """Patterns, MIME types (through the MIME database's globs), both,
        and neither: each group that a file name can show is a filter; the
        chooser is unfiltered only when none can."""
        txt, png, jpg = "*.[tT][xX][tT]", "*.[pP][nN][gG]", "*.[jJ][pP][gG]"
        cases = [
            ("patterns", [type_group("Images", ["png", "jpg"])],
             ["--file-filter=Images | %s %s" % (png, jpg)]),
            ("MIME types", [type_group("Text", [], ["text/plain", "text/x-makefile", "text/x-c++src"])],
             ["--file-filter=Text | %s *,[vV] [mM][aA][kK][eE][fF][iI][lL][eE] *.C" % txt]),
            ("a family of MIME types", [type_group("Pictures", [], ["image/*"])],
             ["--file-filter=Pictures | %s %s *.[jJ][pP][eE][gG]" % (png, jpg)]),
            ("both, in two groups", [type_group("Text", ["md"], ["text/plain"]), type_group("Images", ["png", "jpg"])],
             ["--file-filter=Text | *.[mM][dD] %s *,[vV]" % txt, "--file-filter=Images | %s %s" % (png, jpg)]),
            ("a MIME type the database lacks beside patterns", [type_group("Docs", ["doc"], ["application/x-rumo"])],
             ["--file-filter=Docs | *.[dD][oO][cC]"]),
            ("a group with nothing expressible left out",
             [type_group("Rumo", [], ["application/x-rumo"]), type_group("Images", ["png"])],
             ["--file-filter=Images | %s" % png]),
            ("nothing expressible", [type_group("Rumo", [], ["application/x-rumo"])], []),
            ("neither patterns nor types", [type_group("Empty", [])], []),
            ("no groups", None, []),
        ]
        for action, action_args in [(0, ["--file-selection"]),
                                    (2, ["--file-selection", "--save", "--confirm-overwrite"])]:
            for label, groups, filters in cases:
                with self.subTest(action=action, case=label):
                    (self.tools / "args").unlink(missing_ok=True)
                    self.chooser_answers("/home/me/chosen\n")
                    reply = self.pigeon(SELECTOR_LINUX + "showFileChooser",
                                        [PigeonEnum(129, action), chooser_options(groups, None, None, "Go")],
                                        SELECTOR_LINUX_TYPES)
                    self.assertEqual(reply, [["/home/me/chosen"]])
                    self.assertEqual(self.chooser_args(), action_args + filters + ["--title=Go"])

    def test_macos_allowed_types_keep_what_can_be_expressed(self):
        cases = [
            ("extensions and a MIME type", [["md"], ["text/plain"], []], ["--file-filter=md txt *,[vV] | *.[mM][dD] "
                                                                           "*.[tT][xX][tT] *,[vV]"]),
            ("a MIME type and an identifier unknown here", [["md"], ["application/x-rumo"], ["com.adobe.pdf"]],
             ["--file-filter=md | *.[mM][dD]"]),
            ("nothing expressible", [[], ["application/x-rumo"], ["com.adobe.pdf"]], []),
        ]
        for label, allowed, filters in cases:
            with self.subTest(case=label):
                self.chooser_answers("/Users/me/chosen\n")
                reply = self.pigeon(SELECTOR_MACOS + "displayOpenPanel",
                                    [PigeonClass(131, [False, False, True, save_panel(PigeonClass(129, allowed),
                                                                                      None, None, "Go")])],
                                    SELECTOR_MACOS_TYPES)
                self.assertEqual(reply, [["/Users/me/chosen"]])
                self.assertEqual(self.chooser_args(), ["--file-selection"] + filters + ["--title=Go"])

    def test_macos_panels_return_what_the_chooser_gives(self):
        self.chooser_answers("/Users/me/photo.png\n")
        allowed = PigeonClass(129, [["png"], [], ["public.jpeg"]])
        reply = self.pigeon(SELECTOR_MACOS + "displayOpenPanel",
                            [PigeonClass(131, [False, False, True, save_panel(allowed, "/Users/me")])],
                            SELECTOR_MACOS_TYPES)
        self.assertEqual(reply, [["/Users/me/photo.png"]])
        self.assertEqual(self.chooser_args(),
                         ["--file-selection", "--filename=/Users/me/",
                          "--file-filter=png jpg jpeg | *.[pP][nN][gG] *.[jJ][pP][gG] *.[jJ][pP][eE][gG]",
                          "--title=Select a file"])
        self.chooser_answers("", 1)
        self.assertEqual(self.pigeon(SELECTOR_MACOS + "displaySavePanel", [save_panel(name="n.txt")],
                                     SELECTOR_MACOS_TYPES), [None])
        self.assertEqual(self.pigeon(SELECTOR_MACOS + "displayOpenPanel",
                                     [PigeonClass(131, [True, True, False, save_panel()])], SELECTOR_MACOS_TYPES),
                         [[]])
        self.assertEqual(self.chooser_args(), ["--file-selection", "--directory", "--multiple", "--separator=\n",
                                               "--title=Select a folder"])

    def test_unsafe_extension_never_reaches_the_chooser(self):
        reply = self.pigeon(SELECTOR_LINUX + "showFileChooser",
                            [PigeonEnum(129, 0), chooser_options([type_group("x", ['png" | *'])])],
                            SELECTOR_LINUX_TYPES)
        self.assertEqual(reply, ["error", "invalid extension", None])
        self.assertFalse((self.tools / "args").exists())

    # --- file_picker --------------------------------------------------------

    def test_file_picker_desktop_methods(self):
        self.chooser_answers("/home/me/a.pdf\n/home/me/b.pdf\n")
        paths = self.ok(FILE_PICKER, "pickFiles", {"allowedExtensions": ["pdf"], "initialDirectory": "/home/me",
                                                   "allowMultiple": True})
        self.assertEqual(paths, ["/home/me/a.pdf", "/home/me/b.pdf"])
        self.assertEqual(self.chooser_args(),
                         ["--file-selection", "--multiple", "--separator=\n", "--filename=/home/me/",
                          "--file-filter=pdf | *.[pP][dD][fF]", "--title=Select one or more files"])

        self.chooser_answers("/home/me/folder\n")
        self.assertEqual(self.ok(FILE_PICKER, "getDirectoryPath", {"initialDirectory": None}), "/home/me/folder")

        self.chooser_answers("/home/me/report.csv\n")
        saved = self.ok(FILE_PICKER, "saveFile", {"dialogTitle": 'Save \\"it\\"', "fileName": "report.csv",
                                                  "initialDirectory": "Documents", "allowedExtensions": []})
        self.assertEqual(saved, "/home/me/report.csv")
        self.assertEqual(self.chooser_args(),
                         ["--file-selection", "--save", "--confirm-overwrite",
                          "--filename=%s/Documents/report.csv" % self.host.home, '--title=Save "it"'])

        self.chooser_answers("", 1)
        for method, args in [("pickFiles", {"allowedExtensions": [], "initialDirectory": None,
                                            "allowMultiple": False}),
                             ("getDirectoryPath", {"initialDirectory": None}),
                             ("saveFile", {"dialogTitle": "t", "fileName": None, "initialDirectory": None,
                                           "allowedExtensions": []})]:
            with self.subTest(method=method):
                self.assertIsNone(self.ok(FILE_PICKER, method, args))

    # --- path_provider_foundation -------------------------------------------

    def test_directory_paths_follow_the_legacy_rules(self):
        legacy = ["getApplicationDocumentsDirectory", "getApplicationSupportDirectory", "getDownloadsDirectory",
                  "getLibraryDirectory", "getTemporaryDirectory", "getApplicationCacheDirectory"]
        for index, method in enumerate(legacy):
            with self.subTest(method=method):
                self.assertEqual(self.pigeon(PATH_PROVIDER + "getDirectoryPath", [PigeonEnum(129, index)],
                                             PATH_TYPES), [self.ok(PATHS, method)])
        self.assertEqual(self.pigeon(PATH_PROVIDER + "getContainerPath", ["group.x"], PATH_TYPES), [None])
        reply = self.pigeon(PATH_PROVIDER + "getDirectoryPath", [PigeonEnum(129, 6)], PATH_TYPES)
        self.assertEqual((len(reply), reply[0]), (3, "error"))

    # --- what every channel does ---------------------------------------------

    def test_unknown_methods_and_undecodable_messages_get_the_empty_reply(self):
        for channel in (URL_LINUX + "openWebView", USER_DEFAULTS + "setSomething",
                        PATH_PROVIDER + "getApplicationGroupPath"):
            with self.subTest(channel=channel):
                self.assertIsNone(self.pigeon(channel, ["x"]))
        # A type byte the API does not declare.
        reply = self.host.send_raw(PATH_PROVIDER + "getDirectoryPath", bytes([12, 1, 0x90, 0]))
        self.assertEqual(reply.kind, "empty")
        self.assertEqual(self.pigeon(URL_LINUX + "canLaunchUrl", ["https://still.serving/"]), [True])


class CurrentClientsWithOsascript(unittest.TestCase):
    """The same chooser calls where osascript is on the search path: the
    script it is given, and its "alias Volume:dir:file" answers as paths."""

    def setUp(self):
        self.host = Host()
        self.tools = self.host.file("bin")
        self.tools.mkdir()
        script = self.tools / "osascript"
        script.write_text("#!/bin/sh\n"
                          "d='%s'\n"
                          "printf '%%s' \"$2\" > \"$d/script\"\n"
                          "cat \"$d/output\"\n" % self.tools)
        script.chmod(0o755)
        self.host.env["PATH"] = "%s:/usr/bin:/bin" % self.tools
        self.host.start()
        self.addCleanup(self.host.__exit__, None, None, None)

    def answer(self, output):
        (self.tools / "output").write_text(output)

    def script(self):
        return (self.tools / "script").read_text()

    def test_panels_and_file_picker_through_osascript(self):
        self.answer("alias Macintosh HD:Users:me:a.png, alias Macintosh HD:Users:me:b.png\n")
        allowed = PigeonClass(129, [["png"], [], []])
        reply = self.host.pigeon(SELECTOR_MACOS + "displayOpenPanel",
                                 [PigeonClass(131, [True, False, True, save_panel(allowed, '/Users/me/"x"',
                                                                                  None, "Open")])],
                                 SELECTOR_MACOS_TYPES)
        self.assertEqual(reply, [["/Users/me/a.png", "/Users/me/b.png"]])
        self.assertEqual(self.script(), 'choose file of type {"png"} default location POSIX file '
                                        '"/Users/me/\\"x\\"" with multiple selections allowed with prompt "Open"')

        self.answer("file Macintosh HD:Users:me:Documents:new.txt\n")
        reply = self.host.pigeon(SELECTOR_MACOS + "displaySavePanel", [save_panel(name="new.txt")],
                                 SELECTOR_MACOS_TYPES)
        self.assertEqual(reply, ["/Users/me/Documents/new.txt"])
        self.assertEqual(self.script(), 'choose file name default name "new.txt" with prompt "Save as"')

        self.answer("alias Macintosh HD:Users:me:Music:\n")
        reply = self.host.call(FILE_PICKER, "getDirectoryPath", {"initialDirectory": "/Users/me"})
        self.assertEqual((reply.kind, reply.value), ("success", "/Users/me/Music"))
        self.assertEqual(self.script(), 'choose folder default location POSIX file "/Users/me" '
                                        'with prompt "Select a folder"')


if __name__ == "__main__":
    unittest.main()
