"""The shell's own channels under Xvfb, driven by real X input from xdotool
(through the XTEST extension, so the window sees the events a keyboard and a
mouse make): text editing on "flutter/textinput" with the clipboard,
"flutter/keyevent", "flutter/navigation", "flutter/platform" (title and
clipboard), "flutter/lifecycle" (with a window manager, which iconifies),
pointer events and window metrics."""

import json
import os
import shutil
import subprocess
import time
import unittest

from rumo_driver import Host, jsoncodec, screen, xserver

TEXTINPUT = "flutter/textinput"
PLATFORM = "flutter/platform"
NAVIGATION = "flutter/navigation"
KEYEVENT = "flutter/keyevent"
LIFECYCLE = "flutter/lifecycle"

# GLFW key codes.
KEY_A, KEY_H, KEY_V, KEY_ESCAPE, KEY_BACKSPACE, KEY_LEFT_CONTROL = 65, 72, 86, 256, 259, 341
MOD_CONTROL = 2


def x_env(display):
    # xdotool reads the text it types in the locale's encoding.
    return {"DISPLAY": display, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}


def run_x(display, *command, check=True, timeout=30):
    """Runs an X client on `display`; its standard output as text."""
    return subprocess.run(list(command), check=check, timeout=timeout, capture_output=True, text=True,
                          env=x_env(display)).stdout


def map_keysym(display, keysym):
    """Gives `keysym` a keycode of its own in the display's keymap, for good.
    xdotool types a character missing from the keymap by mapping a spare
    keycode for a moment and restoring it straight after; the host may look
    the key up only once the mapping is gone, and then types nothing."""
    table = run_x(display, "xmodmap", "-pke")
    spare = None
    for line in table.splitlines():
        code, _, syms = line.partition("=")
        if keysym in syms.split():
            return
        if not syms.strip():
            spare = int(code.split()[1])  # the last spare one: xdotool borrows the first
    if spare is None:
        raise AssertionError("no spare keycode for %s in:\n%s" % (keysym, table))
    run_x(display, "xmodmap", "-e", "keycode %d = %s" % (spare, keysym))


def xprop_text(display, window_id, name):
    """A text property of a window (xprop prints it as UTF-8 in a UTF-8 locale)."""
    out = run_x(display, "xprop", "-id", str(window_id), name)
    return out[out.index('"') + 1:out.rindex('"')]


def close_cleanly(test, host):
    """Closes the host and checks that it ended well (also under sanitizers)."""
    status, _, stderr = host.close()
    test.assertEqual(status, 0, stderr[-3000:])
    test.assertNotIn("Sanitizer", stderr)
    test.assertNotIn("runtime error", stderr)


def json_payload(message):
    return json.loads(message.payload.decode("utf-8"))


class HostWindow(unittest.TestCase):
    """A host on the shared display, its window found and focused.

    A class that defines answer_key(key) answers each key message with what
    it returns (bytes); otherwise every key gets the empty reply."""

    env = {}

    def setUp(self):
        handler = self.answer if hasattr(self, "answer_key") else None
        self.host = Host.started_for(self, env=dict(self.env), handler=handler)
        self.addCleanup(self.close_host)
        self.host.wait_event("frame")
        self.display = self.host.display_name
        self.window = screen.wait_for_window(self.display, "Loading..")
        self.xdotool("windowfocus", "--sync", str(self.window.id))

    def close_host(self):
        close_cleanly(self, self.host)

    def xdotool(self, *args):
        return run_x(self.display, "xdotool", *args)

    def json_call(self, channel, method, args=None):
        """A JSON method call; ("success", result), ("error", triple) or ("empty", None)."""
        reply = self.host.send_raw(channel, jsoncodec.encode_method_call(method, args))
        if not reply.payload:
            return "empty", None
        return jsoncodec.decode_envelope(reply.payload)

    def wait_json(self, channel, method, since, where=None, timeout=30):
        return self.host.wait_message(channel, method, since=since, timeout=timeout,
                                      where=lambda m: m.codec == "json" and (where is None or where(m.args)))

    def answer(self, message):
        if message.channel != KEYEVENT:
            return None
        return self.answer_key(json_payload(message))

    def set_client(self, client_id, input_action="TextInputAction.done", input_type="TextInputType.text"):
        config = {"inputType": {"name": input_type, "signed": None, "decimal": None},
                  "inputAction": input_action, "obscureText": False, "autocorrect": True}
        self.assertEqual(self.json_call(TEXTINPUT, "TextInput.setClient", [client_id, config]), ("success", None))
        self.assertEqual(self.json_call(TEXTINPUT, "TextInput.show"), ("success", None))

    def set_state(self, text, base, extent):
        self.assertEqual(self.json_call(TEXTINPUT, "TextInput.setEditingState",
                                        {"text": text, "selectionBase": base, "selectionExtent": extent,
                                         "composingBase": -1, "composingExtent": -1}), ("success", None))

    def wait_state(self, since, client_id, text, base, extent):
        def matches(args):
            return args[0] == client_id and (args[1]["text"], args[1]["selectionBase"],
                                             args[1]["selectionExtent"]) == (text, base, extent)
        return self.wait_json(TEXTINPUT, "TextInputClient.updateEditingState", since, matches).args[1]

    def states(self, since):
        """(text, base, extent) of every editing state sent from message index `since`."""
        return [(m.args[1]["text"], m.args[1]["selectionBase"], m.args[1]["selectionExtent"])
                for m in self.host.messages()[since:]
                if m.channel == TEXTINPUT and m.method == "TextInputClient.updateEditingState"]

    def read_clipboard(self):
        deadline = time.monotonic() + 10
        while True:
            text = run_x(self.display, "xclip", "-selection", "clipboard", "-o", check=False, timeout=10)
            if text or time.monotonic() > deadline:
                return text
            time.sleep(0.1)

    def own_clipboard(self, text):
        # xclip in the foreground owns the selection until another client
        # takes it or it is ended.
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=x_env(self.display))
        owner.stdin.write(text.encode("utf-8"))
        owner.stdin.close()

        def end():
            owner.terminate()
            owner.wait(10)
        self.addCleanup(end)
        deadline = time.monotonic() + 10
        while self.read_clipboard() != text:
            self.assertLess(time.monotonic(), deadline, "xclip did not take the clipboard")
            time.sleep(0.1)


class TextInput(HostWindow):

    def test_typed_text_reaches_the_client_as_editing_states(self):
        self.set_client(3)
        map_keysym(self.display, "eacute")
        since = self.host.message_count()
        self.xdotool("type", "--delay", "30", "Hi é")
        state = self.wait_state(since, 3, "Hi é", 4, 4)
        self.assertEqual(state, {"text": "Hi é", "selectionBase": 4, "selectionExtent": 4,
                                 "selectionAffinity": "TextAffinity.downstream", "selectionIsDirectional": False,
                                 "composingBase": -1, "composingExtent": -1})
        # One update per character, each a step longer.
        texts = [m.args[1]["text"] for m in self.host.messages(TEXTINPUT)[-4:]]
        self.assertEqual(texts, ["H", "Hi", "Hi ", "Hi é"])

        since = self.host.message_count()
        self.xdotool("key", "BackSpace", "Left", "shift+Left")
        self.wait_state(since, 3, "Hi ", 3, 3)
        self.wait_state(since, 3, "Hi ", 2, 2)
        self.wait_state(since, 3, "Hi ", 2, 1)

        # The state the Flutter side sets is where typing goes on.
        self.assertEqual(self.json_call(TEXTINPUT, "TextInput.setEditingState",
                                        {"text": "ab", "selectionBase": 1, "selectionExtent": 1,
                                         "composingBase": -1, "composingExtent": -1}), ("success", None))
        since = self.host.message_count()
        self.xdotool("type", "X")
        self.wait_state(since, 3, "aXb", 2, 2)

        # Enter in a single-line field sends the field's action.
        since = self.host.message_count()
        self.xdotool("key", "Return")
        action = self.wait_json(TEXTINPUT, "TextInputClient.performAction", since)
        self.assertEqual(action.args, [3, "TextInputAction.done"])

        # Without a client, typing edits nothing.
        self.assertEqual(self.json_call(TEXTINPUT, "TextInput.clearClient"), ("success", None))
        since = self.host.message_count()
        self.xdotool("type", "z")
        self.host.wait_message(KEYEVENT, since=since, where=lambda m: json_payload(m)["type"] == "keyup")
        self.assertEqual(self.host.messages(TEXTINPUT)[-1].method, "TextInputClient.performAction")

    def test_enter_in_a_multiline_field_types_a_line_break(self):
        self.set_client(4, "TextInputAction.newline", "TextInputType.multiline")
        since = self.host.message_count()
        self.xdotool("type", "a")
        self.xdotool("key", "Return")
        self.xdotool("type", "b")
        self.wait_state(since, 4, "a\nb", 3, 3)
        self.assertFalse([m for m in self.host.messages(TEXTINPUT) if m.method == "TextInputClient.performAction"])

    def test_select_all_copy_and_paste_go_through_the_x_clipboard(self):
        self.set_client(5)
        since = self.host.message_count()
        self.xdotool("type", "--delay", "30", "copy me")
        self.wait_state(since, 5, "copy me", 7, 7)

        self.xdotool("key", "ctrl+a")
        self.wait_state(since, 5, "copy me", 0, 7)
        self.xdotool("key", "ctrl+c")
        # Another X client reads what the window put on the clipboard.
        self.assertEqual(self.read_clipboard(), "copy me")

        self.xdotool("key", "End")
        self.wait_state(since, 5, "copy me", 7, 7)
        self.xdotool("key", "ctrl+v")
        self.wait_state(since, 5, "copy mecopy me", 14, 14)

        # Text another client owns is pasted too, and the cut text leaves.
        self.own_clipboard("¡from xclip!")
        since = self.host.message_count()
        self.xdotool("key", "ctrl+v")
        self.wait_state(since, 5, "copy mecopy me¡from xclip!", 26, 26)
        self.xdotool("key", "shift+Home", "ctrl+x")
        self.wait_state(since, 5, "", 0, 0)
        self.assertEqual(self.read_clipboard(), "copy mecopy me¡from xclip!")

    def test_deleting_and_moving_take_whole_characters(self):
        # e + combining acute (2 UTF-16 units), thumbs up with a skin tone (4),
        # the French flag (4), a ZWJ family (8).
        accent, thumb, flag, family = "e\u0301", "\U0001F44D\U0001F3FD", "\U0001F1EB\U0001F1F7", \
            "\U0001F468\u200D\U0001F469\u200D\U0001F467"
        self.set_client(6)
        self.set_state(accent + thumb + flag + family, 18, 18)
        since = self.host.message_count()
        self.xdotool("key", "BackSpace")
        self.wait_state(since, 6, accent + thumb + flag, 10, 10)
        self.xdotool("key", "Left")
        self.wait_state(since, 6, accent + thumb + flag, 6, 6)
        self.xdotool("key", "shift+Left")
        self.wait_state(since, 6, accent + thumb + flag, 6, 2)
        self.xdotool("key", "Left", "Delete")
        self.wait_state(since, 6, accent + flag, 2, 2)
        self.xdotool("key", "shift+Right")
        self.wait_state(since, 6, accent + flag, 2, 6)
        self.xdotool("key", "Right", "shift+Home")
        self.wait_state(since, 6, accent + flag, 6, 0)
        self.xdotool("key", "End", "BackSpace", "BackSpace")
        self.wait_state(since, 6, "", 0, 0)
        # Every state on the way held whole characters only.
        for text, base, extent in self.states(since):
            self.assertNotIn("\ufffd", text)

        self.set_state(family + "x", 0, 0)
        since = self.host.message_count()
        self.xdotool("key", "Delete", "shift+End", "shift+Left")
        deadline = time.monotonic() + 30
        while len(self.states(since)) < 3 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.states(since), [("x", 0, 0), ("x", 0, 1), ("x", 0, 0)])

    def test_a_selection_inside_a_surrogate_pair_splits_nothing(self):
        self.set_client(7)
        # Offset 2 lies between the two halves of U+1F600.
        self.set_state("a\U0001F600b", 2, 2)
        since = self.host.message_count()
        self.xdotool("type", "x")
        self.wait_state(since, 7, "ax\U0001F600b", 2, 2)
        self.set_state("a\U0001F600b", 2, 2)
        since = self.host.message_count()
        self.xdotool("key", "Delete")
        self.wait_state(since, 7, "ab", 1, 1)
        self.set_state("a\U0001F600b", 0, 2)
        since = self.host.message_count()
        self.xdotool("type", "y")
        self.wait_state(since, 7, "y\U0001F600b", 1, 1)
        for text, base, extent in self.states(since):
            self.assertNotIn("\ufffd", text)


class KeysTheFrameworkHandled(HostWindow):
    """Each key goes to the framework on "flutter/keyevent" first; only a key
    it did not handle edits the field. Here the framework handles Backspace
    and the paste shortcut's V, and answers the other keys with
    `other_answer`."""

    HANDLED = {KEY_BACKSPACE, KEY_V}
    other_answer = b'{"handled":false}'

    def answer_key(self, key):
        if key["keyCode"] in self.HANDLED and key["type"] == "keydown":
            return self.handled_answer
        return self.other_answer

    handled_answer = b'{"handled":true}'

    def test_a_handled_key_is_not_applied_again(self):
        self.set_client(8)
        self.json_call(PLATFORM, "Clipboard.setData", {"text": "PASTED"})
        since = self.host.message_count()
        self.xdotool("type", "--delay", "30", "abc")
        self.wait_state(since, 8, "abc", 3, 3)
        since = self.host.message_count()
        self.xdotool("key", "BackSpace", "ctrl+v", "BackSpace")
        self.xdotool("type", "d")
        self.wait_state(since, 8, "abcd", 4, 4)
        # Neither the Backspaces nor the paste reached the field.
        self.assertEqual(self.states(since), [("abcd", 4, 4)])

    def test_every_other_answer_leaves_the_key_to_the_field(self):
        self.set_client(9)
        since = self.host.message_count()
        self.xdotool("type", "--delay", "30", "abcde")
        self.wait_state(since, 9, "abcde", 5, 5)
        # false, an empty object, no answer at all (the empty reply), null.
        expected = "abcde"
        for answer in (b'{"handled":false}', b"{}", b"", b"null"):
            with self.subTest(answer=answer):
                self.handled_answer = answer
                since = self.host.message_count()
                self.xdotool("key", "BackSpace")
                expected = expected[:-1]
                self.wait_state(since, 9, expected, len(expected), len(expected))
        self.json_call(PLATFORM, "Clipboard.setData", {"text": "xy"})
        self.handled_answer = b'{"handled":false}'
        since = self.host.message_count()
        self.xdotool("key", "ctrl+v")
        self.wait_state(since, 9, "axy", 3, 3)
        self.xdotool("type", "z")
        self.wait_state(since, 9, "axyz", 4, 4)
        # Pasted once.
        self.assertEqual(self.states(since), [("axy", 3, 3), ("axyz", 4, 4)])


class Keys(HostWindow):
    def test_key_messages_for_press_and_release(self):
        since = self.host.message_count()
        self.xdotool("key", "ctrl+a")
        keys = []
        for _ in range(4):
            m = self.host.wait_message(KEYEVENT, since=since)
            since = self.host.messages().index(m) + 1
            self.assertNotEqual(m.id, 0, "key messages want a reply")
            keys.append(json_payload(m))
        for key in keys:
            self.assertEqual((key["keymap"], key["toolkit"]), ("linux", "glfw"), key)
            self.assertEqual(list(key), ["keymap", "toolkit", "type", "keyCode", "scanCode", "modifiers",
                                         "unicodeScalarValues"])
        summary = [(k["type"], k["keyCode"], k["modifiers"], k["unicodeScalarValues"]) for k in keys]
        self.assertEqual(summary[0], ("keydown", KEY_LEFT_CONTROL, 0, 0))
        self.assertEqual(summary[1], ("keydown", KEY_A, MOD_CONTROL, ord("a")))
        self.assertEqual(sorted(summary[2:]), sorted([("keyup", KEY_A, 0, ord("a")),
                                                      ("keyup", KEY_LEFT_CONTROL, MOD_CONTROL, 0)]))
        self.assertTrue(all(k["scanCode"] > 0 for k in keys), keys)

        since = self.host.message_count()
        self.xdotool("key", "shift+h")
        shifted = self.host.wait_message(KEYEVENT, since=since, where=lambda m: json_payload(m)["keyCode"] == KEY_H)
        self.assertEqual(json_payload(shifted)["unicodeScalarValues"], ord("H"))

    def test_escape_pops_the_route(self):
        since = self.host.message_count()
        self.xdotool("key", "Escape")
        pop = self.wait_json(NAVIGATION, "popRoute", since)
        self.assertEqual((pop.id, pop.args, pop.payload), (0, None, b'{"method":"popRoute","args":null}'))
        self.host.wait_message(KEYEVENT, since=since, where=lambda m: json_payload(m)["type"] == "keyup")
        self.assertEqual(len([m for m in self.host.messages(NAVIGATION) if m.method == "popRoute"]), 1)


class Platform(HostWindow):
    env = {"FLUTTER_INITIAL_ROUTE": "/orders/7"}

    def title(self):
        return self.xdotool("getwindowname", str(self.window.id)).strip()

    def test_switcher_description_sets_the_title_and_pushes_the_initial_route(self):
        self.assertEqual(self.title(), "Loading..")
        since = self.host.message_count()
        result = self.json_call(PLATFORM, "SystemChrome.setApplicationSwitcherDescription",
                                {"label": "Orders – Rumo", "primaryColor": 4280391411})
        self.assertEqual(result, ("success", None))
        push = self.wait_json(NAVIGATION, "pushRoute", since)
        self.assertEqual((push.id, push.args), (0, "/orders/7"))
        self.assertEqual(self.title(), "Orders – Rumo")
        self.assertEqual(xprop_text(self.display, self.window.id, "_NET_WM_NAME"), "Orders – Rumo")

        # The application describes itself again whenever its title
        # changes; the route was pushed the first time only.
        self.json_call(PLATFORM, "SystemChrome.setApplicationSwitcherDescription", {"label": "Again"})
        self.assertEqual(self.title(), "Again")
        self.assertEqual([m.args for m in self.host.messages(NAVIGATION) if m.method == "pushRoute"], ["/orders/7"])

    def test_clipboard_has_strings(self):
        has_strings = ("Clipboard.hasStrings", "text/plain")
        self.assertEqual(self.json_call(PLATFORM, "Clipboard.setData", {"text": ""}), ("success", None))
        self.assertEqual(self.json_call(PLATFORM, *has_strings), ("success", {"value": False}))
        self.assertEqual(self.json_call(PLATFORM, "Clipboard.setData", {"text": "some text"}), ("success", None))
        self.assertEqual(self.json_call(PLATFORM, *has_strings), ("success", {"value": True}))
        # Text another client owns counts too.
        self.own_clipboard("from xclip")
        self.assertEqual(self.json_call(PLATFORM, *has_strings), ("success", {"value": True}))

    def test_clipboard_calls_and_other_platform_calls(self):
        self.assertEqual(self.json_call(PLATFORM, "Clipboard.setData", {"text": "set by the app"}), ("success", None))
        self.assertEqual(run_x(self.display, "xclip", "-selection", "clipboard", "-o", timeout=10), "set by the app")
        self.assertEqual(self.json_call(PLATFORM, "Clipboard.getData", "text/plain"),
                         ("success", {"text": "set by the app"}))
        for method, args in [("SystemSound.play", "SystemSoundType.click"), ("HapticFeedback.vibrate", None),
                             ("SystemChrome.setEnabledSystemUIOverlays", [])]:
            self.assertEqual(self.json_call(PLATFORM, method, args), ("success", None), method)

    def test_malformed_messages_are_answered_without_a_crash(self):
        for channel in (PLATFORM, TEXTINPUT, NAVIGATION):
            reply = self.host.send_raw(channel, b'{"method": "Clipboard.setData", "args": ')
            self.assertEqual(reply.payload, b"", channel)
        self.host.wait_stdout("failed to decode a method call on channel 'flutter/textinput'")
        kind, (code, message, details) = self.json_call(PLATFORM, "Clipboard.setData", {"text": 42})
        self.assertEqual((kind, code, details), ("error", "error", None))
        self.assertIn("type must be string", message)
        # Still serving.
        self.assertEqual(self.json_call(PLATFORM, "Clipboard.getData", "text/plain")[0], "success")


class NoInitialRoute(HostWindow):
    def test_description_without_the_variable_pushes_nothing(self):
        self.json_call(PLATFORM, "SystemChrome.setApplicationSwitcherDescription", {"label": "Plain"})
        self.assertEqual(self.xdotool("getwindowname", str(self.window.id)).strip(), "Plain")
        self.assertFalse(self.host.messages(NAVIGATION))


class Pointer(HostWindow):
    def pointer(self, since, **fields):
        def matches(e):
            return all(e[k] == v for k, v in fields.items())
        return self.host.wait_event("pointer", since=since, where=matches, timeout=30)

    def test_pointer_enters_clicks_scrolls_and_leaves(self):
        self.xdotool("mousemove", str(self.window.x + self.window.width + 40), "5")
        since = self.host.event_count()
        self.xdotool("mousemove", "--window", str(self.window.id), "100", "50")
        self.pointer(since, phase="add")
        self.pointer(since, phase="hover", x=100.0, y=50.0, buttons=0)

        since = self.host.event_count()
        self.xdotool("click", "1")
        # A mouse, so that the engine reads the buttons as they are.
        self.pointer(since, phase="down", x=100.0, y=50.0, buttons=1, device_kind="mouse")
        self.pointer(since, phase="up", x=100.0, y=50.0, buttons=0)
        since = self.host.event_count()
        self.xdotool("click", "3")
        self.pointer(since, phase="down", buttons=2)

        since = self.host.event_count()
        self.xdotool("mousedown", "1")
        self.xdotool("mousemove", "--window", str(self.window.id), "130", "70")
        self.pointer(since, phase="move", x=130.0, y=70.0, buttons=1)
        self.xdotool("mouseup", "1")
        self.pointer(since, phase="up", x=130.0, y=70.0, buttons=0)

        # Wheel steps: 100 pixels each, sign inverted (up is +1 in GLFW).
        for button, dx, dy in (("4", 0.0, -100.0), ("5", 0.0, 100.0), ("6", -100.0, 0.0), ("7", 100.0, 0.0)):
            since = self.host.event_count()
            self.xdotool("click", button)
            scroll = self.pointer(since, signal="scroll")
            self.assertEqual((scroll["scroll_delta_x"], scroll["scroll_delta_y"], scroll["phase"]),
                             (dx, dy, "hover"), button)
            self.assertEqual((scroll["x"], scroll["y"]), (130.0, 70.0))

        since = self.host.event_count()
        self.xdotool("mousemove", str(self.window.x + self.window.width + 40), "5")
        self.pointer(since, phase="remove", buttons=0)


class Metrics(HostWindow):
    def test_resize_and_move_resend_the_metrics(self):
        since = self.host.event_count()
        self.xdotool("windowsize", str(self.window.id), "640", "480")
        metrics = self.host.wait_event("window_metrics", since=since,
                                       where=lambda e: (e["width"], e["height"]) == (640, 480))
        self.assertEqual(metrics["pixel_ratio"], 1.0)

        # A burst of moves (one xdotool run) is answered by fewer metrics
        # than moves: they follow once the window has rested for 50 ms.
        since = self.host.event_count()
        moves = []
        for x in range(10, 60, 10):
            moves += ["windowmove", str(self.window.id), str(x), "20"]
        self.xdotool(*moves)
        self.host.wait_event("window_metrics", since=since)
        time.sleep(0.5)
        moved = [e for e in self.host.events()[since:] if e.get("event") == "window_metrics"]
        self.assertLess(len(moved), 5, moved)
        self.assertEqual((moved[-1]["width"], moved[-1]["height"]), (640, 480))
        self.assertEqual((moved[-1]["left"], moved[-1]["top"]), (50, 20), "where the window rests")


@unittest.skipUnless(shutil.which("openbox"), "iconifying needs a window manager: install openbox (scripts/setup)")
class Lifecycle(unittest.TestCase):
    """Xvfb alone has no window manager, and only a window manager iconifies
    a window (xdotool windowminimize asks it to); this test runs openbox on an
    X server of its own."""

    def setUp(self):
        self.x = xserver.XServer()
        self.addCleanup(self.x.stop)
        self.display = self.x.display
        self.host = Host.started_for(self, display=self.display)
        self.addCleanup(close_cleanly, self, self.host)
        self.host.wait_event("frame")
        self.window = screen.wait_for_window(self.display, "Loading..")

        # The window manager starts after the window is up and takes it over,
        # as it does with every window it finds.
        self.wm = screen.start_window_manager(self, self.display, self.window.id)

    def test_iconify_pauses_and_restore_resumes(self):
        # "resumed" once the engine runs.
        self.host.wait_message(LIFECYCLE, where=lambda m: m.payload == b"AppLifecycleState.resumed")
        since = self.host.message_count()
        run_x(self.display, "xdotool", "windowminimize", "--sync", str(self.window.id))
        paused = self.host.wait_message(LIFECYCLE, since=since, timeout=30,
                                        where=lambda m: m.payload == b"AppLifecycleState.paused")
        self.assertEqual(paused.id, 0)

        since = self.host.message_count()
        run_x(self.display, "xdotool", "windowactivate", "--sync", str(self.window.id))
        resumed = self.host.wait_message(LIFECYCLE, since=since, timeout=30)
        self.assertEqual((resumed.id, resumed.payload), (0, b"AppLifecycleState.resumed"))
        # Losing the focus on the way down may show as "inactive" before
        # "paused" (the window manager also moves the focus about as it takes
        # the window over); no state is sent twice in a row.
        states = [m.payload for m in self.host.messages(LIFECYCLE)]
        self.assertEqual(states[0], b"AppLifecycleState.resumed")
        self.assertEqual(states[-2:], [b"AppLifecycleState.paused", b"AppLifecycleState.resumed"])
        self.assertFalse([a for a, b in zip(states, states[1:]) if a == b], states)


if __name__ == "__main__":
    unittest.main()
