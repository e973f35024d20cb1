#!/usr/bin/env python3
"""Writes the window layer's key tables from Flutter's key data.

    tools/gen_key_tables.py linux PHYSICAL.json > shell/window/key_tables_linux.inc
    tools/gen_key_tables.py glfw LOGICAL.json > shell/window/key_tables_glfw.inc

The inputs have the layout of flutter/flutter's
dev/tools/gen_keycodes/data/physical_key_data.g.json and
logical_key_data.g.json (the whole files, or the excerpts in
tools/key_data/, which keep only the entries the shell maps, copied from
those files at the commits named below). Each makes one table, sorted for
binary search:

  linux  kXkbToPhysical  X key code ("xkb" scan code) -> Flutter physical key
                         (the USB HID usage, "usb"); compiled in Linux builds
                         only
  glfw   kGlfwToLogical  GLFW key number ("glfw" value) -> Flutter logical
                         key, for keys that type no character (printable keys
                         are named by the character, which the shell reads
                         from the layout)
"""

import json
import sys

SOURCES = {
    "physical": "flutter/flutter b4d09e51b673d3b1ea8fea553d98024e5598fe8a",
    "logical": "flutter/flutter d9a0508dd31e653cc9801bef73e5073836ec7590",
}


def physical_pairs(data):
    pairs = {}
    for entry in data.values():
        codes = entry.get("scanCodes", {})
        if "xkb" in codes and "usb" in codes:
            pairs[codes["xkb"]] = codes["usb"]
    return sorted(pairs.items())


def logical_pairs(data):
    pairs = {}
    for entry in data.values():
        value = entry["value"]
        # Keys in the Unicode plane are named by their character instead.
        if value < 0x100000000:
            continue
        for glfw in entry.get("values", {}).get("glfw", []):
            pairs[glfw] = value
    return sorted(pairs.items())


def table(name, pairs):
    lines = ["constexpr KeyPair %s[] = {" % name]
    lines += ["    {%d, 0x%011x}," % (k, v) for k, v in pairs]
    lines.append("};")
    return "\n".join(lines)


TABLES = {
    "linux": ("physical", "kXkbToPhysical", physical_pairs),
    "glfw": ("logical", "kGlfwToLogical", logical_pairs),
}


def main(argv):
    if len(argv) != 3 or argv[1] not in TABLES:
        sys.exit(__doc__)
    source, name, pairs = TABLES[argv[1]]
    with open(argv[2]) as f:
        data = json.load(f)
    print("// Made by tools/gen_key_tables.py from Flutter's key data (%s)." % SOURCES[source])
    print("// Do not edit by hand.")
    print(table(name, pairs(data)))


if __name__ == "__main__":
    main(sys.argv)
