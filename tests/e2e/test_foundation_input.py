"""Pointer input in the host's window reaches the engine: positions in
framebuffer pixels (1 pixel per screen coordinate under Xvfb), presses and
releases with their buttons, and scroll-wheel offsets times 100 with the sign
inverted. The input comes from xdotool through the XTEST extension, so the
window sees real X events."""

import subprocess
import unittest

from rumo_driver import Host, screen


def xdotool(host, *args):
    subprocess.run(["xdotool", *args], check=True, timeout=30,
                   env={"DISPLAY": host.display_name, "PATH": "/usr/bin:/bin"})


class PointerInput(unittest.TestCase):
    def setUp(self):
        self.host = Host.started_for(self)
        self.host.wait_event("frame")
        self.window = screen.wait_for_window(self.host.display_name, "Loading..")
        # Start outside the window, then enter it.
        xdotool(self.host, "mousemove", str(self.window.x + self.window.width + 50), "10")

    def pointer_event(self, since, **fields):
        def matches(e):
            return all(abs(e[k] - v) < 0.51 if isinstance(v, float) else e[k] == v for k, v in fields.items())
        return self.host.wait_event("pointer", since=since, where=matches, timeout=10)

    def test_click_sends_down_and_up_at_the_pointer_position(self):
        since = self.host.event_count()
        xdotool(self.host, "mousemove", "--window", str(self.window.id), "100", "50")
        self.pointer_event(since, x=100.0, y=50.0)
        since = self.host.event_count()
        xdotool(self.host, "click", "1")
        down = self.pointer_event(since, phase="down", x=100.0, y=50.0)
        self.assertTrue(down["buttons"] & 1, down)
        self.pointer_event(since, phase="up", x=100.0, y=50.0)

    def test_scroll_wheel_offsets_are_scaled_and_inverted(self):
        xdotool(self.host, "mousemove", "--window", str(self.window.id), "200", "120")
        since = self.host.event_count()
        xdotool(self.host, "click", "5")  # wheel down: GLFW offset -1
        down = self.pointer_event(since, signal="scroll")
        self.assertEqual((down["scroll_delta_x"], down["scroll_delta_y"]), (0.0, 100.0), down)
        since = self.host.event_count()
        xdotool(self.host, "click", "4")  # wheel up: GLFW offset +1
        up = self.pointer_event(since, signal="scroll")
        self.assertEqual((up["scroll_delta_x"], up["scroll_delta_y"]), (0.0, -100.0), up)


if __name__ == "__main__":
    unittest.main()
