"""The shell's own channels: the window title, a text field edited with real
key presses (xdotool), the clipboard, Escape and a click."""

import json
import subprocess

from rumo_driver import jsoncodec, screen


def xdotool(demo, *args):
    subprocess.run(["xdotool", *args], check=True, timeout=30, capture_output=True,
                   env={"DISPLAY": demo.host.display_name, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})


def json_call(demo, channel, method, args=None):
    demo.say("→ %s %s %s" % (channel, method, json.dumps(args, ensure_ascii=False)))
    reply = demo.host.send_raw(channel, jsoncodec.encode_method_call(method, args))
    demo.say("← %s" % (reply.payload.decode("utf-8") or "empty reply"))


def run(demo):
    host = demo.host
    window = screen.wait_for_window(host.display_name, "Loading..")
    demo.say("The application names itself; the window takes the name as its title:")
    json_call(demo, "flutter/platform", "SystemChrome.setApplicationSwitcherDescription",
              {"label": "Rumo demo", "primaryColor": 4280391411})
    demo.show("window title", subprocess.run(["xdotool", "getwindowname", str(window.id)], capture_output=True,
                                             text=True, env={"DISPLAY": host.display_name}).stdout.strip())

    demo.say("A text field takes focus, and the user types into the window:")
    json_call(demo, "flutter/textinput", "TextInput.setClient",
              [1, {"inputType": {"name": "TextInputType.text"}, "inputAction": "TextInputAction.done"}])
    since = host.message_count()
    xdotool(demo, "windowfocus", "--sync", str(window.id))
    xdotool(demo, "type", "--delay", "40", "Grüße")
    xdotool(demo, "key", "ctrl+a", "ctrl+c", "End", "ctrl+v")
    host.wait_message("flutter/textinput", "TextInputClient.updateEditingState", since=since,
                             where=lambda m: m.args[1]["text"] == "GrüßeGrüße")
    for m in host.messages("flutter/textinput")[-3:]:
        state = m.args[1]
        demo.show("editing state", "%r selection %d..%d" % (state["text"], state["selectionBase"],
                                                           state["selectionExtent"]))
    demo.show("clipboard (read by xclip)", subprocess.run(
        ["xclip", "-selection", "clipboard", "-o"], capture_output=True, text=True, timeout=10,
        env={"DISPLAY": host.display_name, "LANG": "C.UTF-8"}).stdout)

    demo.say("Return sends the field's action; Escape asks to pop the route:")
    since = host.message_count()
    xdotool(demo, "key", "Return", "Escape")
    for method in ("TextInputClient.performAction", "popRoute"):
        m = host.wait_message(method=method, since=since)
        demo.show(m.channel, m.payload.decode("utf-8"))

    demo.say("A click in the window reaches the engine as pointer events:")
    since = host.event_count()
    xdotool(demo, "mousemove", "--window", str(window.id), "320", "200", "click", "1")
    host.wait_event("pointer", since=since, where=lambda e: e["phase"] == "up")
    for e in host.events("pointer")[-2:]:
        demo.show("pointer", "%s at (%g, %g) buttons %d" % (e["phase"], e["x"], e["y"], e["buttons"]))
