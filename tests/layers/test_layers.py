"""The shell's folders are layers: a file includes headers of its own folder
and of the layers below it, never of a layer above, and no files include
one another in a loop. Plugins and examples see only the plugin-facing
layers; the stand-in engine only what an engine could know."""

import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s+"(shell/[^"]+)"', re.M)
ANY_INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".mm", ".c", ".inc")

# Bottom to top, as shell/CMakeLists.txt adds them; the two platform
# folders share a floor and never include each other.
LAYERS = ["base", "channels", "engine", "semantics", "framework", "platform/linux", "window", "host"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
RANK["platform/macos"] = RANK["platform/linux"]

# Outside the shell: which layers each tree may include.
OUTSIDE = {
    "plugins": {"base", "channels"},
    "examples": {"base", "channels"},
    "engine": {"base", "engine", "semantics"},
}


def layer_of(path):
    """The layer folder of a path under shell/, or None (the test kit)."""
    rel = pathlib.PurePosixPath(path).relative_to("shell").parts
    if rel[0] == "platform":
        return "platform/" + rel[1]
    return rel[0] if rel[0] in RANK else None


def is_test(path):
    """Tests and their support files, which may use the test kit."""
    return "test" in path.stem or "tests" in path.parts


def test_only(paths):
    """Tests, and the headers that only tests (or such headers) include."""
    tests = {p for p in paths if is_test(p)}
    included_by = {p: set() for p in paths}
    for path in paths:
        for target in ANY_INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if (ROOT / target) in included_by:
                included_by[ROOT / target].add(path)
    grew = True
    while grew:
        grew = False
        for path, users in included_by.items():
            if path not in tests and users and users <= tests:
                tests.add(path)
                grew = True
    return tests


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def files_under(top):
    return [p for p in sorted((ROOT / top).rglob("*")) if p.suffix in SOURCES and p.is_file()]


class LayerTest(unittest.TestCase):
    def test_shell_includes_run_down_the_layers(self):
        wrong = []
        for path in files_under("shell"):
            rel = path.relative_to(ROOT).as_posix()
            mine = layer_of(rel)
            for target in includes(path):
                theirs = layer_of(target)
                if theirs is None:  # the test kit: tests only
                    if not (is_test(path) or mine is None):
                        wrong.append(f"{rel} -> {target} (the test kit is for tests)")
                    continue
                if mine is None:
                    if RANK[theirs] > RANK["channels"]:
                        wrong.append(f"{rel} -> {target}")
                    continue
                if RANK[theirs] > RANK[mine] or (RANK[theirs] == RANK[mine] and theirs != mine):
                    wrong.append(f"{rel} -> {target}")
        self.assertEqual(wrong, [], "includes that run up a layer or across platforms")

    def test_trees_outside_the_shell_see_only_their_layers(self):
        wrong = []
        for top, allowed in OUTSIDE.items():
            paths = files_under(top)
            tests = test_only(paths)
            for path in paths:
                for target in includes(path):
                    theirs = layer_of(target)
                    if theirs is None and path in tests:
                        continue
                    if theirs not in allowed:
                        wrong.append(f"{path.relative_to(ROOT).as_posix()} -> {target}")
        self.assertEqual(wrong, [], "\n".join(wrong))

    def test_no_files_include_one_another_in_a_loop(self):
        graph = {}
        for path in files_under("shell"):
            rel = path.relative_to(ROOT).as_posix()
            graph[rel] = [t for t in includes(path) if (ROOT / t).is_file()]
        state, loops = {}, []

        def visit(node, trail):
            state[node] = "open"
            for nxt in graph.get(node, []):
                if state.get(nxt) == "open":
                    loops.append(" -> ".join(trail[trail.index(nxt):] + [nxt]))
                elif nxt not in state:
                    visit(nxt, trail + [nxt])
            state[node] = "done"

        for node in graph:
            if node not in state:
                visit(node, [node])
        self.assertEqual(loops, [])


if __name__ == "__main__":
    unittest.main()
