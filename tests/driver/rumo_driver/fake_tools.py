"""Stand-ins for the outside programs the host starts, so that tests open no
real chooser and no real browser: osascript and zenity that answer at once
with fixed choices, and an xdg-open that records what it was given.

Each tool is a small shell script written into a directory that the test puts
in front of the host's PATH."""

import os
import time
from pathlib import Path

# What the fake choosers answer: one file, or two for a multiple selection.
SINGLE_CHOICE = "/tmp/rumo-chosen/one.png"
MULTIPLE_CHOICE = ["/tmp/rumo-chosen/a.png", "/tmp/rumo-chosen/b.png"]
# An extension in a "custom" file chooser call that makes the fake choosers
# behave as if the user cancelled.
CANCEL_EXTENSION = "cancelme"


def _write(path, text):
    path.write_text(text)
    path.chmod(0o755)


def install_choosers(tools, osascript=True, zenity=True):
    """Fake osascript and/or zenity in directory `tools`.

    osascript answers in the chooser's own output form ("alias Volume:dir:file"),
    zenity with POSIX paths, one a line. Both exit 1 (cancelled) when the
    script or the arguments mention CANCEL_EXTENSION."""
    tools = Path(tools)
    tools.mkdir(parents=True, exist_ok=True)
    if osascript:
        _write(tools / "osascript",
               "#!/bin/sh\n"
               'case "$2" in *%s*) exit 1;; esac\n'
               'case "$2" in\n'
               '  *"multiple selections"*) echo "%s";;\n'
               '  *) echo "%s";;\n'
               "esac\n" % (CANCEL_EXTENSION,
                           ", ".join("alias Macintosh HD" + p.replace("/", ":") for p in MULTIPLE_CHOICE),
                           "alias Macintosh HD" + SINGLE_CHOICE.replace("/", ":")))
    if zenity:
        _write(tools / "zenity",
               "#!/bin/sh\n"
               'case "$*" in *%s*) exit 1;; esac\n'
               'case "$*" in\n'
               '  *--multiple*) printf "%s\\n";;\n'
               '  *) printf "%%s\\n" "%s";;\n'
               "esac\n" % (CANCEL_EXTENSION, "\\n".join(MULTIPLE_CHOICE), SINGLE_CHOICE))
    return tools


def install_opener(tools, records, status=0):
    """A fake xdg-open in `tools` that records each argument list into a
    file of its own in `records` (count, then one argument a line), then
    exits with `status`. The file is named after the process id and the
    time in nanoseconds: over a long run process ids come round again."""
    tools, records = Path(tools), Path(records)
    tools.mkdir(parents=True, exist_ok=True)
    records.mkdir(parents=True, exist_ok=True)
    _write(tools / "xdg-open",
           '#!/bin/sh\nf="%s/open.$$.$(date +%%s%%N)"\nprintf "%%s\\n" "$#" "$@" > "$f.tmp"\nmv "$f.tmp" "$f"\nexit %d\n' % (records, status))
    return tools


def opened(records):
    """The argument lists the fake xdg-open recorded so far."""
    calls = []
    for f in sorted(Path(records).glob("open.*")):
        if f.suffix == ".tmp":
            continue
        lines = f.read_text().split("\n")
        calls.append(lines[1:1 + int(lines[0])])
    return calls


def wait_opened(records, count, timeout=20):
    """What opened() gives once `count` launches are recorded, or at the timeout."""
    deadline = time.monotonic() + timeout
    while len(opened(records)) < count and time.monotonic() < deadline:
        time.sleep(0.05)
    return opened(records)


def tool_path(tools):
    """A PATH with `tools` first and the system directories after."""
    return os.pathsep.join([str(tools), "/usr/bin", "/bin"])
