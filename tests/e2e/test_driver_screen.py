"""The driver's screen helpers (window lookup, xwd capture, PNG writing),
checked with a plain X client of known size and colour."""

import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib
from pathlib import Path

from rumo_driver import screen, xserver


class Screen(unittest.TestCase):
    def test_window_geometry_and_colour_of_an_x_client(self):
        display = xserver.shared_display()
        client = subprocess.Popen(["xmessage", "-display", display, "-geometry", "300x200+10+20",
                                   "-bg", "#2a4d69", "-title", "rumo screen test", "hello"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(client.wait)
        self.addCleanup(client.kill)
        window = screen.wait_for_window(display, "rumo screen test")
        self.assertEqual((window.x, window.y, window.width, window.height), (10, 20, 300, 200))
        picture = screen.capture_root(display)
        self.assertEqual((picture.width, picture.height), (1920, 1200))
        inside = picture.crop(window.x, window.y, window.width, window.height)
        colour, count = max(inside.colours().items(), key=lambda kv: kv[1])
        self.assertEqual(colour, (0x2A, 0x4D, 0x69))
        self.assertGreater(count, 300 * 200 // 2)
        self.assertNotEqual(picture.pixel(1900, 1100), (0x2A, 0x4D, 0x69))

    def test_png_holds_the_pixels(self):
        image = screen.Image(3, 2, bytes(range(18)))
        directory = Path(tempfile.mkdtemp(prefix="rumo-png-"))
        self.addCleanup(shutil.rmtree, directory, True)
        image.write_png(directory / "x.png")
        data = (directory / "x.png").read_bytes()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", data[16:24]), (3, 2))
        idat = data.index(b"IDAT")
        length = struct.unpack(">I", data[idat - 4:idat])[0]
        self.assertEqual(zlib.decompress(data[idat + 4:idat + 4 + length]),
                         b"\x00" + bytes(range(9)) + b"\x00" + bytes(range(9, 18)))
        if shutil.which("identify"):
            out = subprocess.run(["identify", str(directory / "x.png")], stdout=subprocess.PIPE, check=True)
            self.assertIn(b"3x2", out.stdout)


if __name__ == "__main__":
    unittest.main()
