"""The path channel end to end: the directories the host replies for the
environment it was started with (HOME and the XDG variables)."""

import shutil
import tempfile
import unittest

from rumo_driver import Host, run_host

CHANNEL = "plugins.flutter.io/path_provider"
NOT_SUPPORTED = "This channel is not supported"


def paths(host):
    """The replies of the four per-user methods and the library method."""
    replies = {}
    for method in ("getTemporaryDirectory", "getApplicationSupportDirectory", "getApplicationDocumentsDirectory",
                   "getDownloadsDirectory", "getLibraryDirectory"):
        reply = host.call(CHANNEL, method)
        assert reply.kind == "success", (method, reply)
        replies[method] = reply.value
    return replies


class PathChannel(unittest.TestCase):
    def test_home_set_and_no_xdg_variables(self):
        with Host() as host:
            home = str(host.home)
            self.assertEqual(paths(host), {
                "getTemporaryDirectory": home + "/Library/Caches/q7/rumo1",
                "getApplicationSupportDirectory": home + "/Library/Application Support/q7/rumo1",
                # Documents: under Library/Preferences, not the Documents folder.
                "getApplicationDocumentsDirectory": home + "/Library/Preferences/q7/rumo1",
                "getDownloadsDirectory": home + "/Downloads",
                "getLibraryDirectory": "/Library/",
            })

    def test_xdg_variables_given_at_start(self):
        host = Host()
        data = str(host.file("data"))
        downloads = str(host.file("dl"))
        host.env.update({
            "XDG_CACHE_HOME": "~/cache//",             # under home, cleaned
            "XDG_DATA_HOME": data + "//sub/",          # absolute, cleaned by the join
            "XDG_CONFIG_HOME": "relative/config",      # relative: ignored
            "XDG_DOWNLOAD_DIR": downloads + "//x/",    # returned exactly as set
            "XDG_DOCUMENTS_DIR": "/elsewhere",         # plays no part
        })
        with host:
            home = str(host.home)
            self.assertEqual(paths(host), {
                "getTemporaryDirectory": home + "/cache/q7/rumo1",
                "getApplicationSupportDirectory": data + "/sub/q7/rumo1",
                "getApplicationDocumentsDirectory": home + "/Library/Preferences/q7/rumo1",
                "getDownloadsDirectory": downloads + "//x/",
                "getLibraryDirectory": "/Library/",
            })

    def test_application_cache_directory_follows_the_cache_home(self):
        cache = tempfile.mkdtemp(prefix="rumo-e2e-cache-")
        self.addCleanup(shutil.rmtree, cache, True)
        for env, expected in [({}, "{home}/Library/Caches/q7/rumo1"),
                              ({"XDG_CACHE_HOME": "~/c//"}, "{home}/c/q7/rumo1"),
                              ({"XDG_CACHE_HOME": "$HOME/x/"}, "{home}/x/q7/rumo1"),
                              ({"XDG_CACHE_HOME": cache + "//"}, cache + "/q7/rumo1"),
                              ({"XDG_CACHE_HOME": "relative/cache", "XDG_DATA_HOME": cache},
                               "{home}/Library/Caches/q7/rumo1")]:
            with self.subTest(env=env):
                with Host(env=env) as host:
                    reply = host.call(CHANNEL, "getApplicationCacheDirectory", {"ignored": 1})
                    self.assertEqual((reply.kind, reply.value), ("success", expected.format(home=host.home)))
                    # The same directory as the temporary one.
                    self.assertEqual(host.call(CHANNEL, "getTemporaryDirectory").value, reply.value)

    def test_home_variable_form(self):
        with Host(env={"XDG_CONFIG_HOME": "$HOME/conf/", "XDG_DOWNLOAD_DIR": "~/dl/"}) as host:
            home = str(host.home)
            self.assertEqual(host.call(CHANNEL, "getApplicationDocumentsDirectory").value,
                             home + "/conf/q7/rumo1")
            self.assertEqual(host.call(CHANNEL, "getDownloadsDirectory").value, home + "/dl")

    def test_home_unset_ends_the_start_before_paths_are_served(self):
        # Without HOME the preferences store has no place, so the host does
        # not start; the relative replies the path channel would give then are
        # covered by its unit tests.
        result = run_host(env={"HOME": None, "XDG_CACHE_HOME": "~/cache"}, timeout=60)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout.splitlines(), [
            "failed to initialize plugin SharedPreferencesPlugin: "
            "failed to resolve user config dir: $HOME is not defined"])

    def test_replies_stay_those_of_the_start(self):
        # The environment is the host's from its start; whatever runs later in
        # the process, every reply is the one computed then.
        host = Host()
        cache = str(host.file("cache"))
        host.env["XDG_CACHE_HOME"] = cache
        with host:
            first = paths(host)
            self.assertEqual(first["getTemporaryDirectory"], cache + "/q7/rumo1")
            futures = [host.call_async(CHANNEL, "getTemporaryDirectory") for _ in range(20)]
            for future in futures:
                reply = future.result(30)
                self.assertEqual((reply.kind, reply.value), ("success", cache + "/q7/rumo1"))
            self.assertEqual(paths(host), first)

    def test_unsupported_and_unknown_methods(self):
        with Host() as host:
            for method in ("getStorageDirectory", "getExternalCacheDirectories", "getExternalStorageDirectories"):
                with self.subTest(method=method):
                    reply = host.call(CHANNEL, method, {"type": 0})
                    self.assertEqual((reply.kind, reply.code, reply.message, reply.details),
                                     ("error", "error", NOT_SUPPORTED, None))
            self.assertEqual(host.call(CHANNEL, "getDocumentsDirectory").kind, "empty")
            # Arguments are ignored.
            reply = host.call(CHANNEL, "getLibraryDirectory", [1, "two", {"three": 3}])
            self.assertEqual((reply.kind, reply.value), ("success", "/Library/"))


if __name__ == "__main__":
    unittest.main()
