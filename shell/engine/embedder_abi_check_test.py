"""The check that holds our declarations of the engine's ABI to an embedder
SDK's header (shell/engine/embedder_abi_check.cpp), tried against stand-in SDK
headers: one at today's layout passes, and each kind of drift stops the
compile with the name of what drifted.

The stand-in SDK header is our own header under another include guard, so
that it declares the same ABI in the global namespace, with the types we
leave opaque declared as the engine's header declares them (anonymous
structs behind a typedef); the drifts are edits of it.

    embedder_abi_check_test.py <c++ compiler> <source root>
"""

import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

COMPILER, ROOT = sys.argv[1], Path(sys.argv[2])
del sys.argv[1:3]
OURS = (ROOT / "shell" / "engine" / "flutter_embedder_abi.h").read_text()
CHECK = ROOT / "shell" / "engine" / "embedder_abi_check.cpp"


def sdk_header(*edits):
    text = OURS.replace("RUMO_SHELL_FLUTTER_EMBEDDER_ABI_H_", "STANDIN_SDK_FLUTTER_EMBEDDER_H_")
    text = re.sub(r"struct (\w+);\ntypedef struct \1 \1;\n", r"typedef struct {\n  size_t struct_size;\n} \1;\n", text)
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


def appended(last_member, new_member):
    return (last_member, last_member + new_member)


UI_RUNNER = "  const FlutterTaskRunnerDescription* ui_task_runner;\n"
ENGINE_ID = "  int64_t engine_id;\n"
IDENTIFIER = "  const char* identifier;\n"
RESPONSE_HANDLE = "  const FlutterPlatformMessageResponseHandle* response_handle;\n"


class EmbedderAbiCheck(unittest.TestCase):
    def test_todays_header_passes(self):
        status, errors = compile_check(sdk_header())
        self.assertEqual(status, 0, errors)

    def test_members_appended_to_what_the_engine_hands_us_pass(self):
        # The shell reads no member beyond the struct_size the engine gives.
        status, errors = compile_check(sdk_header(appended(IDENTIFIER, "  double more;\n")))
        self.assertEqual(status, 0, errors)

    def test_an_older_sdk_without_our_last_members_passes(self):
        # An older engine reads no further than it knows.
        status, errors = compile_check(sdk_header((UI_RUNNER, ""), (ENGINE_ID, "")))
        self.assertEqual(status, 0, errors)

    def test_each_drift_stops_the_build_naming_it(self):
        cases = [
            ("a member appended to a struct we hand the engine",
             appended(UI_RUNNER, "  void* io_task_runner;\n"), "size of FlutterCustomTaskRunners differs"),
            ("a member appended to the project arguments",
             appended(ENGINE_ID, "  bool more;\n"), "size of FlutterProjectArgs differs"),
            ("a member appended to a struct both sides hand over",
             appended(RESPONSE_HANDLE, "  void* more;\n"), "size of FlutterPlatformMessage differs"),
            ("a member inserted", ("  int32_t device;\n", "  int32_t device;\n  int32_t extra;\n"),
             "offset of FlutterPointerEvent::signal_kind differs"),
            ("a member inserted into a struct the engine hands us",
             ("  int32_t heading_level;\n", "  int32_t heading_level;\n  void* extra;\n"),
             "offset of FlutterSemanticsNode2::identifier differs"),
            ("a member of another size", ("  uint32_t name;\n", "  uint64_t name;\n"),
             "size of FlutterOpenGLTexture::name differs"),
            ("a member renamed", ("  FlutterViewId view_id;\n} FlutterPointerEvent;", "  int64_t view;\n} FlutterPointerEvent;"),
             "offset of FlutterPointerEvent::view_id differs"),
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
