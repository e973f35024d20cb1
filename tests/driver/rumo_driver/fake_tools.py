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
    time in nanoseconds: over a long run process ids come round again.

    `status` may instead be a file's path: the opener then exits with the
    number in that file, or, when it reads "hang", waits until a file
    "release" appears beside it (a minute at most) and exits 0."""
    tools, records = Path(tools), Path(records)
    tools.mkdir(parents=True, exist_ok=True)
    records.mkdir(parents=True, exist_ok=True)
    if isinstance(status, int):
        ending = "exit %d\n" % status
    else:
        ending = ('s=$(cat "%s")\n'
                  'if [ "$s" = hang ]; then\n'
                  '  n=0; while [ ! -f "%s" ] && [ $n -lt 3000 ]; do sleep 0.02; n=$((n+1)); done; exit 0\n'
                  'fi\n'
                  'exit "$s"\n' % (status, Path(status).parent / "release"))
    _write(tools / "xdg-open",
           '#!/bin/sh\nf="%s/open.$$.$(date +%%s%%N)"\nprintf "%%s\\n" "$#" "$@" > "$f.tmp"\nmv "$f.tmp" "$f"\n%s'
           % (records, ending))
    return tools


def install_url_handlers(data_home, config_home, schemes):
    """A private desktop database: in `data_home`/applications one desktop
    entry per scheme in `schemes`, each handling "x-scheme-handler/<scheme>"
    with /bin/true, and each named the scheme's default in
    `config_home`/mimeapps.list (GIO reads the types an entry handles from
    there or from a mimeinfo.cache, not from the entry itself). Point
    XDG_DATA_HOME and XDG_CONFIG_HOME of the host at them (and, to leave the
    system's handlers out, XDG_DATA_DIRS and XDG_CONFIG_DIRS elsewhere)."""
    applications = Path(data_home) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    for scheme in schemes:
        (applications / ("rumo-test-%s.desktop" % scheme)).write_text(
            "[Desktop Entry]\nType=Application\nName=Rumo test handler for %s\nExec=/bin/true %%u\n"
            "NoDisplay=true\nMimeType=x-scheme-handler/%s;\n" % (scheme, scheme))
    Path(config_home).mkdir(parents=True, exist_ok=True)
    (Path(config_home) / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join("x-scheme-handler/%s=rumo-test-%s.desktop\n" % (s, s)
                                             for s in schemes))


def install_mime_globs(data_home, lines):
    """A private shared MIME database in `data_home`/mime holding only a
    globs2 file of `lines` ("weight:type:pattern[:flags]")."""
    mime = Path(data_home) / "mime"
    mime.mkdir(parents=True, exist_ok=True)
    (mime / "globs2").write_text("# globs2 for a test\n" + "".join(line + "\n" for line in lines))


def private_desktop_env(root):
    """XDG variables that leave the system's desktop database and MIME
    database out: data and configuration under `root`, none from the
    system directories."""
    root = Path(root)
    return {"XDG_DATA_HOME": str(root / "data"), "XDG_CONFIG_HOME": str(root / "config"),
            "XDG_DATA_DIRS": str(root / "no-system-data"), "XDG_CONFIG_DIRS": str(root / "no-system-config")}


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
