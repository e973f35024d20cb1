"""The identity options and the installable package: a build configured with
every option set to a value of its own, packed by scripts/package, checked
with Debian's and freedesktop's tools, unpacked and started through the
driver. Also: a bad option value stops the configure step, naming it.

Builds a release tree of its own (RUMO_PACKAGE_TEST_BUILD_DIR, kept between
runs so that a second run only rebuilds what changed); runs in the release
pass only."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib
from pathlib import Path

from rumo_driver import Host, screen

REPO = Path(__file__).resolve().parents[2]

NAME = "rumo-notes"
TITLE = "Notes & Co <Test>"
SUMMARY = "Keeps notes \"safe\" & sound"
VENDOR = "Example Vendor"
DIRECTORY = "notes.data"
ORGANIZATION = "org.example.test"
APP_ID = ORGANIZATION + "." + NAME
VERSION = "2.10.3"
MAINTAINER = "Notes Maintainers <notes@example.org>"
WIDTH, HEIGHT = 900, 600
ICON_SIZE = 48


def png(size):
    """A square RGBA PNG of one colour."""
    row = b"\x00" + b"\x20\x80\xc0\xff" * size
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def scratch(test):
    path = Path(tempfile.mkdtemp(prefix="rumo-package-"))
    test.addCleanup(shutil.rmtree, path, True)
    return path


def ccache_env(env, build_dir):
    """Compiles through ccache when it is installed and nothing else is set,
    with paths relative to the checkout's parent so that a build tree beside
    build/ shares its cache entries."""
    if shutil.which("ccache") and not env.get("CMAKE_CXX_COMPILER_LAUNCHER"):
        env.update(CMAKE_C_COMPILER_LAUNCHER="ccache", CMAKE_CXX_COMPILER_LAUNCHER="ccache")
        env.setdefault("CCACHE_BASEDIR", os.path.commonpath([str(REPO), str(Path(build_dir).parent)]))
        env.setdefault("CCACHE_NOHASHDIR", "true")
    return env


class BadOptionValues(unittest.TestCase):
    def test_the_configure_step_stops_naming_the_option(self):
        icon_dir = scratch(self)
        (icon_dir / "icon.jpg").write_bytes(b"\xff\xd8\xff\xe0 not a png")
        cases = [
            ("RUMO_APP_VENDOR", ""),
            ("RUMO_APP_DIRECTORY_NAME", ""),
            ("RUMO_APP_DIRECTORY_NAME", "a/b"),
            ("RUMO_APP_VERSION", "1.2-beta"),
            ("RUMO_APP_VERSION", "v1"),
            ("RUMO_APP_ICON", str(icon_dir / "missing.png")),
            ("RUMO_APP_ICON", str(icon_dir / "icon.jpg")),
            ("RUMO_APP_NAME", "My App"),
            ("RUMO_APP_ORGANIZATION", "example"),
            ("RUMO_WINDOW_WIDTH", "0"),
        ]
        # One tree for every case: the compiler is looked at once.
        build = scratch(self) / "build"
        for option, value in cases:
            with self.subTest(option=option, value=value):
                result = run(["cmake", "-S", str(REPO), "-B", str(build), "-G", "Ninja",
                              "-URUMO_APP_*", "-URUMO_WINDOW_*", "-DRUMO_BUILD_TESTS=OFF",
                              "-DRUMO_BUILD_BENCH=OFF", "-D%s=%s" % (option, value)], timeout=300)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                message = " ".join(result.stderr.split())  # CMake wraps long messages
                self.assertIn("%s:" % option, message)
                self.assertIn('(got "%s")' % value, message)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="rumo-package-"))
        build_dir = os.environ.get("RUMO_PACKAGE_TEST_BUILD_DIR") or str(cls.tmp / "build")
        icon = cls.tmp / "icon.png"
        icon.write_bytes(png(ICON_SIZE))
        # The application's files, laid out as `flutter build linux` does.
        app = cls.tmp / "app"
        shutil.copytree(REPO / "cmd" / "flutter_app" / "flutter_assets", app / "data" / "flutter_assets")
        (app / "data" / "flutter_assets" / "kernel_blob.bin").write_bytes(b"the application's kernel")
        shutil.copy(REPO / "cmd" / "flutter_app" / "icudtl.dat", app / "data" / "icudtl.dat")
        env = dict(os.environ,
                   RUMO_APP_NAME=NAME, RUMO_APP_TITLE=TITLE, RUMO_APP_SUMMARY=SUMMARY,
                   RUMO_APP_VENDOR=VENDOR, RUMO_APP_DIRECTORY_NAME=DIRECTORY,
                   RUMO_APP_ORGANIZATION=ORGANIZATION, RUMO_APP_VERSION=VERSION,
                   RUMO_APP_MAINTAINER=MAINTAINER, RUMO_APP_ICON=str(icon),
                   RUMO_WINDOW_WIDTH=str(WIDTH), RUMO_WINDOW_HEIGHT=str(HEIGHT),
                   RUMO_PACKAGE_BUILD_DIR=build_dir, RUMO_PACKAGE_OUTPUT_DIR=str(cls.tmp / "out"))
        env.pop("RUMO_FLUTTER_ENGINE", None)
        ccache_env(env, build_dir)
        result = run([str(REPO / "scripts" / "package"), "--flutter-build", str(app)], env=env, timeout=3000)
        if result.returncode != 0:
            shutil.rmtree(cls.tmp, True)
            raise AssertionError("scripts/package failed (%d)\n--- stdout\n%s--- stderr\n%s"
                                 % (result.returncode, result.stdout, result.stderr[-6000:]))
        cls.deb = cls.tmp / "out" / ("%s_%s_amd64.deb" % (NAME, VERSION))
        cls.printed = result.stdout
        cls.build_dir = Path(build_dir)
        cls.root = cls.tmp / "root"
        subprocess.run(["dpkg", "-x", str(cls.deb), str(cls.root)], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def test_the_package_file_and_its_control_fields(self):
        self.assertEqual(self.printed.strip().splitlines()[-1], str(self.deb))
        fields = {}
        for field in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Description"):
            fields[field] = run(["dpkg-deb", "-f", str(self.deb), field], check=True).stdout.strip()
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"], fields["Maintainer"]),
                         (NAME, VERSION, "amd64", MAINTAINER))
        self.assertEqual(fields["Description"].splitlines()[0], SUMMARY)
        # Computed from the binaries: the C library and the window system's.
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        for library in ("libc6", "libglfw3", "libstdc++6"):
            self.assertIn(library, depends, fields["Depends"])

    def test_what_the_package_holds(self):
        listing = run(["dpkg-deb", "-c", str(self.deb)], check=True).stdout
        entries = {}
        for line in listing.splitlines():
            path = line.split(None, 5)[5]
            target = None
            if " -> " in path:
                path, target = path.split(" -> ")
            entries[path.rstrip("/")] = (line[0], target)
        lib = "./usr/lib/%s" % NAME
        self.assertEqual(entries["./usr/bin/%s" % NAME], ("l", "../lib/%s/%s" % (NAME, NAME)))
        for path in (lib + "/" + NAME, lib + "/libflutter_engine.so", lib + "/icudtl.dat",
                     lib + "/assets/icon.png", lib + "/flutter_assets/kernel_blob.bin",
                     lib + "/flutter_assets/AssetManifest.json",
                     "./usr/share/applications/%s.desktop" % APP_ID,
                     "./usr/share/metainfo/%s.metainfo.xml" % APP_ID,
                     "./usr/share/icons/hicolor/%dx%d/apps/%s.png" % (ICON_SIZE, ICON_SIZE, APP_ID),
                     "./usr/share/doc/%s/copyright" % NAME, "./usr/share/doc/%s/changelog.gz" % NAME,
                     "./usr/share/man/man1/%s.1.gz" % NAME):
            with self.subTest(path=path):
                self.assertEqual(entries.get(path, (None,))[0], "-", listing)
        # The icon is the one configured, in the bundle and in the theme.
        self.assertEqual((self.root / lib / "assets" / "icon.png").read_bytes(), png(ICON_SIZE))
        self.assertEqual((self.root / ("usr/share/icons/hicolor/%dx%d/apps/%s.png"
                                       % (ICON_SIZE, ICON_SIZE, APP_ID))).read_bytes(), png(ICON_SIZE))
        # Nothing but the application's: /usr/bin holds the link alone, and
        # the bundle only what the host runs with.
        self.assertEqual(sorted(p for p in entries if p.startswith("./usr/bin/")), ["./usr/bin/" + NAME])
        self.assertEqual(sorted(p[len(lib) + 1:] for p in entries if p.startswith(lib + "/") and p.count("/") == 4),
                         sorted([NAME, "assets", "flutter_assets", "icudtl.dat", "libflutter_engine.so"]))
        # Binaries are stripped.
        for binary in (lib + "/" + NAME, lib + "/libflutter_engine.so"):
            self.assertIn("stripped", run(["file", str(self.root / binary)]).stdout)
            self.assertNotIn("not stripped", run(["file", str(self.root / binary)]).stdout)

    def test_desktop_entry(self):
        entry = self.root / ("usr/share/applications/%s.desktop" % APP_ID)
        lines = entry.read_text().splitlines()
        for line in ("Name=%s" % TITLE, "Comment=%s" % SUMMARY, "Exec=%s" % NAME, "Icon=%s" % APP_ID,
                     "Type=Application", "StartupWMClass=%s" % NAME):
            self.assertIn(line, lines)
        # The same as the build tree generated.
        self.assertEqual(entry.read_text(), (self.build_dir / "packaging" / (APP_ID + ".desktop")).read_text())
        result = run(["desktop-file-validate", str(entry)])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_appstream_metadata(self):
        metainfo = self.root / ("usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        text = metainfo.read_text()
        for fragment in ("<id>%s</id>" % APP_ID, "<name>Notes &amp; Co &lt;Test&gt;</name>",
                         "<summary>Keeps notes \"safe\" &amp; sound</summary>",
                         '<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID,
                         '<release version="%s"' % VERSION, "<binary>%s</binary>" % NAME):
            self.assertIn(fragment, text)
        result = run(["appstreamcli", "validate", "--no-net", "--no-color", str(metainfo)])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("E:", result.stdout)

    def test_lintian_finds_no_errors(self):
        result = run(["lintian", "--tag-display-limit", "0", str(self.deb)], timeout=600)
        lines = (result.stdout + result.stderr).splitlines()
        errors = [l for l in lines if l.startswith("E:")]
        self.assertEqual(errors, [], "\n".join(lines))
        warnings = [l for l in lines if l.startswith("W:")]
        if warnings:
            print("lintian warnings:\n" + "\n".join(warnings))

    def test_the_installed_host_runs_as_the_application(self):
        link = self.root / "usr" / "bin" / NAME
        with Host(bundle=self.root / "usr" / "lib" / NAME, executable=link, argv0=str(link)) as host:
            metrics = host.wait_event("window_metrics")
            self.assertEqual((metrics["width"], metrics["height"]), (WIDTH, HEIGHT))
            run_event = host.wait_event("run")
            # The application's name as the engine's program name, and as
            # the window's class, which the desktop entry's StartupWMClass names.
            self.assertEqual(run_event["args"][0], NAME)
            host.wait_event("frame")
            window = screen.wait_for_window(host.display_name, "Loading..")
            self.assertEqual(screen.window_class(host.display_name, window.id), (NAME, NAME))
            bundle = (self.root / "usr" / "lib" / NAME).resolve()
            self.assertEqual(os.path.realpath(run_event["assets_path"]), str(bundle / "flutter_assets"))
            info = host.call("plugins.flutter.io/package_info", "getAll")
            self.assertEqual(info.value, {"appName": NAME, "packageName": APP_ID, "version": VERSION,
                                          "buildNumber": VERSION})
            support = host.call("plugins.flutter.io/path_provider", "getApplicationSupportDirectory")
            self.assertEqual(support.value,
                             "%s/Library/Application Support/%s/%s" % (host.home, VENDOR, DIRECTORY))
            # The preferences are stored under the same two names.
            stored = host.call("plugins.flutter.io/shared_preferences", "setBool",
                               {"key": "flutter.k", "value": True})
            self.assertEqual((stored.kind, stored.value), ("success", True))
            self.assertTrue((host.home / "Library" / "Application Support" / VENDOR / DIRECTORY
                             / "shared_preferences.leveldb").is_dir())
            greeting = host.call("rumo.example/greeting", "greet", {"name": "Ada"})
            self.assertEqual(greeting.value, "Hello, Ada!")
            status, _, _ = host.close()
            self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
