"""An application laid out in the bundle, as the README tells it: the build
keeps its files, the host finds its compiled code however it is started, and
a missing file stops the start with a line that names it."""

import os
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from rumo_driver import Host, copy_bundle, default_bundle

AOT = {"RUMO_ENGINE_AOT": "1"}
SWITCH = "--aot-shared-library-name="


def scratch_dir(test):
    path = Path(tempfile.mkdtemp(prefix="rumo-e2e-"))
    test.addCleanup(shutil.rmtree, path, True)
    return path


def layout_command(bundle, manifest):
    """The build's own step that lays out the bundle (from its build.ninja),
    pointed at another bundle directory and manifest."""
    build = default_bundle().resolve().parent
    out = subprocess.run(["ninja", "-C", str(build), "-t", "commands", "rumo_bundle_files"],
                         capture_output=True, text=True, check=True).stdout
    line = [l for l in out.splitlines() if "lay_out_bundle.cmake" in l][-1]
    # "cd <dir> && cmake -D... -P ...": the cmake command alone.
    words = shlex.split(line.split("&&")[-1])
    retargeted = []
    for word in words:
        if word.startswith("-DBUNDLE="):
            word = "-DBUNDLE=%s" % bundle
        elif word.startswith("-DMANIFEST="):
            word = "-DMANIFEST=%s" % manifest
        retargeted.append(word)
    return retargeted


class RebuildKeepsTheApplication(unittest.TestCase):
    def test_files_laid_out_by_hand_survive_a_rebuild(self):
        root = scratch_dir(self)
        bundle, manifest = root / "bundle", root / "manifest.txt"
        command = layout_command(bundle, manifest)
        run = lambda: subprocess.run(command, capture_output=True, text=True, check=True)
        run()
        demo_icu = (bundle / "icudtl.dat").read_bytes()
        demo_assets = sorted(p.name for p in (bundle / "flutter_assets").iterdir())
        self.assertTrue((bundle / "assets" / "icon.png").is_file())

        # The application replaces the demo's files.
        shutil.rmtree(bundle / "flutter_assets")
        (bundle / "flutter_assets").mkdir()
        (bundle / "flutter_assets" / "kernel_blob.bin").write_bytes(b"the app's kernel")
        (bundle / "flutter_assets" / "AssetManifest.json").write_text('{"app": []}')
        (bundle / "icudtl.dat").write_bytes(b"the engine's ICU data" * 1000)
        out = run().stdout
        self.assertEqual((bundle / "icudtl.dat").read_bytes(), b"the engine's ICU data" * 1000)
        self.assertEqual(sorted(p.name for p in (bundle / "flutter_assets").iterdir()),
                         ["AssetManifest.json", "kernel_blob.bin"], "no demo file mixed in")
        self.assertEqual((bundle / "flutter_assets" / "AssetManifest.json").read_text(), '{"app": []}')
        self.assertIn("keeping %s/icudtl.dat" % bundle, out)

        # The build's own files are still the build's: a removed icon comes
        # back, and so do the demo's files once the application's are gone.
        (bundle / "assets" / "icon.png").unlink()
        (bundle / "icudtl.dat").unlink()
        shutil.rmtree(bundle / "flutter_assets")
        run()
        self.assertTrue((bundle / "assets" / "icon.png").is_file())
        self.assertEqual((bundle / "icudtl.dat").read_bytes(), demo_icu)
        self.assertEqual(sorted(p.name for p in (bundle / "flutter_assets").iterdir()), demo_assets)

        # A demo file edited by hand is no longer the build's either.
        (bundle / "icudtl.dat").write_bytes(demo_icu + b"edited")
        run()
        self.assertEqual((bundle / "icudtl.dat").read_bytes(), demo_icu + b"edited")


class CompiledCodeLookup(unittest.TestCase):
    """An ahead-of-time engine gets libapp.so from beside the path the host
    was started by (a bare name found through PATH), else from beside the
    resolved executable."""

    def run_event(self, **options):
        with Host(env=AOT, **options) as host:
            run = host.wait_event("run")
            self.assertTrue(run["aot"], run)
            switches = [a for a in run["args"] if a.startswith(SWITCH)]
            self.assertEqual(host.close()[0], 0)
            return switches

    def test_started_through_path_and_through_links(self):
        root = scratch_dir(self)
        bundle = copy_bundle(root / "bundle")
        (bundle / "libapp.so").write_bytes(b"compiled application code")
        beside_bundle = SWITCH + str(bundle.resolve() / "libapp.so")
        links = root / "bin"
        links.mkdir()
        (links / "app").symlink_to(os.path.relpath(bundle / "rumo", links))
        elsewhere = root / "elsewhere"
        elsewhere.mkdir()
        cases = [
            ("a bare name found through PATH", dict(argv0="rumo", path=[bundle], cwd=elsewhere)),
            ("a link in another folder", dict(executable=links / "app", argv0=str(links / "app"), cwd=elsewhere)),
            ("a link found through PATH", dict(executable=links / "app", argv0="app", path=[links], cwd=elsewhere)),
        ]
        for what, options in cases:
            with self.subTest(what):
                self.assertEqual(self.run_event(bundle=bundle, **options), [beside_bundle])

        # Compiled code beside the link is the link's own and comes first.
        (links / "libapp.so").write_bytes(b"the link's compiled code")
        self.assertEqual(self.run_event(bundle=bundle, executable=links / "app", argv0="app", path=[links],
                                        cwd=elsewhere),
                         [SWITCH + str(links / "libapp.so")])

    def test_missing_compiled_code_names_both_places(self):
        root = scratch_dir(self)
        bundle = copy_bundle(root / "bundle")
        links = root / "bin"
        links.mkdir()
        (links / "app").symlink_to(bundle / "rumo")
        run = Host(bundle=bundle, executable=links / "app", argv0="app", path=[links], env=AOT).run_to_exit()
        self.assertEqual(run.status, 1, run)
        self.assertEqual(run.stdout,
                         "error: the Flutter application's compiled code is missing: %s "
                         "(nor beside the executable: %s)\n"
                         % (links / "libapp.so", bundle.resolve() / "libapp.so"), run)


class MissingApplicationFiles(unittest.TestCase):
    def test_a_missing_file_is_named(self):
        cases = [
            ("icudtl.dat", "error: the engine's ICU data is missing: {bundle}/icudtl.dat"),
            ("flutter_assets", "error: the Flutter application's assets are missing: {bundle}/flutter_assets"),
        ]
        for name, line in cases:
            with self.subTest(name):
                root = scratch_dir(self)
                bundle = copy_bundle(root / "bundle")
                target = bundle / name
                shutil.rmtree(target) if target.is_dir() else target.unlink()
                run = Host(bundle=bundle).run_to_exit()
                self.assertEqual(run.status, 1, run)
                self.assertEqual(run.stdout, line.format(bundle=bundle.resolve()) + "\n", run)
                self.assertNotIn("invalid arguments", run.stdout + run.stderr)


@unittest.skipUnless(os.environ.get("RUMO_GLFW_RECORD_LIB"),
                     "RUMO_GLFW_RECORD_LIB is unset: run through ctest, which builds the library")
class StartFailuresTakeDownTheWindowSystem(unittest.TestCase):
    """A start that fails once the window is open ends with the line and the
    status it always had, and with every window destroyed and GLFW
    terminated last (the preloaded library records the calls)."""

    def test_each_failure_takes_down_the_window_system(self):
        def remove(name):
            return lambda bundle: (shutil.rmtree if (bundle / name).is_dir() else os.unlink)(bundle / name)

        kernel = "flutter_assets/kernel_blob.bin"
        cases = [
            ("missing assets", remove("flutter_assets"), {},
             "error: the Flutter application's assets are missing: {bundle}/flutter_assets"),
            ("missing kernel snapshot", remove(kernel), {},
             "error: the Flutter application's kernel snapshot is missing: {bundle}/%s "
             "(`flutter build bundle` makes it)" % kernel),
            ("missing compiled code", None, AOT,
             "error: the Flutter application's compiled code is missing: {bundle}/libapp.so"),
            # The stand-in engine fails to start when its Flutter side is not there.
            ("engine refuses to start", None, {"RUMO_ENGINE_SOCKET": "{root}/nobody.sock"},
             "error: the engine could not be started: engine run returned: internal inconsistency"),
        ]
        asan = os.environ.get("ASAN_OPTIONS", "")
        for what, damage, env, line in cases:
            with self.subTest(what):
                root = scratch_dir(self)
                bundle = copy_bundle(root / "bundle")
                if damage:
                    damage(bundle)
                record = root / "glfw.txt"
                env = {k: v.format(root=root) for k, v in env.items()}
                env.update({"LD_PRELOAD": os.environ["RUMO_GLFW_RECORD_LIB"], "RUMO_GLFW_RECORD": str(record),
                            "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"})
                run = Host(bundle=bundle, env=env).run_to_exit()
                self.assertEqual(run.status, 1, run)
                self.assertEqual(run.stdout, line.format(bundle=bundle.resolve()) + "\n", run)
                calls = record.read_text().split("\n")[:-1]
                created = sorted(c.split()[1] for c in calls if c.startswith("create "))
                destroyed = sorted(c.split()[1] for c in calls if c.startswith("destroy "))
                self.assertTrue(created, calls)
                self.assertEqual(destroyed, created, calls)
                self.assertEqual(calls[-1], "terminate", calls)


if __name__ == "__main__":
    unittest.main()
