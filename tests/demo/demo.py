#!/usr/bin/python3
"""The demo Flutter side: starts the host in a virtual X display with a
temporary HOME, walks through every channel with the sections in
tests/demo/sections (in file-name order), printing each call and its reply,
then closes the window and prints how the host ended.

A section is a file NN_name.py with `def run(demo)`; see Demo below for
what it may use.
"""

import argparse
import importlib.util
import os
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "driver"))

from rumo_driver import Host, HostError, codec  # noqa: E402


class Demo:
    """What a section works with.

    call(channel, method, args=None, timeout=60) -> Reply   a call, with its
        transcript lines ("→ ..." and "← ...")
    say(text)                   a line of narration
    show(label, value)          a value, in the transcript's style
    fake_command(name, script)  an executable shell script `name` on the
        host's PATH (a directory in front of it), so a section can stand in
        for a system command; returns its path
    file(*parts)                a path in the demo's scratch directory
    host                        the rumo_driver Host (events, messages, ...)
    """

    def __init__(self, host, tools, scratch):
        self.host = host
        self.tools = tools
        self.scratch = scratch
        self._stdout_seen = 0

    def call(self, channel, method, args=None, timeout=60):
        print("→ %s %s %s" % (channel, method, codec.format_value(args)), flush=True)
        reply = self.host.call(channel, method, args, timeout=timeout)
        print("← %s" % describe(reply), flush=True)
        self._host_lines()
        return reply

    def say(self, text):
        print(text, flush=True)

    def show(self, label, value):
        print("  %s: %s" % (label, codec.format_value(value, limit=400)), flush=True)

    def fake_command(self, name, script):
        path = self.tools / name
        path.write_text("#!/bin/sh\n" + script)
        path.chmod(0o755)
        return path

    def file(self, *parts):
        return self.scratch.joinpath(*parts)

    def wait_for_file(self, path, lines=1, timeout=10):
        """Waits until `path` holds at least `lines` lines (a fake command
        writes it from a process of its own); returns its text, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if path.exists():
                text = path.read_text()
                if text.count("\n") >= lines:
                    return text
            time.sleep(0.05)
        return None

    def _host_lines(self):
        # The host's own lines on standard output, as they appear.
        out = self.host.stdout()
        new, self._stdout_seen = out[self._stdout_seen:], len(out)
        for line in new.splitlines():
            print("  host | %s" % line, flush=True)


def describe(reply):
    if reply.kind == "success":
        return "success %s" % codec.format_value(reply.value, limit=400)
    if reply.kind == "error":
        text = "error %s: %s" % (reply.code, reply.message)
        if reply.details is not None:
            text += " (details: %s)" % codec.format_value(reply.details)
        return text
    if reply.kind == "empty":
        return "empty reply (no handler)"
    return "raw %s" % reply.payload.hex()


def load_sections(directory, only):
    sections = []
    for path in sorted(Path(directory).glob("[0-9]*_*.py")):
        if only and not any(o in path.stem for o in only):
            continue
        spec = importlib.util.spec_from_file_location("demo_section_" + path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        sections.append((path.stem, module))
    return sections


def main():
    try:
        return run_demo()
    except HostError as e:
        print("the demo could not run the host: %s" % e, flush=True)
        return 1


def run_demo():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", help="bundle directory (default: $RUMO_BUNDLE or build/bundle)")
    parser.add_argument("--sections", default=str(HERE / "sections"), help="directory of section files")
    parser.add_argument("--only", action="append", help="run only sections whose name contains this")
    opts = parser.parse_args()

    sections = load_sections(opts.sections, opts.only)
    failed = []
    with tempfile.TemporaryDirectory(prefix="rumo-demo-") as work:
        tools, scratch = Path(work) / "bin", Path(work) / "scratch"
        tools.mkdir()
        scratch.mkdir()
        print("Starting the host in a virtual X display (HOME in a temporary directory)", flush=True)
        with Host(bundle=opts.bundle, path=[tools]) as host:
            run = host.wait_event("run")
            print("engine started; VM arguments: %s" % " ".join(run.get("args", [])), flush=True)
            locales = host.wait_event("locales")["locales"]
            print("locale sent to the engine: %s" % codec.format_value(locales), flush=True)
            demo = Demo(host, tools, scratch)
            for name, module in sections:
                print("\n== %s" % name, flush=True)
                try:
                    module.run(demo)
                except Exception:
                    failed.append(name)
                    print("section %s failed:\n%s" % (name, traceback.format_exc()), flush=True)
            demo._host_lines()
            print("\nClosing the window", flush=True)
            frames = len(host.events("frame"))
            status, stdout, stderr = host.close(timeout=30)
            demo._host_lines()
        print("host exited with status %d after %d frame(s)" % (status, frames), flush=True)
        if status != 0 and stderr:
            print("host's standard error:\n" + stderr, flush=True)
    if failed:
        print("failed sections: %s" % ", ".join(failed), flush=True)
    return 0 if status == 0 and not failed else 1


if __name__ == "__main__":
    sys.exit(main())
