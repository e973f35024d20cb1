"""Typing Korean through a real input method: IBus with ibus-hangul, and
Fcitx5 (through its IBus front end) with fcitx5-hangul, each on a private
X display and session bus of its own (rumo_driver.input_method). Keys come
from xdotool through XTEST; the pre-edits and commits must reach the text
client with the real composing range, and no Latin letter may be typed.
Skips, saying what is missing, when the daemons are not installed."""

import json
import subprocess
import unittest

from rumo_driver import Host, input_method, jsoncodec, screen

TEXTINPUT = "flutter/textinput"
CLIENT = 5
# Where the test puts the field and its caret (logical pixels).
FIELD_ORIGIN = (40, 60)
CARET = {"x": 12, "y": 0, "width": 2, "height": 18}


def close_cleanly(test, host):
    status, _, stderr = host.close()
    test.assertEqual(status, 0, stderr[-3000:])


class PrivateDesktop:
    """Mixed into one TestCase per input method (`kind`): the desktop, the
    host on it and a text client."""

    kind = None

    def setUp(self):
        lacking = input_method.missing(self.kind)
        if lacking:
            self.skipTest("%s is not installed (missing %s); scripts/setup installs ibus, ibus-hangul, fcitx5 "
                          "and fcitx5-hangul" % (self.kind or "D-Bus", ", ".join(lacking)))
        self.desktop = input_method.InputMethodDesktop(self.kind)
        self.addCleanup(self.desktop.stop)

    def start_host(self):
        env = {k: v for k, v in self.desktop.env.items() if k not in ("HOME", "PATH", "DISPLAY")}
        self.host = Host.started_for(self, display=self.desktop.display, env=env)
        self.addCleanup(close_cleanly, self, self.host)
        self.host.wait_event("frame")
        self.window = screen.wait_for_window(self.desktop.display, "Loading..")
        self.xdotool("windowfocus", "--sync", str(self.window.id))

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True, timeout=30, capture_output=True,
                       env={"DISPLAY": self.desktop.display, "PATH": "/usr/bin:/bin"})

    def call(self, method, args=None):
        reply = self.host.send_raw(TEXTINPUT, jsoncodec.encode_method_call(method, args))
        self.assertEqual(jsoncodec.decode_envelope(reply.payload), ("success", None), method)

    def set_client(self, deltas):
        self.call("TextInput.setClient", [CLIENT, {"inputType": {"name": "TextInputType.text"},
                                                   "inputAction": "TextInputAction.done",
                                                   "enableDeltaModel": deltas}])
        transform = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, FIELD_ORIGIN[0], FIELD_ORIGIN[1], 0, 1]
        self.call("TextInput.setEditableSizeAndTransform", {"width": 300, "height": 24, "transform": transform})
        self.call("TextInput.setCaretRect", CARET)
        self.call("TextInput.show")

    def text_messages(self, since):
        return [m for m in self.host.messages()[since:]
                if m.channel == TEXTINPUT and m.method and m.method.startswith("TextInputClient.updateEditingState")]

    def type_gksk_space(self):
        self.host.wait_stderr("input method connected", timeout=30)
        self.cursor_locations = self.desktop.watch_cursor_locations()
        # Shown again: the input method is told where the caret is.
        self.call("TextInput.show")
        since = self.host.message_count()
        self.xdotool("key", "--delay", "150", "g", "k", "s", "k", "space")
        return since



class KoreanTyping(PrivateDesktop):
    """"gksk" then space in Hangul mode: 하나 and a space."""

    def test_pre_edits_and_commits_reach_the_client(self):
        self.start_host()
        self.set_client(deltas=False)
        since = self.type_gksk_space()
        self.host.wait_message(TEXTINPUT, "TextInputClient.updateEditingState", since=since,
                               where=lambda m: (m.args[1]["text"], m.args[1]["composingBase"]) == ("하나 ", -1))
        states = [(m.args[1]["text"], m.args[1]["composingBase"], m.args[1]["composingExtent"])
                  for m in self.text_messages(since)]
        wanted = [("ㅎ", 0, 1), ("하", 0, 1), ("한", 0, 1), ("하나", 1, 2), ("하나 ", -1, -1)]
        seen = iter(states)
        for state in wanted:
            self.assertIn(state, seen, "%r missing or out of order in %r" % (state, states))
        self.assertEqual(states[-1], ("하나 ", -1, -1))
        for text, _, _ in states:
            self.assertFalse(set(text) & set("gks"), "a Latin letter was typed: %r" % (states,))

        # The candidate window goes to the caret: the field's origin plus the
        # caret's place, on the window (no window manager: ratio 1).
        locations = self.cursor_locations()
        self.assertTrue(locations, "the input method was never told where the caret is")
        x, y, width, height = locations[-1]
        caret_x = self.window.x + FIELD_ORIGIN[0] + CARET["x"]
        caret_y = self.window.y + FIELD_ORIGIN[1] + CARET["y"]
        self.assertLessEqual(abs(x - caret_x), 2, locations)
        self.assertLessEqual(abs(y - caret_y), 2, locations)
        self.assertEqual((width, height), (CARET["width"], CARET["height"]))
        self.assertTrue(self.window.x <= x < self.window.x + self.window.width and
                        self.window.y <= y < self.window.y + self.window.height, locations)

    def test_the_delta_model_gives_the_same_text(self):
        self.start_host()
        self.set_client(deltas=True)
        since = self.type_gksk_space()

        # The last change: the cursor after the space, nothing composing
        # (Fcitx5 commits the last syllable after the space; IBus before it).
        def final(m):
            return any((d["selectionBase"], d["composingBase"]) == (3, -1) for d in m.args[1]["deltas"])
        self.host.wait_message(TEXTINPUT, "TextInputClient.updateEditingStateWithDeltas", since=since,
                               where=final)
        text = ""
        for m in self.text_messages(since):
            self.assertEqual(m.method, "TextInputClient.updateEditingStateWithDeltas")
            for d in m.args[1]["deltas"]:
                self.assertEqual(d["oldText"], text)
                if d["deltaStart"] >= 0:
                    # The offsets count UTF-16 units; all of this text is in the BMP.
                    text = text[:d["deltaStart"]] + d["deltaText"] + text[d["deltaEnd"]:]
                last = d
        self.assertEqual(text, "하나 ")
        self.assertEqual((last["composingBase"], last["composingExtent"]), (-1, -1))


class IBusGoingAway(PrivateDesktop, unittest.TestCase):
    """The daemon dies mid-composition, and another one starts later."""

    kind = input_method.IBUS

    def state(self, since, text, composing_base):
        return self.host.wait_message(
            TEXTINPUT, "TextInputClient.updateEditingState", since=since,
            where=lambda m: (m.args[1]["text"], m.args[1]["composingBase"]) == (text, composing_base))

    def test_the_pre_edit_ends_typing_goes_on_and_a_new_daemon_is_taken_up(self):
        self.start_host()
        self.set_client(deltas=False)
        self.host.wait_stderr("input method connected", timeout=30)
        since = self.host.message_count()
        self.xdotool("key", "g")
        self.state(since, "ㅎ", 0)

        since = self.host.message_count()
        self.desktop.stop_daemon()
        self.host.wait_stderr("the input method went away", timeout=30)
        self.state(since, "", -1)  # the pre-edit was withdrawn
        self.xdotool("type", "--delay", "50", "ab")
        self.state(since, "ab", -1)

        log_before = len(self.host.stderr())
        self.desktop.start_daemon()
        self.host.wait_stderr("input method connected", timeout=30, since=log_before)
        since = self.host.message_count()
        self.call("TextInput.show")
        self.xdotool("key", "--delay", "150", "g", "k")
        self.state(since, "ab하", 2)


class IBusStartingLater(PrivateDesktop, unittest.TestCase):
    """No daemon when the host starts (not even its address directory);
    IBus starts afterwards and is taken up."""

    kind = input_method.NONE

    def setUp(self):
        lacking = input_method.missing(input_method.IBUS)
        if lacking:
            self.skipTest("ibus is not installed (missing %s); scripts/setup installs it" % ", ".join(lacking))
        super().setUp()

    def test_a_daemon_that_starts_later_is_taken_up(self):
        self.start_host()
        self.set_client(deltas=False)
        self.host.wait_stderr("no input method (IBus or Fcitx5) found", timeout=30)
        self.desktop.start_daemon()
        self.host.wait_stderr("input method connected", timeout=30)
        since = self.host.message_count()
        self.xdotool("key", "--delay", "150", "g", "k")
        self.host.wait_message(TEXTINPUT, "TextInputClient.updateEditingState", since=since,
                               where=lambda m: (m.args[1]["text"], m.args[1]["composingBase"]) == ("하", 0))


class WithoutAnInputMethod(PrivateDesktop, unittest.TestCase):
    """The same private desktop with no daemon: typing is as it always was."""

    kind = input_method.NONE

    def test_characters_arrive_as_before(self):
        self.start_host()
        self.set_client(deltas=False)
        self.host.wait_stderr("no input method (IBus or Fcitx5) found", timeout=30)
        since = self.host.message_count()
        self.xdotool("type", "--delay", "50", "gk s")
        self.host.wait_message(TEXTINPUT, "TextInputClient.updateEditingState", since=since,
                               where=lambda m: m.args[1]["text"] == "gk s")
        texts = [m.args[1]["text"] for m in self.text_messages(since)]
        self.assertEqual(texts, ["g", "gk", "gk ", "gk s"])


class IBusKoreanTyping(KoreanTyping, unittest.TestCase):
    kind = input_method.IBUS


class Fcitx5KoreanTyping(KoreanTyping, unittest.TestCase):
    kind = input_method.FCITX5


if __name__ == "__main__":
    unittest.main()
