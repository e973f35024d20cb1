"""Bad input on every channel, end to end: each method of the nine channels
is called with an argument of every kind it does not expect, and with each of
its keys missing or of every wrong kind; the shell's system channels get JSON
of every kind; every channel gets bytes that are no method call at all.

Each call must be answered within its time limit, with the reply the channel
gives for that input where it is fixed (an exact error text, a no-op null, a
constant), otherwise with an error reply or the method's success; the host
must keep serving and end with status 0 when the window closes."""

import json
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

from rumo_driver import (BigInt, Float32List, Float64List, Host, Int32, Int32List, Int64, Int64List, MapPairs, codec,
                         jsoncodec)

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "plugins" / "objectstorage" / "testdata"))
from rumo_driver import fake_tools  # noqa: E402
import oss_test_server  # noqa: E402

CALL_TIMEOUT = 30  # seconds for any one reply

# One value of every kind the standard codec carries, by name.
EVERY_KIND = {
    "null": None,
    "true": True,
    "false": False,
    "int32": Int32(7),
    "int64": Int64(1 << 40),
    "bigint": BigInt("123456789abcdef0123456789"),
    "double": 2.5,
    "string": "some text",
    "bytes": b"\x00\x01\xfe\xff",
    "int32list": Int32List([1, -2]),
    "int64list": Int64List([1 << 40]),
    "float64list": Float64List([0.5, -1.5]),
    "float32list": Float32List([0.5, -1.5]),
    "list": ["a", 1, None],
    "map": {"k": "v"},
    "keyless map": MapPairs([(Int32(1), "one"), (["list", "key"], None)]),
}
# The kinds a value of each expected kind must not be.
RIGHT = {
    "string": {"string"},
    "bool": {"true", "false"},
    "int32": {"int32"},
    "list": {"list"},
    "map": {"map", "keyless map"},
    "null": {"null"},
    "any": set(EVERY_KIND),
}


def wrong_kinds(kind):
    """(name, value) of every kind other than `kind`."""
    return [(name, value) for name, value in EVERY_KIND.items() if name not in RIGHT[kind]]


# --- what a reply must be -----------------------------------------------------

class Ok:
    """A success reply, with exactly `value` when one is given."""

    ANY = object()

    def __init__(self, value=ANY):
        self.value = value

    def check(self, test, reply, what):
        test.assertEqual(reply.kind, "success", what)
        if self.value is not Ok.ANY:
            test.assertEqual(reply.value, self.value, what)


class Err:
    """An error reply with code `code`, and exactly `message` (or a message
    beginning with `prefix`) when given."""

    def __init__(self, message=None, code="error", prefix=None):
        self.message, self.code, self.prefix = message, code, prefix

    def check(self, test, reply, what):
        test.assertEqual(reply.kind, "error", what)
        test.assertEqual(reply.code, self.code, what)
        test.assertIsInstance(reply.message, str, what)
        test.assertIsNone(reply.details, what)
        if self.message is not None:
            test.assertEqual(reply.message, self.message, what)
        if self.prefix is not None:
            test.assertTrue(reply.message.startswith(self.prefix), what)


class Either:
    """An error reply or a success: the input has no fixed answer."""

    def check(self, test, reply, what):
        test.assertIn(reply.kind, ("success", "error"), what)


class Empty:
    """The empty reply: no such method, or bytes that are no method call."""

    def check(self, test, reply, what):
        test.assertEqual(reply.kind, "empty", what)


FAILS = Err()  # the failure of the handler's task: an error reply with code "error"


# --- method tables ------------------------------------------------------------

class Method:
    """How one method takes its argument.

    arg:     the kind of argument the method expects ("map", "string", "bool", "any")
    base:    a valid argument; each key case starts from it
    not_arg: the reply to an argument of another kind (an Expect, or a
             function of the value giving one)
    keys:    {key: (kind, reply when missing, reply when of a wrong kind)}
             the last may be a function of the value
    also:    further (label, argument, reply) cases
    """

    def __init__(self, arg="map", base=None, not_arg=FAILS, keys=None, also=()):
        self.arg, self.base, self.not_arg = arg, base, not_arg
        self.keys, self.also = keys or {}, list(also)

    def cases(self):
        for name, value in wrong_kinds(self.arg):
            yield "argument %s" % name, value, self.not_arg
        for key, (kind, missing, wrong) in self.keys.items():
            args = dict(self.base)
            args.pop(key, None)
            yield "%s missing" % key, args, missing
            for name, value in wrong_kinds(kind):
                args = dict(self.base)
                args[key] = value
                yield "%s %s" % (key, name), args, wrong
        yield from self.also


def expect(rule, value):
    return rule(value) if callable(rule) else rule


# --- the database channel's table ---------------------------------------------

def sql_error(message):
    return Err(message, code="sqlite_error")


def database_not_arg(code):
    """The reply to an argument that is no map: no database can be looked up."""
    return Err("db not found", code)


def database_id(code):
    """The "id" key: missing is "invalid database", of a wrong kind "Invaid db id"."""
    return "int32", Err("invalid database", code), lambda args: Err("Invaid db id", code)


def integer_or_null(key, success):
    """Transaction ids and page sizes: null counts as absent, either integer
    kind is taken, anything else fails the task."""
    return lambda args: success if args[key] is None or isinstance(args[key], Int64) else FAILS


def null_or_fails(key, success):
    """A flag whose null counts as absent; any other wrong kind fails the task."""
    return lambda args: success if args[key] is None else FAILS


# Statement arguments of kinds SQLite has no place for, and the kind the
# error names.
UNSUPPORTED_ARGUMENTS = [("list", [1], "list"), ("map", {"a": 1}, "map"),
                         ("int32list", Int32List([1]), "int32 list"),
                         ("int64list", Int64List([1]), "int64 list"),
                         ("float64list", Float64List([1.0]), "float64 list"),
                         ("float32list", Float32List([1.0]), "float32 list"),
                         ("bigint", BigInt("ff"), "big integer")]
# Statement arguments SQLite takes.
ACCEPTED_ARGUMENTS = [("null", None), ("true", True), ("int32", 1), ("int64", Int64(1 << 40)), ("double", 2.5),
                      ("string", ""), ("bytes", b"")]


def statement_keys(method, success):
    """The keys of "execute", "insert", "update" and "query"."""
    keys = {
        "id": database_id("error" if method == "update" else "sqlite_error"),
        "sql": ("string", sql_error("SQL is not set"), FAILS),
        # A value that is no list means no arguments: SELECT 1 needs none.
        "arguments": ("list", success, success),
        # Today's clients: an id of no open transaction runs like any call.
        "transactionId": ("int32", success, integer_or_null("transactionId", success)),
    }
    if method == "query":
        keys["cursorPageSize"] = ("int32", success, integer_or_null("cursorPageSize", success))
    if method == "execute":
        # "inTransaction" is read only beside a "transactionId".
        keys["inTransaction"] = ("bool", success, success)
    return keys


def statement_cases(base, method, code_of_run, success, accepted):
    """The further cases of a statement method: its SQL and its arguments."""
    cases = []
    if method == "execute":
        cases += [("inTransaction %s with a transaction id" % name, dict(base, transactionId=None, inTransaction=value),
                   success if value is None else FAILS) for name, value in wrong_kinds("bool")]
    cases += [
        ("empty sql", dict(base, sql=""), sql_error("SQL is empty")),
        ("unknown id", dict(base, id=Int32(4242)),
         Err("invalid database", "error" if method == "update" else "sqlite_error")),
        ("too few arguments", dict(base, sql="SELECT ?"),
         Err("not enough args to execute query: want 1 got 0", code_of_run)),
    ]
    cases += [("argument %s" % name, dict(base, sql="SELECT ?", arguments=[value]),
               Err("argument 1: kind %s is not supported" % kind, code_of_run))
              for name, value, kind in UNSUPPORTED_ARGUMENTS]
    cases += [("argument %s" % name, dict(base, sql="SELECT ?", arguments=[value]), accepted)
              for name, value in ACCEPTED_ARGUMENTS]
    return cases


def statement_method(db, method, code_of_run, success, accepted):
    """One of the methods that run a statement. `code_of_run` is the code of
    a failure while running it, `success` the reply to the valid call and
    `accepted` to a call whose argument SQLite takes."""
    base = {"id": db, "sql": "SELECT 1", "arguments": []}
    return Method(base=base, not_arg=database_not_arg("error" if method == "update" else "sqlite_error"),
                  keys=statement_keys(method, success),
                  also=statement_cases(base, method, code_of_run, success, accepted))


def batch_method(db):
    op = {"method": "query", "sql": "SELECT 1"}
    base = {"id": db, "operations": [op]}
    batch_ok = Ok([{"result": {"columns": ["1"], "rows": [[1]]}}])

    def with_operation(operation):
        return dict(base, operations=[operation])

    also = [("operation %s" % name, with_operation(value), FAILS) for name, value in wrong_kinds("map")]
    also += [("operation method missing", with_operation({"sql": "SELECT 1"}), sql_error("empty method")),
             ("operation sql missing", with_operation({"method": "query"}), sql_error("SQL is not set")),
             ("operation unknown method", with_operation({"method": "", "sql": "SELECT 1"}),
              sql_error("Invalid batch param"))]
    also += [("operation method %s" % name, with_operation(dict(op, method=value)), sql_error("invalid method"))
             for name, value in wrong_kinds("string")]
    also += [("operation sql %s" % name, with_operation(dict(op, sql=value)), FAILS)
             for name, value in wrong_kinds("string")]
    also += [("operation arguments %s" % name, with_operation(dict(op, arguments=value)), batch_ok)
             for name, value in wrong_kinds("list")]
    return Method(base=base, not_arg=sql_error("db not found"), keys={
        "id": ("int32", sql_error("invalid database"), sql_error("Invaid db id")),
        "operations": ("list", sql_error("invalid operation"), sql_error("invalid operation data format")),
        "noResult": ("bool", batch_ok, FAILS),
        "continueOnError": ("bool", batch_ok, FAILS),
    }, also=also)


def open_database_method(path):
    return Method(base={"path": path, "password": "pw"}, not_arg=Err("invalid arguments"), keys={
        "path": ("string", Err("invalid dbpath"), FAILS),
        "readOnly": ("bool", Ok(), FAILS),
        "singleInstance": ("bool", Ok(), FAILS),
        "password": ("string", sql_error("file is not a database (code 26)"), FAILS),
    }, also=[("empty path", {"path": ""}, Err("invalid dbpath"))])


def delete_database_method(missing):
    """A string, or a map with a "path" string, names the file; anything else
    names none: nothing is removed. `missing` is a path with no file."""
    no_file = sql_error("remove %s: No such file or directory" % missing)
    also = [("missing file", str(missing), no_file),
            ("map, missing file", {"path": str(missing)}, no_file),
            ("map, memory", {"path": ":memory:"}, Ok(None))]
    also += [("map, path %s" % name, {"path": value}, FAILS) for name, value in wrong_kinds("string")]
    return Method(arg="string", not_arg=Ok(None), also=also)


def cursor_next_method(db):
    no_cursor = sql_error("cursor 999 not found")
    return Method(base={"id": db, "cursorId": Int32(999)}, not_arg=sql_error("db not found"), keys={
        "id": database_id("sqlite_error"),
        "cursorId": ("int32", sql_error("invalid cursor id"), sql_error("invalid cursor id")),
        "cancel": ("bool", no_cursor, null_or_fails("cancel", no_cursor)),
        "transactionId": ("int32", no_cursor, integer_or_null("transactionId", no_cursor)),
    }, also=[("cancel true", {"id": db, "cursorId": Int32(999), "cancel": True}, Ok(None))])


def same_reply_to_everything(reply):
    """A method that gives `reply` whatever its argument."""
    return Method(arg="any", also=[("argument %s" % name, value, reply) for name, value in EVERY_KIND.items()])


def database_methods(db, path, scratch, home):
    """Every method of the database channel, for the open database `db` at
    `path`; `scratch` holds no database file, `home` is the host's HOME."""
    return {
        "openDatabase": open_database_method(path),
        "closeDatabase": Method(not_arg=database_not_arg("error"), base={"id": Int32(4242)},
                                keys={"id": database_id("error")}),
        "deleteDatabase": delete_database_method(scratch / "none.db"),
        "databaseExists": Method(arg="map", base={"path": path}, not_arg=Ok(False), keys={
            "path": ("string", Ok(False), Ok(False))}, also=[("open database", {"path": path}, Ok(True))]),
        "getDatabasesPath": same_reply_to_everything(Ok(str(home) + "/Library/Application Support/q7/rumo1")),
        "getPlatformVersion": same_reply_to_everything(Ok("linux amd64")),
        "options": Method(base={}, not_arg=Err("invalid param for option call"), keys={
            "PARAM_QUERY_AS_MAP_LIST": ("bool", Ok(None), FAILS),
            "logLevel": ("int32", Ok(None), lambda args: Ok(None) if isinstance(args["logLevel"], Int64) else FAILS)},
            also=[("unknown key", {"someNewOption": [1]}, Ok(None))]),
        "queryCursorNext": cursor_next_method(db),
        "debug": Method(base={"cmd": "nothing"}, not_arg=Err("invalid arguments"), keys={
            "cmd": ("string", Ok(None), FAILS)}),
        "debugMode": Method(arg="bool", not_arg=sql_error("Invalid argument type"), also=[("false", False, Ok(None))]),
        "execute": statement_method(db, "execute", "sqlite_error", Ok(None), Ok(None)),
        "insert": statement_method(db, "insert", "error", Ok(), Ok()),
        "update": statement_method(db, "update", "error", Ok(), Ok()),
        "query": statement_method(db, "query", "sqlite_error", Ok({"columns": ["1"], "rows": [[1]]}), Ok()),
        "batch": batch_method(db),
    }


class ChannelCase(unittest.TestCase):
    """Runs method tables against one host and checks every reply."""

    calls = 0  # table calls made by all tests, for the summary line

    def start_host(self, **options):
        return Host.started_for(self, **options)

    def run_table(self, host, channel, methods):
        count = 0
        for method, table in methods.items():
            for label, args, rule in table.cases():
                what = "%s %s with %s: %s" % (channel, method, label, codec.format_value(args)
                                               if not isinstance(args, MapPairs) else repr(args))
                reply = host.call(channel, method, args, timeout=CALL_TIMEOUT)
                expect(rule, args).check(self, reply, "%s -> %r" % (what, reply))
                count += 1
        ChannelCase.calls += count
        return count

    def garbage(self, host, channel):
        """Bytes that are no method call of the standard codec: each gets the
        empty reply."""
        call = codec.encode_method_call("getAll", {"k": "v"})
        for label, payload in [("nothing", b""), ("unknown type byte", b"\x42"),
                               ("method name no string", codec.encode(Int32(1)) + codec.encode(None)),
                               ("truncated call", call[:-1]), ("trailing bytes", call + b"\x00"),
                               ("huge size", b"\x07\xff\xff\xff\xff\x7f"),
                               ("no argument", codec.encode("getAll"))]:
            reply = host.send_raw(channel, payload, timeout=CALL_TIMEOUT)
            self.assertEqual(reply.payload, b"", "%s: %s got %r" % (channel, label, reply))
        reply = host.call(channel, "noSuchMethod", {"k": "v"}, timeout=CALL_TIMEOUT)
        return reply

    def finish(self, host, check=None):
        """The host still serves, and ends with status 0."""
        reply = host.call("plugins.flutter.io/package_info", "getAll", timeout=CALL_TIMEOUT)
        self.assertEqual(reply.value["appName"], "rumo")
        if check:
            check()
        status, _, stderr = host.close()
        self.assertEqual(status, 0, stderr[-3000:])
        self.assertNotIn("Sanitizer", stderr)
        self.assertNotIn("runtime error", stderr)
        self.assertEqual(host.protocol_errors, [])


class NineChannels(ChannelCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="rumo-e2e-bad-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_database(self):
        channel = "com.tekartik.sqflite"
        host = self.start_host()
        path = str(self.scratch / "dbs" / "bad.db")
        opened = host.call(channel, "openDatabase", {"path": path, "password": "pw"})
        self.assertEqual(opened.kind, "success", opened)
        db = opened.value["id"]
        host.call(channel, "execute", {"id": db, "sql": "CREATE TABLE t(x)"})
        methods = database_methods(db, path, self.scratch, host.home)
        count = self.run_table(host, channel, methods)
        self.assertGreater(count, 300)
        Empty().check(self, self.garbage(host, channel), "unknown method")

        def still_works():
            rows = host.call(channel, "query", {"id": db, "sql": "PRAGMA integrity_check"})
            self.assertEqual(rows.value, {"columns": ["integrity_check"], "rows": [["ok"]]})
        self.finish(host, still_works)

    def test_preferences(self):
        channel = "plugins.flutter.io/shared_preferences"
        host = self.start_host()
        setter = Method(base={"key": "flutter.bad", "value": 1}, keys={
            "key": ("string", FAILS, FAILS),
            # Any value is stored as it is; a missing one as null.
            "value": ("any", Ok(True), Ok(True)),
        })
        setter.also = [("value %s" % name, {"key": "flutter.kind." + name, "value": value}, Ok(True))
                       for name, value in EVERY_KIND.items()]
        key_only = Method(base={"key": "flutter.bad"}, keys={"key": ("string", FAILS, FAILS)})
        ignoring = lambda reply: Method(arg="any", also=[("argument %s" % name, value, reply)
                                                         for name, value in EVERY_KIND.items()])
        filtered = Method(base={"prefix": "flutter.none.", "allowList": None}, keys={
            "prefix": ("string", FAILS, FAILS),
            "allowList": ("list", Ok(), lambda args: Ok() if args["allowList"] is None else FAILS),
        }, also=[("allowList element %s" % name, {"prefix": "", "allowList": [value]}, FAILS)
                 for name, value in wrong_kinds("string")])
        methods = {name: setter for name in ("setBool", "setDouble", "setInt", "setString", "setStringList")}
        methods.update({"commit": ignoring(Ok(True)), "getAll": ignoring(Ok()), "remove": key_only,
                        "getAllWithParameters": filtered, "clearWithParameters": filtered})
        self.run_table(host, channel, methods)
        # Every value stored above comes back with its kind.
        stored = host.call(channel, "getAll").value
        for name, value in EVERY_KIND.items():
            self.assertEqual(stored["flutter.kind." + name], value, name)
        methods = {"clear": ignoring(Ok(True))}
        self.run_table(host, channel, methods)
        self.assertEqual(host.call(channel, "getAll").value, {})
        Empty().check(self, self.garbage(host, channel), "unknown method")
        self.finish(host)

    def test_paths(self):
        channel = "plugins.flutter.io/path_provider"
        host = self.start_host()
        home = str(host.home)
        answers = {
            "getTemporaryDirectory": Ok(home + "/Library/Caches/q7/rumo1"),
            "getApplicationSupportDirectory": Ok(home + "/Library/Application Support/q7/rumo1"),
            "getLibraryDirectory": Ok("/Library/"),
            "getApplicationDocumentsDirectory": Ok(home + "/Library/Preferences/q7/rumo1"),
            "getStorageDirectory": Err("This channel is not supported"),
            "getExternalCacheDirectories": Err("This channel is not supported"),
            "getExternalStorageDirectories": Err("This channel is not supported"),
            "getDownloadsDirectory": Ok(home + "/Downloads"),
            "getApplicationCacheDirectory": Ok(home + "/Library/Caches/q7/rumo1"),
        }
        methods = {method: Method(arg="any", also=[("argument %s" % name, value, reply)
                                                   for name, value in EVERY_KIND.items()])
                   for method, reply in answers.items()}
        self.run_table(host, channel, methods)
        Empty().check(self, self.garbage(host, channel), "unknown method")
        self.finish(host)

    def choosers(self, osascript):
        tools = fake_tools.install_choosers(self.scratch / "bin", osascript=osascript, zenity=True)
        host = self.start_host(env={"PATH": fake_tools.tool_path(tools)})
        image = "plugins.flutter.io/image_picker"
        chosen = Ok(fake_tools.SINGLE_CHOICE)
        too_big = Err("maxWidth and maxHeight are not yet supported by image_picker desktop plugin")
        camera = Err("source camera is not yet supported by image_picker desktop plugin")
        picked = {
            "pickImage": Method(base={"source": 1}, keys={
                "source": ("int32", FAILS, FAILS),
                # Anything but null is a size the desktop cannot honour.
                "maxWidth": ("null", chosen, too_big),
                "maxHeight": ("null", chosen, too_big),
            }, also=[("camera", {"source": 0}, camera), ("no source of ours", {"source": 2}, Ok(None)),
                     ("null sizes", {"source": 1, "maxWidth": None, "maxHeight": None}, chosen),
                     ("camera with a size", {"source": 0, "maxWidth": 100}, camera)]),
            "pickVideo": Method(base={"source": 1}, keys={"source": ("int32", FAILS, FAILS)},
                                also=[("camera", {"source": 0}, camera), ("other source", {"source": 9}, Ok(None))]),
            "retrieve": Method(arg="any", also=[
                ("argument %s" % name, value, Err("retrieve is not supported by desktop image_picker plugin"))
                for name, value in EVERY_KIND.items()]),
        }
        self.run_table(host, image, picked)
        Empty().check(self, self.garbage(host, image), "unknown method")

        files = "miguelruivo.flutter.plugins.filepicker"
        not_bool = Err("invalid format for argument, not a bool")

        def chooser(kind, multiple):
            base = {"allowedExtensions": ["png"], "allowMultipleSelection": multiple}
            chosen = Ok(fake_tools.MULTIPLE_CHOICE if multiple else fake_tools.SINGLE_CHOICE)
            return Method(base=base, keys={
                "allowedExtensions": ("list", chosen,
                                      lambda args: chosen if args["allowedExtensions"] is None else FAILS),
                "allowMultipleSelection": ("bool", not_bool, not_bool),
            }, also=[("extension %s" % name, dict(base, allowedExtensions=[value]), FAILS)
                     for name, value in wrong_kinds("string")]
                # Only "custom" puts the extensions into the chooser's script.
                + [("extension %r" % ext, dict(base, allowedExtensions=[ext]),
                    Err("failed to open dialog picker: invalid extension") if kind == "custom" else chosen)
                   for ext in ('p"ng', "a b", "x}", "../x", "\n", "\\")]
                + [("cancelled", dict(base, allowedExtensions=[fake_tools.CANCEL_EXTENSION]),
                    Ok([] if multiple else "") if kind == "custom" else chosen)])
        for kind in ("any", "audio", "image", "media", "video", "custom"):
            for multiple in (False, True):
                self.run_table(host, files, {kind: chooser(kind, multiple)})
        unknown = Err("failed to get filter: unknown method")
        self.run_table(host, files, {"document": Method(base={"allowMultipleSelection": False},
                                                        not_arg=FAILS, also=[("map", {"allowMultipleSelection": True},
                                                                              unknown)])})
        # The chooser takes every method name; these arguments lack the mode.
        not_bool.check(self, self.garbage(host, files), "unknown method")
        self.finish(host)

    def test_choosers_with_osascript(self):
        self.choosers(osascript=True)

    def test_choosers_with_zenity(self):
        self.choosers(osascript=False)

    def test_url_launcher_and_package_info(self):
        records = self.scratch / "opened"
        tools = fake_tools.install_opener(self.scratch / "bin", records)
        host = self.start_host(path=[tools])
        channel = "plugins.flutter.io/url_launcher"
        methods = {
            "launch": Method(base={"url": "https://example.org/", "useWebView": False}, keys={
                "url": ("string", FAILS, FAILS),
                "useWebView": ("bool", FAILS, FAILS),
            }, also=[("empty url", {"url": ""}, Err("url is empty")),
                     ("empty url, bad useWebView", {"url": "", "useWebView": "yes"}, Err("url is empty")),
                     ("url that reads as an option", {"url": "--help", "useWebView": False}, Err()),
                     ("good", {"url": "https://example.org/", "useWebView": False}, Ok(True)),
                     ("web view", {"url": "https://example.org/", "useWebView": True}, Ok(True))]),
            "canLaunch": Method(base={"url": "x"}, keys={"url": ("string", FAILS, FAILS)},
                                also=[("empty url", {"url": ""}, Ok(False)), ("no scheme", {"url": "not a url"}, Ok(False))]),
            "closeWebView": Method(arg="any", also=[("argument %s" % name, value, Ok(None))
                                                    for name, value in EVERY_KIND.items()]),
        }
        self.run_table(host, channel, methods)
        Empty().check(self, self.garbage(host, channel), "unknown method")
        # Only the good launches reached the opener, each with its one URL.
        launches = fake_tools.wait_opened(records, 2)
        time.sleep(0.5)
        self.assertEqual(fake_tools.opened(records), [["https://example.org/"]] * 2)

        info = "plugins.flutter.io/package_info"
        constant = Ok({"appName": "rumo", "packageName": "com.rumo1.rumo", "version": "0.9.2", "buildNumber": "0.9.2"})
        self.run_table(host, info, {"getAll": Method(arg="any", also=[
            ("argument %s" % name, value, constant) for name, value in EVERY_KIND.items()])})
        Empty().check(self, self.garbage(host, info), "unknown method")
        plus = "dev.fluttercommunity.plus/package_info"
        constant = Ok(dict(constant.value, buildSignature="", installerStore=None))
        self.run_table(host, plus, {"getAll": Method(arg="any", also=[
            ("argument %s" % name, value, constant) for name, value in EVERY_KIND.items()])})
        Empty().check(self, self.garbage(host, plus), "unknown method")
        self.finish(host)

    def test_pigeon_apis(self):
        """The Pigeon APIs of today's packages: every argument of every kind
        (also where a class or an enum belongs), too few arguments, and an
        argument list of every other kind each get [result] or [code,
        message, details]; bytes that do not decode get the empty reply."""
        records = self.scratch / "opened"
        tools = fake_tools.install_choosers(self.scratch / "bin", osascript=False, zenity=True)
        fake_tools.install_opener(tools, records)
        host = self.start_host(env={"PATH": fake_tools.tool_path(tools)})
        pigeon = "dev.flutter.pigeon."
        enum = lambda index: codec.PigeonEnum(129, index)
        prefs_options = codec.PigeonClass(129, [None])
        allowed = codec.PigeonClass(129, [["png"], [], []])
        save_panel = codec.PigeonClass(130, [allowed, "/tmp", "n.png", "Go", True])
        linux_options = codec.PigeonClass(131, [[codec.PigeonClass(130, ["I", ["*.png"], ["image/png"]])],
                                                "/tmp", "n.png", "Go", True])
        # channel: (the API's type bytes, good arguments)
        apis = {
            "shared_preferences_foundation.LegacyUserDefaultsApi.remove": ({}, ["k"]),
            "shared_preferences_foundation.LegacyUserDefaultsApi.setBool": ({}, ["k", True]),
            "shared_preferences_foundation.LegacyUserDefaultsApi.setDouble": ({}, ["k", 1.5]),
            "shared_preferences_foundation.LegacyUserDefaultsApi.setValue": ({}, ["k", "v"]),
            "shared_preferences_foundation.LegacyUserDefaultsApi.getAll": ({}, ["flutter.", ["k"]]),
            "shared_preferences_foundation.LegacyUserDefaultsApi.clear": ({}, ["zz.", None]),
            "shared_preferences_foundation.UserDefaultsApi.set": ({}, ["k", 1, prefs_options]),
            "shared_preferences_foundation.UserDefaultsApi.getValue": ({}, ["k", prefs_options]),
            "shared_preferences_foundation.UserDefaultsApi.getKeys": ({}, [None, prefs_options]),
            "shared_preferences_foundation.UserDefaultsApi.getAll": ({}, [["k"], prefs_options]),
            "shared_preferences_foundation.UserDefaultsApi.clear": ({}, [["zz"], prefs_options]),
            "url_launcher_macos.UrlLauncherApi.canLaunchUrl": ({129: codec.PigeonEnum, 130: codec.PigeonClass},
                                                               ["https://example.org/"]),
            "url_launcher_macos.UrlLauncherApi.launchUrl": ({129: codec.PigeonEnum, 130: codec.PigeonClass},
                                                            ["https://example.org/"]),
            "url_launcher_linux.UrlLauncherApi.canLaunchUrl": ({}, ["https://example.org/"]),
            "url_launcher_linux.UrlLauncherApi.launchUrl": ({}, ["https://example.org/"]),
            "file_selector_macos.FileSelectorApi.displayOpenPanel": (
                {}, [codec.PigeonClass(131, [True, False, True, save_panel])]),
            "file_selector_macos.FileSelectorApi.displaySavePanel": ({}, [save_panel]),
            "file_selector_linux.FileSelectorApi.showFileChooser": ({}, [enum(0), linux_options]),
            "path_provider_foundation.PathProviderApi.getDirectoryPath": ({}, [enum(4)]),
            "path_provider_foundation.PathProviderApi.getContainerPath": ({}, ["group.x"]),
        }
        count = 0
        for name, (types, good) in apis.items():
            channel = pigeon + name
            cases = [("good", good), ("too few", good[:-1]), ("none", [])]
            cases += [("argument %d %s" % (i, kind), good[:i] + [value] + good[i + 1:])
                      for i in range(len(good)) for kind, value in EVERY_KIND.items()]
            cases += [("not a list: %s" % kind, value) for kind, value in EVERY_KIND.items() if kind != "list"]
            for label, args in cases:
                reply = host.pigeon(channel, args, types, timeout=CALL_TIMEOUT)
                what = "%s with %s -> %r" % (channel, label, reply)
                self.assertIsInstance(reply, list, what)
                self.assertIn(len(reply), (1, 3), what)
                if len(reply) == 3:
                    self.assertIsInstance(reply[0], str, what)
                count += 1
            for label, payload in [("unknown type byte", b"\x0c\x01\x90\x00"),
                                   ("truncated", codec.encode_pigeon(good)[:-1]),
                                   ("trailing bytes", codec.encode_pigeon(good) + b"\x00")]:
                reply = host.send_raw(channel, payload, timeout=CALL_TIMEOUT)
                self.assertEqual(reply.payload, b"", "%s: %s got %r" % (channel, label, reply))
        ChannelCase.calls += count
        self.assertIsNone(host.pigeon(pigeon + "url_launcher_linux.UrlLauncherApi.noSuchMethod", ["x"]))
        self.finish(host)

    def test_zip_archive(self):
        channel = "flutter_zip_archive"
        host = self.start_host()
        src = self.scratch / "src"
        src.mkdir()
        (src / "a.txt").write_text("alpha\n")
        archive = self.scratch / "made.zip"
        self.assertEqual(host.call(channel, "zip", {"src": str(src), "dest": str(archive), "password": "pw"}).kind,
                         "success")
        out = self.scratch / "out"
        zip_base = {"src": str(src), "dest": str(self.scratch / "other.zip"), "password": "pw"}
        unzip_base = {"zip": str(archive), "dest": str(out), "password": "pw"}
        invalid = Err("invalid arguments")
        methods = {
            "zip": Method(base=zip_base, not_arg=invalid, keys={
                "src": ("string", Err(), FAILS),
                "dest": ("string", Err(), FAILS),
                "password": ("string", Ok(None), FAILS),
            }),
            "unzip": Method(base=unzip_base, not_arg=invalid, keys={
                "zip": ("string", Err("invalid zip_src"), FAILS),
                "dest": ("string", Err(), FAILS),
                # The empty password cannot decipher the entry.
                "password": ("string", Err(prefix="zip: "), FAILS),
            }, also=[("good", unzip_base, Ok(None)),("empty zip", dict(unzip_base, zip=""), Err("invalid zip_src")),
                     ("no archive", dict(unzip_base, zip=str(self.scratch / "none.zip")), Err()),
                     ("not an archive", dict(unzip_base, zip=str(src / "a.txt")), Err("zip: not a valid zip file"))]),
        }
        before = sorted(str(p.relative_to(self.scratch)) for p in self.scratch.rglob("*"))
        self.run_table(host, channel, methods)
        Empty().check(self, self.garbage(host, channel), "unknown method")
        # Nothing appeared but the two outputs (and what was unpacked into one).
        after = sorted(str(p.relative_to(self.scratch)) for p in self.scratch.rglob("*"))
        self.assertEqual(sorted(set(after) - set(before)), ["other.zip", "out", "out/a.txt"])
        self.assertEqual((out / "a.txt").read_text(), "alpha\n")
        # Written last by the call without a password: encrypted with the
        # empty one (which Info-ZIP takes; Python's zipfile refuses it).
        with zipfile.ZipFile(self.scratch / "other.zip") as z:
            self.assertEqual(z.getinfo("a.txt").flag_bits & 1, 1)
        unpacked = subprocess.run(["unzip", "-p", "-P", "", str(self.scratch / "other.zip"), "a.txt"],
                                  capture_output=True)
        self.assertEqual(unpacked.stdout, b"alpha\n", unpacked.stderr)
        self.finish(host)

    def test_object_storage(self):
        channel = "aliossflutter"
        server, info = oss_test_server.start(str(self.scratch / "server"))
        self.addCleanup(oss_test_server.stop, server)
        host = self.start_host()
        local = self.scratch / "local.txt"
        local.write_text("object body\n")
        secret = {"endpoint": "127.0.0.1:%d" % info["http_port"], "accessKeyId": "test-key-id",
                  "accessKeySecret": "test-key-secret"}
        self.assertEqual(host.call(channel, "secretInit", secret).kind, "success")
        up = {"id": "u", "key": "bad/input.txt", "bucket": "bucket", "file": str(local)}
        down = {"id": "d", "key": "bad/input.txt", "bucket": "bucket", "path": str(self.scratch / "down.txt")}
        self.assertEqual(host.call(channel, "upload", up).kind, "success")
        invalid = Err("invalid arguments")
        no_bucket = Err("bucket name  len is between [3-63],now is 0")

        def transfer(base, path_key):
            return Method(base=base, not_arg=invalid, keys={
                "id": ("string", Ok(None), FAILS),
                "key": ("string", Either(), FAILS),
                "bucket": ("string", no_bucket, FAILS),
                path_key: ("string", Err(), FAILS),
            })
        noop = Method(arg="any", also=[("argument %s" % name, value, Ok(None)) for name, value in EVERY_KIND.items()])
        methods = {name: noop for name in ("init", "signurl", "delete", "doesObjectExist", "asyncHeadObject",
                                           "listObjects")}
        methods["upload"] = transfer(up, "file")
        methods["download"] = transfer(down, "path")
        # Last: a wrong kind may leave the keys read before it stored.
        methods["secretInit"] = Method(base=secret, not_arg=invalid, keys={
            key: ("string", Ok(None), FAILS) for key in secret})
        self.run_table(host, channel, methods)
        Empty().check(self, self.garbage(host, channel), "unknown method")
        self.assertEqual((self.scratch / "down.txt").read_text(), "object body\n")
        # The credentials never reach the output, whatever the input did.
        self.assertNotIn("test-key-secret", host.stdout() + host.stderr())
        self.finish(host)


class SystemChannels(ChannelCase):
    """The shell's own channels: JSON calls whose arguments are of every JSON
    kind, and bytes that are no JSON at all."""

    JSON_KINDS = [None, True, 0, -1, 2.5, "", "text", [], [1, "a"], {}, {"text": 5}, {"label": None},
                  [None, None], {"selectionBase": "x", "text": []}]
    CALLS = {
        "flutter/platform": ["Clipboard.setData", "Clipboard.getData", "Clipboard.hasStrings",
                             "SystemChrome.setApplicationSwitcherDescription", "SystemSound.play",
                             "noSuchMethod"],
        "flutter/textinput": ["TextInput.setClient", "TextInput.setEditingState", "TextInput.clearClient",
                              "TextInput.show", "TextInput.hide", "TextInput.setEditableSizeAndTransform",
                              "noSuchMethod"],
        "flutter/navigation": ["routeUpdated", "pushRoute", "popRoute", "noSuchMethod"],
    }

    def test_json_channels(self):
        host = self.start_host()
        host.wait_event("frame")
        for channel, methods in self.CALLS.items():
            for method in methods:
                for args in self.JSON_KINDS:
                    reply = host.send_raw(channel, jsoncodec.encode_method_call(method, args), timeout=CALL_TIMEOUT)
                    what = "%s %s %r -> %r" % (channel, method, args, reply.payload)
                    if reply.payload:
                        kind, _ = jsoncodec.decode_envelope(reply.payload)
                        self.assertIn(kind, ("success", "error"), what)
            for payload in (b"", b"{", b"\xff\xfe", b"null", b"[]", b'{"method": 5}', b'{"args": 1}', b'"text"',
                            json.dumps({"method": "Clipboard.setData", "args": {"text": "x" * 70000}})[:-3].encode()):
                reply = host.send_raw(channel, payload, timeout=CALL_TIMEOUT)
                self.assertEqual(reply.payload, b"", "%s %r" % (channel, payload))
        # The channels the Flutter side only listens on, and accessibility.
        for channel in ("flutter/keyevent", "flutter/lifecycle", "flutter/accessibility"):
            for payload in (b"", b"\x00", b"{}", b"AppLifecycleState.paused", codec.encode({"type": "announce"}),
                            bytes(range(256))):
                reply = host.send_raw(channel, payload, timeout=CALL_TIMEOUT)
                self.assertIn(reply.payload, (b"", b"\x00"), "%s %r" % (channel, payload))
        # An unknown channel, with a name of every length the frame allows.
        for name in ("", "x", "no/such/channel", "é" * 300):
            reply = host.send_raw(name, codec.encode_method_call("m", None), timeout=CALL_TIMEOUT)
            self.assertEqual(reply.payload, b"", name)
        self.finish(host)

    def test_json_nested_100000_deep(self):
        """Arguments nested far deeper than any codec takes are a message that
        cannot be decoded (the empty reply), on every JSON channel and for
        any method; the channel goes on serving. The framework's answer to
        "System.requestAppExit" nested so deep reads as no answer: exit."""
        depth = 100000
        deep = {
            "arrays": b"[" * depth + b"]" * depth,
            "objects": b'{"a":' * depth + b"1" + b"}" * depth,
            "mixed": b'[{"a":' * (depth // 2) + b"null" + b"}]" * (depth // 2),
        }
        calls = [("flutter/platform", "Clipboard.setData", "Clipboard.hasStrings"),
                 ("flutter/platform", "noSuchMethod", "Clipboard.hasStrings"),
                 ("flutter/textinput", "TextInput.setClient", "TextInput.clearClient"),
                 ("flutter/textinput", "TextInput.setEditingState", "TextInput.clearClient"),
                 ("flutter/navigation", "routeUpdated", "routeInformationUpdated")]
        host = self.start_host()
        host.wait_event("frame")
        for channel, method, normal in calls:
            for kind, args in deep.items():
                what = "%s %s with %s %d deep" % (channel, method, kind, depth)
                payload = b'{"method":"%s","args":%s}' % (method.encode(), args)
                self.assertEqual(host.send_raw(channel, payload, timeout=CALL_TIMEOUT).payload, b"", what)
                reply = host.send_raw(channel, jsoncodec.encode_method_call(normal, None), timeout=CALL_TIMEOUT)
                self.assertEqual(jsoncodec.decode_envelope(reply.payload)[0], "success", what)
            # The whole message, not just its arguments.
            self.assertEqual(host.send_raw(channel, deep["arrays"], timeout=CALL_TIMEOUT).payload, b"", channel)
        self.assertEqual(host.call("plugins.flutter.io/package_info", "getAll").kind, "success")

        platform = "flutter/platform"
        host.send_raw(platform, jsoncodec.encode_method_call("System.initializationComplete", None))
        host.set_answer(platform, b"[" + deep["objects"] + b"]", method="System.requestAppExit")
        reply = host.send_message(platform, jsoncodec.encode_method_call("System.exitApplication",
                                                                          {"type": "cancelable"}))
        status, _, stderr = host.wait()
        self.assertEqual(status, 0, stderr[-3000:])
        self.assertEqual(jsoncodec.decode_envelope(reply.result(10)), ("success", {"response": "exit"}))
        self.assertEqual(len([m for m in host.messages(platform) if m.method == "System.requestAppExit"]), 1)

    def test_raw_frames_of_odd_sizes(self):
        """Large and empty payloads on a standard channel: answered, not fatal."""
        host = self.start_host()
        channel = "plugins.flutter.io/shared_preferences"
        big = "v" * (4 << 20)
        reply = host.call(channel, "setString", {"key": "flutter.big", "value": big}, timeout=60)
        self.assertEqual((reply.kind, reply.value), ("success", True))
        reply = host.call(channel, "getAll", timeout=60)
        self.assertEqual(len(reply.value["flutter.big"]), len(big))
        # A list whose size claims more elements than there are bytes.
        reply = host.send_raw(channel, codec.encode("setString") + b"\x0c\xff\xff\xff\xff\x0f", timeout=CALL_TIMEOUT)
        self.assertEqual(reply.payload, b"")
        # A typed list whose length overflows when multiplied by its element size.
        reply = host.send_raw(channel, codec.encode("setString") + b"\x0b\xff\xff\xff\xff\x1f" + bytes(8),
                              timeout=CALL_TIMEOUT)
        self.assertEqual(reply.payload, b"")
        # Deep nesting: a list in a list ... 100000 deep.
        deep = codec.encode("setString") + b"\x0c\x01" * 100000 + b"\x00"
        reply = host.send_raw(channel, deep, timeout=CALL_TIMEOUT)
        self.assertEqual(reply.kind, "empty", reply)
        self.finish(host)


def tearDownModule():
    print("\nbad input: %d table calls checked" % ChannelCase.calls, file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
