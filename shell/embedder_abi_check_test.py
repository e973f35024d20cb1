"""The check that holds our declarations of the engine's ABI to an embedder
SDK's header (shell/embedder_abi_check.cpp), tried against stand-in SDK
headers: one that agrees with ours passes, and each kind of drift stops the
compile with the name of what drifted.

The stand-in SDK header is our own header under another include guard, so
that it declares the same ABI in the global namespace; the drifts are edits
of it.

    embedder_abi_check_test.py <c++ compiler> <source root>
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

COMPILER, ROOT = sys.argv[1], Path(sys.argv[2])
del sys.argv[1:3]
OURS = (ROOT / "shell" / "flutter_embedder_abi.h").read_text()
CHECK = ROOT / "shell" / "embedder_abi_check.cpp"


def sdk_header(*edits):
    text = OURS.replace("RUMO_SHELL_FLUTTER_EMBEDDER_ABI_H_", "STANDIN_SDK_FLUTTER_EMBEDDER_H_")
    for old, new in edits:
        assert old in text, old
        text = text.replace(old, new, 1)
    return text


def compile_check(header):
    with tempfile.TemporaryDirectory(prefix="rumo-abi-sdk-") as sdk:
        Path(sdk, "flutter_embedder.h").write_text(header)
        run = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", "-I", str(ROOT), "-isystem", sdk, str(CHECK)],
                             capture_output=True, text=True)
        return run.returncode, run.stderr


class EmbedderAbiCheck(unittest.TestCase):
    def test_agreeing_header_passes(self):
        status, errors = compile_check(sdk_header())
        self.assertEqual(status, 0, errors)

    def test_newer_sdk_with_members_appended_passes(self):
        # The ABI grows only at the end of structs with struct_size.
        status, errors = compile_check(sdk_header(
            ("  const FlutterCustomTaskRunners* custom_task_runners;\n",
             "  const FlutterCustomTaskRunners* custom_task_runners;\n  bool shutdown_dart_vm_when_done;\n"),
            ("  size_t top;\n", "  size_t top;\n  double physical_view_inset_top;\n")))
        self.assertEqual(status, 0, errors)

    def test_each_drift_stops_the_build_naming_it(self):
        cases = [
            ("a member inserted", ("  int32_t device;\n", "  int32_t device;\n  int32_t extra;\n"),
             "offset of FlutterPointerEvent::signal_kind differs"),
            ("a member of another size", ("  uint32_t name;\n", "  uint64_t name;\n"),
             "size of FlutterOpenGLTexture::name differs"),
            ("a struct without struct_size grown", ("  uint64_t task;\n", "  uint64_t task;\n  void* more;\n"),
             "size of FlutterTask differs"),
            ("an enumerator renumbered", ("  kHover = 6,\n", "  kHover = 7,\n"), "value of kHover differs"),
            ("another ABI version", ("#define FLUTTER_ENGINE_VERSION 1\n", "#define FLUTTER_ENGINE_VERSION 2\n"),
             "embedder ABI version"),
        ]
        for what, edit, message in cases:
            with self.subTest(what):
                status, errors = compile_check(sdk_header(edit))
                self.assertNotEqual(status, 0, what)
                self.assertIn(message, errors)


if __name__ == "__main__":
    unittest.main()
