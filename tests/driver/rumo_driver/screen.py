"""Looking at the X display: find the host's window, capture the screen with
xwd, read the XWD image and write PNG files, with the standard library only;
and start a window manager over the host's window."""

import re
import shutil
import struct
import subprocess
import tempfile
import time
import zlib


class Image:
    """An RGB image: `pixels` holds width * height * 3 bytes, row by row."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, bytes(pixels)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def crop(self, x, y, width, height):
        rows = []
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            rows.append(self.pixels[start:start + width * 3])
        return Image(width, height, b"".join(rows))

    def colours(self):
        """How many pixels of each colour, {(r, g, b): count}."""
        counts = {}
        px = self.pixels
        for i in range(0, len(px), 3):
            key = px[i:i + 3]
            counts[key] = counts.get(key, 0) + 1
        return {tuple(k): n for k, n in counts.items()}

    def write_png(self, path):
        raw = b"".join(b"\x00" + self.pixels[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def read_xwd(data):
    """The Image in an XWD file (xwd's output) of a TrueColor screen."""
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, _fmt, depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _cmap_entries,
     ncolors) = fields[:20]
    if version != 7:
        raise ValueError("not an XWD version 7 file")
    if bits_per_pixel not in (24, 32) or depth < 24:
        raise ValueError("unsupported XWD pixel format: %d bits per pixel, depth %d" % (bits_per_pixel, depth))
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [(m, shift(m)) for m in (red_mask, green_mask, blue_mask)]
    if bits_per_pixel == 32 and all(m == 0xFF << s and s % 8 == 0 for m, s in shifts):
        # The usual 8-bit channels: pick each channel's bytes by slicing.
        rows = b"".join(data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * 4]
                        for y in range(height))
        out = bytearray(width * height * 3)
        for i, (_, s) in enumerate(shifts):
            index = s // 8 if byte_order == 0 else 3 - s // 8
            out[i::3] = rows[index::4]
        return Image(width, height, out)
    out = bytearray(width * height * 3)
    o = 0
    for y in range(height):
        row = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        for x in range(0, width * step, step):
            v = int.from_bytes(row[x:x + step], order)
            for mask, s in shifts:
                out[o] = (v & mask) >> s
                o += 1
    return Image(width, height, out)


def capture_root(display):
    """A picture of the whole screen of `display`."""
    data = subprocess.run(["xwd", "-root", "-silent", "-display", display], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60).stdout
    return read_xwd(data)


def capture_window(display, window_id):
    data = subprocess.run(["xwd", "-id", str(window_id), "-silent", "-display", display], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60).stdout
    return read_xwd(data)


class Window:
    """A top-level window as xwininfo reports it."""

    def __init__(self, id, name, x, y, width, height):
        self.id, self.name, self.x, self.y, self.width, self.height = id, name, x, y, width, height

    def __repr__(self):
        return "Window(%s %r %dx%d+%d+%d)" % (hex(self.id), self.name, self.width, self.height, self.x, self.y)


_TREE_LINE = re.compile(r'^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


def windows(display):
    """The named windows on `display`, with absolute positions."""
    out = subprocess.run(["xwininfo", "-root", "-tree", "-display", display], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30).stdout.decode(errors="replace")
    found = []
    for line in out.splitlines():
        m = _TREE_LINE.match(line)
        if m:
            found.append(Window(int(m.group(1), 16), m.group(2), int(m.group(5)), int(m.group(6)),
                                int(m.group(3)), int(m.group(4))))
    return found


def is_viewable(display, window_id):
    out = subprocess.run(["xwininfo", "-id", str(window_id), "-display", display], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30).stdout.decode(errors="replace")
    return "Map State: IsViewable" in out


def window_class(display, window_id):
    """The window's WM_CLASS as `xprop` reads it: (instance, class), or None
    when it has none."""
    out = subprocess.run(["xprop", "-display", display, "-id", str(window_id), "WM_CLASS"], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30).stdout.decode(errors="replace")
    m = re.match(r'WM_CLASS\(STRING\) = "(.*)", "(.*)"$', out.strip())
    return (m.group(1), m.group(2)) if m else None


def wait_for_window(display, name, timeout=20):
    """The first viewable window called `name` (larger than 1x1), waiting
    until it is mapped; TimeoutError when it does not show."""
    deadline = time.monotonic() + timeout
    while True:
        for w in windows(display):
            if w.name == name and w.width > 1 and is_viewable(display, w.id):
                return w
        if time.monotonic() > deadline:
            raise TimeoutError("no viewable %r window on %s; windows: %r" % (name, display, windows(display)))
        time.sleep(0.1)


def start_window_manager(test, display, window_id, timeout=30):
    """Starts openbox on `display` (a scratch home of its own, so no user
    setting reaches it) and waits until it has taken over `window_id`, as it
    does with every window it finds. Stopped, and its home removed, by
    `test`'s cleanups."""
    home = tempfile.mkdtemp(prefix="rumo-wm-")
    test.addCleanup(shutil.rmtree, home, True)
    env = {"DISPLAY": display, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
           "HOME": home, "XDG_CONFIG_HOME": home, "XDG_CACHE_HOME": home, "XDG_DATA_HOME": home}
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    test.addCleanup(wm.wait, 10)
    test.addCleanup(wm.terminate)
    deadline = time.monotonic() + timeout
    while "window state: Normal" not in subprocess.run(
            ["xprop", "-id", str(window_id), "WM_STATE"], capture_output=True, text=True, timeout=30,
            env={"DISPLAY": display, "PATH": "/usr/bin:/bin"}).stdout:
        test.assertLess(time.monotonic(), deadline, "openbox did not take over the window")
        time.sleep(0.1)
    return wm
