"""What today's Flutter framework expects of its desktop host, under Xvfb:
the exit flow ("System.requestAppExit" when the window is asked to close,
"System.exitApplication"), key data to the engine beside the raw key
messages, the displays, Escape popping the route only when the framework
left it alone, the lifecycle states, "flutter/settings" from the desktop's
settings (GNOME's through GSettings, and the desktop portal's on a session
bus of the test's own, served by tests/fakes/fake_portal.cpp), the mouse
cursor and keyboard-state channels, the desktop's scale as the pixel ratio,
and the initial route pushed once. Closing through the window manager and
focus changes run on an X server of their own with openbox; the rest on the
shared display."""

import json
import os
import shutil
import subprocess
import time
import unittest

from rumo_driver import Host, codec, jsoncodec, screen, xserver

PLATFORM = "flutter/platform"
NAVIGATION = "flutter/navigation"
KEYEVENT = "flutter/keyevent"
LIFECYCLE = "flutter/lifecycle"
SETTINGS = "flutter/settings"
REQUEST_EXIT = "System.requestAppExit"
# A session bus no one listens on: the desktop portal is not asked.
NO_SESSION_BUS = "unix:path=/nonexistent/rumo-test-bus"


def x_env(display, **extra):
    return dict({"DISPLAY": display, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}, **extra)


def run_x(display, *command, check=True, timeout=30):
    return subprocess.run(list(command), check=check, timeout=timeout, capture_output=True, text=True,
                          env=x_env(display)).stdout


def json_call(host, channel, method, args=None):
    reply = host.send_raw(channel, jsoncodec.encode_method_call(method, args))
    if not reply.payload:
        return "empty", None
    return jsoncodec.decode_envelope(reply.payload)


def exit_answer(response):
    return jsoncodec.encode_success({"response": response})


def lifecycle_states(host):
    return [m.payload.decode() for m in host.messages(LIFECYCLE)]


def settings_messages(host):
    return [json.loads(m.payload.decode()) for m in host.messages(SETTINGS)]


def check_clean_exit(test, result):
    status, _, stderr = result
    test.assertEqual(status, 0, stderr[-3000:])
    test.assertNotIn("Sanitizer", stderr)
    test.assertNotIn("runtime error", stderr)


@unittest.skipUnless(shutil.which("openbox"), "closing through the window manager needs openbox (scripts/setup)")
class WithWindowManager(unittest.TestCase):
    """A host on an X server of its own, its window taken over by openbox."""

    def setUp(self):
        self.x = xserver.XServer()
        self.addCleanup(self.x.stop)
        self.display = self.x.display
        self.host = Host.started_for(self, display=self.display, env={"DBUS_SESSION_BUS_ADDRESS": NO_SESSION_BUS})
        self.host.wait_event("frame")
        self.window = screen.wait_for_window(self.display, "Loading..")
        self.wm = screen.start_window_manager(self, self.display, self.window.id)

    def activate(self, window_id):
        run_x(self.display, "xdotool", "windowactivate", "--sync", str(window_id))

    def close_with_the_window_manager(self):
        """Alt+F4 to the active window: openbox asks it to close (WM_DELETE_WINDOW)."""
        self.activate(self.window.id)
        run_x(self.display, "xdotool", "key", "--clearmodifiers", "alt+F4")

    def test_close_asks_the_framework_and_cancel_keeps_the_window(self):
        self.assertEqual(json_call(self.host, PLATFORM, "System.initializationComplete"), ("success", None))
        self.host.set_answer(PLATFORM, exit_answer("cancel"), method=REQUEST_EXIT)
        since = self.host.message_count()
        self.close_with_the_window_manager()
        request = self.host.wait_message(PLATFORM, REQUEST_EXIT, since=since)
        self.assertNotEqual(request.id, 0, "the request wants an answer")
        self.assertEqual((request.codec, request.args), ("json", {"type": "cancelable"}))
        # The window stays, and the host goes on serving.
        time.sleep(0.5)
        self.assertIsNone(self.host.proc.poll())
        self.assertIn(self.window.id, [w.id for w in screen.windows(self.display)])
        self.assertEqual(json_call(self.host, PLATFORM, "Clipboard.hasStrings", "text/plain")[0], "success")

        self.host.set_answer(PLATFORM, exit_answer("exit"), method=REQUEST_EXIT)
        since = self.host.message_count()
        self.close_with_the_window_manager()
        self.host.wait_message(PLATFORM, REQUEST_EXIT, since=since)
        check_clean_exit(self, self.host.wait())

    def test_close_before_the_framework_is_ready_closes_at_once(self):
        self.close_with_the_window_manager()
        check_clean_exit(self, self.host.wait())
        self.assertFalse([m for m in self.host.messages(PLATFORM) if m.method == REQUEST_EXIT])

    def wait_state(self, state, since):
        """The last lifecycle state becomes `state` (sent from index `since`)."""
        deadline = time.monotonic() + 30
        while True:
            sent = [m for m in self.host.messages()[since:] if m.channel == LIFECYCLE]
            if sent and sent[-1].payload == state.encode():
                return sent[-1]
            self.assertLess(time.monotonic(), deadline, "no %s; sent: %r" % (state, lifecycle_states(self.host)))
            time.sleep(0.05)

    def test_resumed_at_start_and_inactive_without_the_focus(self):
        self.host.wait_message(LIFECYCLE, where=lambda m: m.payload == b"AppLifecycleState.resumed")
        self.assertEqual(lifecycle_states(self.host)[0], "AppLifecycleState.resumed")
        # The window manager moves the focus about as it takes the window
        # over; with the focus on the window, it is "resumed".
        self.activate(self.window.id)
        self.wait_state("AppLifecycleState.resumed", 0)
        # Another application's window takes the focus.
        since = self.host.message_count()
        other = subprocess.Popen(["xmessage", "-title", "other", "another application"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=x_env(self.display))
        self.addCleanup(other.wait, 10)
        self.addCleanup(other.terminate)
        other_window = screen.wait_for_window(self.display, "other")
        self.activate(other_window.id)
        inactive = self.wait_state("AppLifecycleState.inactive", since)
        self.assertEqual(inactive.id, 0)
        since = self.host.message_count()
        self.activate(self.window.id)
        self.wait_state("AppLifecycleState.resumed", since)
        states = lifecycle_states(self.host)
        self.assertFalse([a for a, b in zip(states, states[1:]) if a == b], states)
        check_clean_exit(self, self.host.close())


class ExitApplication(unittest.TestCase):
    def test_required_exit_answers_and_ends_with_status_zero(self):
        host = Host.started_for(self)
        host.wait_event("frame")
        json_call(host, PLATFORM, "System.initializationComplete")
        reply = host.send_message(PLATFORM, jsoncodec.encode_method_call("System.exitApplication",
                                                                         {"type": "required"}))
        check_clean_exit(self, host.wait())
        self.assertEqual(jsoncodec.decode_envelope(reply.result(10)), ("success", {"response": "exit"}))
        self.assertFalse([m for m in host.messages(PLATFORM) if m.method == REQUEST_EXIT])

    def test_cancelable_exit_asks_the_framework(self):
        host = Host.started_for(self)
        host.wait_event("frame")
        json_call(host, PLATFORM, "System.initializationComplete")
        host.set_answer(PLATFORM, exit_answer("cancel"), method=REQUEST_EXIT)
        self.assertEqual(json_call(host, PLATFORM, "System.exitApplication", {"type": "cancelable"}),
                         ("success", {"response": "cancel"}))
        host.set_answer(PLATFORM, exit_answer("exit"), method=REQUEST_EXIT)
        reply = host.send_message(PLATFORM, jsoncodec.encode_method_call("System.exitApplication",
                                                                         {"type": "cancelable"}))
        check_clean_exit(self, host.wait())
        self.assertEqual(jsoncodec.decode_envelope(reply.result(10)), ("success", {"response": "exit"}))
        self.assertEqual(len([m for m in host.messages(PLATFORM) if m.method == REQUEST_EXIT]), 2)


class Keys(unittest.TestCase):
    def setUp(self):
        self.host = Host.started_for(self, env={"FLUTTER_INITIAL_ROUTE": "/orders/7"})
        self.addCleanup(lambda: check_clean_exit(self, self.host.close()))
        self.host.wait_event("frame")
        self.display = self.host.display_name
        self.window = screen.wait_for_window(self.display, "Loading..")
        run_x(self.display, "xdotool", "windowfocus", "--sync", str(self.window.id))

    def escape(self):
        since = self.host.message_count()
        run_x(self.display, "xdotool", "key", "Escape")
        self.host.wait_message(KEYEVENT, since=since, where=lambda m: json.loads(m.payload)["type"] == "keyup")
        # The answer to the press has been taken by the time the release is sent.
        time.sleep(0.3)
        return [m for m in self.host.messages()[since:] if m.channel == NAVIGATION and m.method == "popRoute"]

    def test_escape_pops_the_route_only_when_the_framework_left_it(self):
        self.host.set_answer(KEYEVENT, b'{"handled":true}')
        self.assertEqual(self.escape(), [])
        self.host.set_answer(KEYEVENT, b'{"handled":false}')
        self.assertEqual(len(self.escape()), 1)

    def test_keyboard_state_holds_the_keys_held_down(self):
        def state():
            reply = self.host.call("flutter/keyboard", "getKeyboardState")
            self.assertEqual(reply.kind, "success")
            return dict(reply.value)
        self.assertEqual(state(), {})
        since = self.host.message_count()
        run_x(self.display, "xdotool", "keydown", "shift")
        self.addCleanup(run_x, self.display, "xdotool", "keyup", "shift")
        self.host.wait_message(KEYEVENT, since=since)
        self.assertEqual(state(), {0x000700E1: 0x200000102})  # left Shift
        since = self.host.message_count()
        run_x(self.display, "xdotool", "keyup", "shift")
        self.host.wait_message(KEYEVENT, since=since)
        self.assertEqual(state(), {})

    def test_cursor_kinds_are_answered(self):
        for kind in ("text", "click", "basic", "none", "grab", "someFutureKind", "basic"):
            reply = self.host.call("flutter/mousecursor", "activateSystemCursor", {"device": 1, "kind": kind})
            self.assertEqual((reply.kind, reply.value), ("success", None), kind)
        self.assertNotIn("no handler", self.host.stdout())
        self.assertNotIn("mousecursor", self.host.stdout())

    def test_malformed_cursor_and_keyboard_calls_are_answered(self):
        for channel in ("flutter/mousecursor", "flutter/keyboard"):
            for payload in (b"", b"\xff", codec.encode("text"), codec.encode_method_call("noSuchMethod", None)):
                self.assertEqual(self.host.send_raw(channel, payload).payload, b"", (channel, payload))
        for args in (None, {"device": 1}, {"kind": 5}, "text"):
            reply = self.host.call("flutter/mousecursor", "activateSystemCursor", args)
            self.assertEqual(reply.kind, "error", args)
        self.assertEqual(self.host.call("flutter/keyboard", "getKeyboardState").kind, "success")

    def test_initial_route_is_pushed_once(self):
        for label in ("Orders", "Orders (2)", "Orders (3)"):
            self.assertEqual(json_call(self.host, PLATFORM, "SystemChrome.setApplicationSwitcherDescription",
                                       {"label": label, "primaryColor": 0}), ("success", None))
        pushes = [m for m in self.host.messages(NAVIGATION) if m.method == "pushRoute"]
        self.assertEqual([(m.id, m.args) for m in pushes], [(0, "/orders/7")])


class KeyData(unittest.TestCase):
    def setUp(self):
        self.host = Host.started_for(self)
        self.addCleanup(lambda: check_clean_exit(self, self.host.close()))
        self.host.wait_event("frame")
        self.display = self.host.display_name
        self.window = screen.wait_for_window(self.display, "Loading..")
        run_x(self.display, "xdotool", "windowfocus", "--sync", str(self.window.id))

    def key_data(self, since, count):
        deadline = time.monotonic() + 30
        while True:
            found = [e for e in self.host.events()[since:] if e.get("event") == "key_data"]
            if len(found) >= count:
                return [(e["type"], e["physical"], e["logical"], e["character"], e["synthesized"]) for e in found]
            self.assertLess(time.monotonic(), deadline, found)
            time.sleep(0.05)

    def test_typed_keys_arrive_as_key_data_beside_the_raw_messages(self):
        since, messages = self.host.event_count(), self.host.message_count()
        run_x(self.display, "xdotool", "key", "a", "shift+b", "Escape")
        keys = self.key_data(since, 8)
        self.assertEqual(keys[:4], [
            ("down", 0x00070004, 0x61, "a", False), ("up", 0x00070004, 0x61, None, False),
            ("down", 0x000700E1, 0x200000102, None, False), ("down", 0x00070005, 0x62, "B", False)])
        # xdotool lets go of Shift and B in an order of its own.
        self.assertEqual(sorted(keys[4:6]), [("up", 0x00070005, 0x62, None, False),
                                             ("up", 0x000700E1, 0x200000102, None, False)])
        self.assertEqual(keys[6:], [("down", 0x00070029, 0x10000001B, None, False),
                                    ("up", 0x00070029, 0x10000001B, None, False)])
        raw = [json.loads(m.payload) for m in self.host.messages()[messages:] if m.channel == KEYEVENT]
        self.assertEqual(len(raw), 8, "the raw key messages stay")
        # The engine answered "not handled", the framework's raw answer was
        # empty: Escape went back a route.
        self.host.wait_message(NAVIGATION, "popRoute", since=messages)

    def test_a_key_held_as_the_focus_leaves_is_released_as_synthesized(self):
        other = subprocess.Popen(["xmessage", "-title", "other", "another application"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=x_env(self.display))
        self.addCleanup(other.wait, 10)
        self.addCleanup(other.terminate)
        other_window = screen.wait_for_window(self.display, "other")
        run_x(self.display, "xdotool", "windowfocus", "--sync", str(self.window.id))
        since = self.host.event_count()
        run_x(self.display, "xdotool", "keydown", "a")
        self.addCleanup(run_x, self.display, "xdotool", "keyup", "a")
        self.key_data(since, 1)
        run_x(self.display, "xdotool", "windowfocus", "--sync", str(other_window.id))
        keys = self.key_data(since, 2)
        self.assertEqual(keys[0][:2], ("down", 0x00070004))
        self.assertIn(("up", 0x00070004, 0x61, None, True), keys[1:])
        self.assertEqual(self.host.call("flutter/keyboard", "getKeyboardState").value, {})


class Displays(unittest.TestCase):
    def test_the_monitor_is_named_and_the_metrics_say_it(self):
        host = Host.started_for(self, env={"DBUS_SESSION_BUS_ADDRESS": NO_SESSION_BUS})
        update = host.wait_event("displays")
        metrics = host.wait_event("window_metrics")
        self.assertEqual(update["update_type"], "startup")
        # Xvfb's one screen, 1920 x 1200, whose video mode gives no refresh rate.
        self.assertEqual(update["displays"], [{"display_id": 1, "single_display": False, "refresh_rate": 60.0,
                                               "width": 1920, "height": 1200,
                                               "device_pixel_ratio": update["displays"][0]["device_pixel_ratio"]}])
        self.assertGreaterEqual(update["displays"][0]["device_pixel_ratio"], 1.0)
        self.assertEqual(metrics["display_id"], 1)
        events = [e["event"] for e in host.events()]
        self.assertLess(events.index("displays"), events.index("window_metrics"), "displays first")
        self.assertEqual(events.count("displays"), 1, "told once while the monitors stay as they are")
        check_clean_exit(self, host.close())


class Settings(unittest.TestCase):
    def host_with_gnome_settings(self, keyfile, **env):
        """A host whose GSettings read `keyfile` (GLib's key-file backend)."""
        host = Host(env=dict({"DBUS_SESSION_BUS_ADDRESS": NO_SESSION_BUS, "GSETTINGS_BACKEND": "keyfile"}, **env))
        config = host.file("config")
        (config / "glib-2.0" / "settings").mkdir(parents=True)
        (config / "glib-2.0" / "settings" / "keyfile").write_text(keyfile)
        host.env["XDG_CONFIG_HOME"] = str(config)
        host.start()
        self.addCleanup(host.__exit__, None, None, None)
        return host

    def settings(self, host):
        message = host.wait_message(SETTINGS)
        self.assertEqual(message.id, 0, "the settings want no answer")
        return json.loads(message.payload.decode())

    @unittest.skipUnless(os.path.exists("/usr/share/glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml"),
                         "GNOME's settings need gsettings-desktop-schemas (scripts/setup)")
    def test_dark_and_text_scale_from_gnome_settings(self):
        host = self.host_with_gnome_settings(
            "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\ntext-scaling-factor=1.25\n")
        self.assertEqual(self.settings(host), {"textScaleFactor": 1.25, "alwaysUse24HourFormat": True,
                                               "platformBrightness": "dark"})
        self.assertEqual(list(self.settings(host)), ["textScaleFactor", "alwaysUse24HourFormat",
                                                     "platformBrightness"])
        check_clean_exit(self, host.close())

    @unittest.skipUnless(os.path.exists("/usr/share/glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml"),
                         "GNOME's settings need gsettings-desktop-schemas (scripts/setup)")
    def test_a_change_on_the_desktop_is_sent_again(self):
        host = self.host_with_gnome_settings("[org/gnome/desktop/interface]\ncolor-scheme='prefer-light'\n")
        self.assertEqual(self.settings(host)["platformBrightness"], "light")
        since = host.message_count()
        # GSettings watches the key file and reports the change through GLib's
        # main context, which the shell's loop runs.
        keyfile = host.file("config", "glib-2.0", "settings", "keyfile")
        keyfile.write_text("[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\ntext-scaling-factor=1.5\n")
        changed = host.wait_message(SETTINGS, since=since)
        self.assertEqual(json.loads(changed.payload.decode()),
                         {"textScaleFactor": 1.5, "alwaysUse24HourFormat": True, "platformBrightness": "dark"})
        check_clean_exit(self, host.close())

    def test_gtk_theme_variable_and_the_plain_desktop(self):
        for theme, brightness in (("Adwaita:dark", "dark"), ("Adwaita", "light"), (None, "light")):
            with self.subTest(theme=theme):
                host = self.host_with_gnome_settings("", GTK_THEME=theme)
                self.assertEqual(self.settings(host), {"textScaleFactor": 1.0, "alwaysUse24HourFormat": True,
                                                       "platformBrightness": brightness})
                check_clean_exit(self, host.close())


@unittest.skipUnless(os.environ.get("RUMO_FAKE_PORTAL") and shutil.which("dbus-daemon"),
                     "the portal test needs dbus-daemon and the build's rumo_fake_portal (run through ctest)")
class Portal(unittest.TestCase):
    """The desktop portal on a session bus of the test's own."""

    def setUp(self):
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(self.bus.stdout.close)
        self.addCleanup(self.bus.wait, 10)
        self.addCleanup(self.bus.terminate)
        self.address = self.bus.stdout.readline().strip()
        self.assertTrue(self.address, "dbus-daemon gave no address")

    def start_portal(self, color_scheme):
        portal = subprocess.Popen([os.environ["RUMO_FAKE_PORTAL"], str(color_scheme)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True,
                                  env={"DBUS_SESSION_BUS_ADDRESS": self.address, "PATH": "/usr/bin:/bin"})
        self.addCleanup(portal.stdout.close)
        self.addCleanup(portal.wait, 10)
        self.addCleanup(portal.stdin.close)
        self.assertEqual(portal.stdout.readline().strip(), "ready")
        return portal

    def host(self, **env):
        host = Host(env=dict({"DBUS_SESSION_BUS_ADDRESS": self.address, "GSETTINGS_BACKEND": "memory"}, **env))
        host.start()
        self.addCleanup(host.__exit__, None, None, None)
        return host

    def brightness(self, host, since=0):
        return json.loads(host.wait_message(SETTINGS, since=since).payload.decode())["platformBrightness"]

    def test_the_portal_decides_and_its_changes_are_sent(self):
        portal = self.start_portal(1)
        # The portal's "prefer dark" wins over a light GTK_THEME.
        host = self.host(GTK_THEME="Adwaita")
        # The first message comes from what is known at once; the portal's
        # answer follows through GLib's main context.
        first = self.brightness(host)
        if first == "light":
            self.assertEqual(self.brightness(host, since=host.messages().index(host.messages(SETTINGS)[0]) + 1),
                             "dark")
        since = host.message_count()
        portal.stdin.write("2\n")
        portal.stdin.flush()
        self.assertEqual(self.brightness(host, since=since), "light")
        check_clean_exit(self, host.close())

    def test_no_preference_leaves_it_to_the_other_sources(self):
        self.start_portal(0)
        host = self.host(GTK_THEME="Adwaita:dark")
        self.assertEqual(self.brightness(host), "dark")
        time.sleep(0.5)
        self.assertEqual(len(host.messages(SETTINGS)), 1, "the portal's answer changed nothing")
        check_clean_exit(self, host.close())

    # SettingChanged in every shape but the portal's (ssv), each saying
    # "prefer light" (2) where it says anything. The bus passes on only those
    # whose first argument is the appearance namespace, so most start so.
    ODD_SIGNALS = [
        "()",
        "('org.freedesktop.appearance',)",
        "('org.freedesktop.appearance', 'color-scheme')",
        "('org.freedesktop.appearance', 'color-scheme', uint32 2)",
        "('org.freedesktop.appearance', 'color-scheme', <uint32 2>, 'trailing')",
        "('org.freedesktop.appearance', 'color-scheme', <uint32 2>, <uint32 2>)",
        "('org.freedesktop.appearance', uint32 2, <uint32 2>)",
        "('org.freedesktop.appearance', objectpath '/color_scheme', <uint32 2>)",
        "('org.freedesktop.appearance', 'color-scheme', [<uint32 2>])",
        "('org.freedesktop.appearance', ('color-scheme', <uint32 2>))",
        "('org.freedesktop.appearance', {'color-scheme': <uint32 2>})",
        "(uint32 2, 'color-scheme', <uint32 2>)",
        "(<'org.freedesktop.appearance'>, 'color-scheme', <uint32 2>)",
    ]

    def test_a_setting_changed_of_another_shape_is_ignored(self):
        portal = self.start_portal(1)
        host = self.host(GTK_THEME="Adwaita")
        # The portal's answer arrived: the host listens for its signals.
        host.wait_message(SETTINGS, where=lambda m: json.loads(m.payload.decode())["platformBrightness"] == "dark")
        since = host.message_count()
        for shape in self.ODD_SIGNALS:
            # Each odd one is followed by the portal's own "prefer dark",
            # which changes nothing unless the odd one was taken.
            portal.stdin.write(shape + "\n1\n")
        # Then "prefer light": the host still follows the portal.
        portal.stdin.write("2\n")
        portal.stdin.flush()
        self.assertEqual(self.brightness(host, since=since), "light")
        check_clean_exit(self, host.close())
        sent = [json.loads(m.payload.decode())["platformBrightness"] for m in host.messages()[since:]
                if m.channel == SETTINGS]
        self.assertEqual(sent, ["light"], "only the last signal changed the brightness")

    def test_a_bus_without_the_portal(self):
        host = self.host(GTK_THEME="Adwaita:dark")
        self.assertEqual(self.brightness(host), "dark")
        check_clean_exit(self, host.close())


class DesktopScale(unittest.TestCase):
    def test_pixel_ratio_follows_xft_dpi(self):
        x = xserver.XServer()
        self.addCleanup(x.stop)
        # What xrdb would load: Xft.dpi 192 is a desktop scaled to 200 %.
        run_x(x.display, "xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
              "Xft.dpi:\t192\n")
        host = Host.started_for(self, display=x.display, env={"DBUS_SESSION_BUS_ADDRESS": NO_SESSION_BUS})
        metrics = host.wait_event("window_metrics")
        self.assertEqual(metrics["pixel_ratio"], 2.0, metrics)
        self.assertEqual(host.wait_event("displays")["displays"][0]["device_pixel_ratio"], 2.0)
        check_clean_exit(self, host.close())


if __name__ == "__main__":
    unittest.main()
