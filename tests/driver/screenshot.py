#!/usr/bin/python3
"""Runs the host in a virtual X display, waits for its first frames, and saves
a PNG picture of its window (the window alone, or the whole screen with
--root). Used by scripts/screenshot."""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from rumo_driver import Host, screen  # noqa: E402

TITLE = "Loading.."  # until the application names its window


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="PNG file to write")
    parser.add_argument("--bundle", help="bundle directory (default: $RUMO_BUNDLE or build/bundle)")
    parser.add_argument("--root", action="store_true", help="the whole screen, not only the window")
    opts = parser.parse_args()
    with Host(bundle=opts.bundle) as host:
        host.wait_event("frame")
        window = screen.wait_for_window(host.display_name, TITLE)
        picture = screen.capture_root(host.display_name)
        if not opts.root:
            picture = picture.crop(window.x, window.y, window.width, window.height)
        picture.write_png(opts.output)
        status = host.close()[0]
    print("%s: %dx%d picture of %r (%dx%d at %d,%d); host exited with status %d"
          % (opts.output, picture.width, picture.height, window.name, window.width, window.height,
             window.x, window.y, status))
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
