"""The host's window under Xvfb: 1280 x 800, titled "Loading..", its X11
class the application's name, and drawn by the stand-in engine, whose
frames clear it to one fixed colour."""

import os
import subprocess
import unittest

from rumo_driver import Host, screen

CLEAR_COLOUR = (0x2A, 0x4D, 0x69)


def near(a, b, tolerance=2):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Window(unittest.TestCase):
    def test_window_is_1280_by_800_and_shows_the_engine_frames(self):
        with Host() as host:
            host.wait_event("frame")
            window = screen.wait_for_window(host.display_name, "Loading..")
            self.assertEqual((window.width, window.height), (1280, 800), window)

            picture = screen.capture_root(host.display_name)
            inside = picture.crop(window.x, window.y, window.width, window.height)
            colours = inside.colours()
            drawn = sum(n for c, n in colours.items() if near(c, CLEAR_COLOUR))
            top = sorted(colours.items(), key=lambda kv: -kv[1])[:5]
            # Every pixel of the window shows the engine's clear colour.
            self.assertGreaterEqual(drawn, 0.99 * window.width * window.height, top)
            # And the colour is the window's, not the screen's.
            outside = [picture.pixel(x, y) for x, y in ((picture.width - 1, picture.height - 1),)
                       if not (window.x <= x < window.x + window.width and window.y <= y < window.y + window.height)]
            self.assertFalse([p for p in outside if near(p, CLEAR_COLOUR)], outside)

            self.assertEqual(host.close()[0], 0)

    def test_resource_window_is_not_shown(self):
        with Host() as host:
            host.wait_event("frame")
            screen.wait_for_window(host.display_name, "Loading..")
            shown = [w for w in screen.windows(host.display_name)
                     if screen.is_viewable(host.display_name, w.id) and w.name]
            self.assertEqual([(w.width, w.height) for w in shown if w.name == "Loading.."], [(1280, 800)], shown)
            self.assertFalse([w for w in shown if (w.width, w.height) == (1, 1)], shown)

    def test_the_window_class_is_the_application_name(self):
        with Host() as host:
            host.wait_event("frame")
            window = screen.wait_for_window(host.display_name, "Loading..")
            # The build's application name, which the executable carries.
            name = os.path.basename(os.path.realpath(os.path.join(host.bundle, "rumo")))
            self.assertEqual(screen.window_class(host.display_name, window.id), (name, name))
            self.assertEqual(host.wait_event("run")["args"][0], name)
            self.assertEqual(host.close()[0], 0)

    def test_resizing_the_window_sends_new_metrics(self):
        with Host() as host:
            host.wait_event("frame")
            window = screen.wait_for_window(host.display_name, "Loading..")
            since = host.event_count()
            subprocess.run(["xdotool", "windowsize", str(window.id), "800", "600"], check=True,
                           env={"DISPLAY": host.display_name, "PATH": "/usr/bin:/bin"}, timeout=30)
            metrics = host.wait_event("window_metrics", since=since,
                                      where=lambda e: (e["width"], e["height"]) == (800, 600))
            self.assertGreaterEqual(metrics["pixel_ratio"], 1.0)
            self.assertEqual(host.close()[0], 0)


if __name__ == "__main__":
    unittest.main()
