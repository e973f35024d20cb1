"""The application's semantics reach assistive technology: the host in a
private desktop session (its own session bus, AT-SPI's accessibility bus and
registry), a semantics tree delivered by the stand-in engine, and the tree
read back the way a screen reader reads it, through AT-SPI (pyatspi)."""

import json
import subprocess
import time
import unittest

from rumo_driver import Host, codec
from rumo_driver.accessibility import (AccessibilitySession, descendants, find_application, pump, shared_session,
                                       wait_until)

ENABLED = ["hasEnabledState", "isEnabled"]


def tree(width, height, with_check_box=True):
    """A small login form: the framework's root node spans the view (in
    physical pixels) and holds the rest in traversal order."""
    children = [1, 2, 3, 4, 5] if with_check_box else [1, 3, 4, 5]
    return [
        {"id": 0, "rect": [0, 0, width, height], "children": children},
        {"id": 1, "rect": [20, 20, 120, 60], "label": "Save", "flags": ["isButton", "isFocusable"] + ENABLED,
         "actions": ["tap"]},
        {"id": 2, "rect": [20, 80, 220, 110], "label": "Remember me", "hint": "Keeps you signed in",
         "flags": ["hasCheckedState", "isChecked", "isFocusable"] + ENABLED, "actions": ["tap"]},
        {"id": 3, "rect": [20, 130, 320, 170], "label": "User name", "value": "alice",
         "flags": ["isTextField", "isFocusable", "isFocused"] + ENABLED, "actions": ["tap"]},
        # Moved by its own transform (translate 20, 190), as the framework
        # places a child in its parent.
        {"id": 4, "rect": [0, 0, 300, 30], "transform": [1, 0, 20, 0, 1, 190, 0, 0, 1], "label": "Volume",
         "value": "40", "flags": ["isSlider", "isFocusable"] + ENABLED, "actions": ["increase", "decrease"]},
        {"id": 5, "rect": [20, 240, 320, 270], "label": "Orders", "flags": ["isHeader"]},
    ]


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = shared_session()
        import pyatspi
        cls.pyatspi = pyatspi

    def start(self):
        host = Host.started_for(self, env=self.session.host_env())
        host.wait_event("semantics_enabled", where=lambda e: e["enabled"])
        metrics = host.wait_event("window_metrics")
        return host, metrics

    def application(self, host):
        app = wait_until(lambda: find_application(host.proc.pid), what="the host's application on the desktop")
        return app

    def by_name(self, app, name, role=None):
        for a in descendants(app):
            if a.name == name and (role is None or a.getRole() == role):
                return a
        return None

    def test_the_tree_reads_back_with_roles_names_states_values_and_extents(self):
        pyatspi = self.pyatspi
        host, metrics = self.start()
        answer = host.send_semantics(tree(metrics["width"], metrics["height"]))
        self.assertEqual(answer, {"delivered": True})
        app = self.application(host)
        self.assertEqual(app.getRole(), pyatspi.ROLE_APPLICATION)
        save = wait_until(lambda: self.by_name(app, "Save"), what="the Save button")
        frame = app.getChildAtIndex(0)
        self.assertEqual(frame.getRole(), pyatspi.ROLE_FRAME)

        expected = [
            ("Save", pyatspi.ROLE_PUSH_BUTTON, [pyatspi.STATE_ENABLED, pyatspi.STATE_SENSITIVE,
                                                pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SHOWING]),
            ("Remember me", pyatspi.ROLE_CHECK_BOX, [pyatspi.STATE_CHECKED, pyatspi.STATE_CHECKABLE,
                                                     pyatspi.STATE_ENABLED]),
            ("User name", pyatspi.ROLE_ENTRY, [pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSED,
                                               pyatspi.STATE_SINGLE_LINE]),
            ("Volume", pyatspi.ROLE_SLIDER, [pyatspi.STATE_ENABLED, pyatspi.STATE_FOCUSABLE]),
            ("Orders", pyatspi.ROLE_HEADING, [pyatspi.STATE_SHOWING]),
        ]
        root = frame.getChildAtIndex(0)
        self.assertEqual([root.getChildAtIndex(i).name for i in range(root.childCount)],
                         [name for name, _, _ in expected])
        for name, role, states in expected:
            node = self.by_name(app, name)
            self.assertIsNotNone(node, name)
            self.assertEqual(node.getRole(), role, name)
            state_set = node.getState()
            for s in states:
                self.assertTrue(state_set.contains(s), "%s lacks %s" % (name, s))
        self.assertFalse(save.getState().contains(pyatspi.STATE_CHECKED))
        self.assertEqual(self.by_name(app, "Remember me").description, "Keeps you signed in")
        self.assertEqual(self.by_name(app, "User name").queryText().getText(0, -1), "alice")
        self.assertEqual(self.by_name(app, "Volume").queryValue().currentValue, 40.0)

        # Extents on the screen: the window's origin plus the node's
        # rectangle (through its transform), in screen coordinates.
        window = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        scale = metrics["width"] / window.width
        for name, rect in [("Save", (20, 20, 120, 60)), ("Volume", (20, 190, 320, 220))]:
            box = self.by_name(app, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            self.assertEqual((box.x, box.y, box.width, box.height),
                             (window.x + round(rect[0] / scale), window.y + round(rect[1] / scale),
                              round((rect[2] - rect[0]) / scale), round((rect[3] - rect[1]) / scale)), name)
            self.assertTrue(window.x <= box.x and box.x + box.width <= window.x + window.width, name)
            self.assertTrue(window.y <= box.y and box.y + box.height <= window.y + window.height, name)

        status, _, _ = host.close()
        self.assertEqual(status, 0)

    def test_invoking_an_action_reaches_the_engine_and_a_removed_node_leaves_the_tree(self):
        pyatspi = self.pyatspi
        host, metrics = self.start()
        self.assertTrue(host.send_semantics(tree(metrics["width"], metrics["height"]))["delivered"])
        app = self.application(host)
        save = wait_until(lambda: self.by_name(app, "Save"), what="the Save button")
        action = save.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertEqual(names, ["click"])
        action.doAction(names.index("click"))
        event = host.wait_event("semantics_action")
        self.assertEqual((event["node_id"], event["action"]), (1, "tap"))

        slider = self.by_name(app, "Volume")
        slider_actions = slider.queryAction()
        slider_names = [slider_actions.getName(i) for i in range(slider_actions.nActions)]
        self.assertEqual(slider_names, ["increase", "decrease"])
        slider.queryValue().currentValue = 50.0
        event = host.wait_event("semantics_action", where=lambda e: e["node_id"] == 4)
        self.assertEqual(event["action"], "increase")

        # The root again, without the check box: it leaves the tree.
        self.assertTrue(host.send_semantics(tree(metrics["width"], metrics["height"], with_check_box=False)[:1])
                        ["delivered"])
        wait_until(lambda: self.by_name(app, "Remember me") is None, what="the check box to leave")
        root = app.getChildAtIndex(0).getChildAtIndex(0)
        self.assertEqual([root.getChildAtIndex(i).name for i in range(root.childCount)],
                         ["Save", "User name", "Volume", "Orders"])
        status, _, _ = host.close()
        self.assertEqual(status, 0)

    def test_changes_of_focus_text_and_state_reach_assistive_technology(self):
        pyatspi = self.pyatspi
        host, metrics = self.start()
        nodes = tree(metrics["width"], metrics["height"])
        self.assertTrue(host.send_semantics(nodes)["delivered"])
        app = self.application(host)
        wait_until(lambda: self.by_name(app, "Save"), what="the Save button")
        heard = []
        listener = lambda event: heard.append((event.type, event.source_name, event.detail1))
        pyatspi.Registry.registerEventListener(listener, "object:state-changed")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, listener, "object:state-changed")
        pump()

        # The focus moves from the text field to Save, whose text changes;
        # the check box is cleared.
        changed = {n["id"]: dict(n) for n in nodes}
        changed[1]["flags"] = changed[1]["flags"] + ["isFocused"]
        changed[3]["flags"] = [f for f in changed[3]["flags"] if f != "isFocused"]
        changed[3]["value"] = "alice2"
        changed[2]["flags"] = [f for f in changed[2]["flags"] if f != "isChecked"]
        self.assertTrue(host.send_semantics([changed[1], changed[2], changed[3]])["delivered"])

        wait_until(lambda: ("object:state-changed:focused", "Save", 1) in heard, what="Save's focus event")
        wait_until(lambda: ("object:state-changed:focused", "User name", 0) in heard, what="the field's focus loss")
        wait_until(lambda: ("object:state-changed:checked", "Remember me", 0) in heard, what="the check box cleared")
        field = self.by_name(app, "User name")
        self.assertEqual(field.queryText().getText(0, -1), "alice2")
        self.assertFalse(field.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertTrue(self.by_name(app, "Save").getState().contains(pyatspi.STATE_FOCUSED))
        status, _, _ = host.close()
        self.assertEqual(status, 0)

    def test_announcements_reach_assistive_technology(self):
        pyatspi = self.pyatspi
        host, metrics = self.start()
        self.assertTrue(host.send_semantics(tree(metrics["width"], metrics["height"]))["delivered"])
        app = self.application(host)
        heard = []
        listener = lambda event: heard.append((event.type, event.any_data))
        pyatspi.Registry.registerEventListener(listener, "object:announcement")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, listener, "object:announcement")
        pump()
        message = codec.encode({"type": "announce", "data": {"message": "Order saved", "textDirection": 1}})
        # The bridge learns of a new listener from the registry's signal, in
        # its own time, and drops what nobody listened to when it happened:
        # announce again (every half second) until one arrives.
        sent = [0.0]

        def heard_it():
            if time.monotonic() - sent[0] > 0.5:
                sent[0] = time.monotonic()
                self.assertEqual(host.send_raw("flutter/accessibility", message).payload, b"\x00")
            return any("Order saved" in str(data) for _, data in heard)

        wait_until(heard_it, what="the announcement")
        self.assertIsNotNone(app)
        status, _, _ = host.close()
        self.assertEqual(status, 0)

    def test_texts_that_are_not_utf8_read_with_replacement_characters(self):
        """The framework can hand over a lone surrogate (as bytes that are not
        UTF-8); AT-SPI's D-Bus takes only UTF-8. Each maximal ill-formed
        subpart reads as one U+FFFD."""
        pyatspi = self.pyatspi
        host, metrics = self.start()
        heard = []
        listener = lambda event: heard.append((event.type, event.any_data))
        for kind in ("object:property-change", "object:announcement", "object:state-changed"):
            pyatspi.Registry.registerEventListener(listener, kind)
            self.addCleanup(pyatspi.Registry.deregisterEventListener, listener, kind)
        pump()
        bad = b"Sa\xed\xa0\x80ve".hex()  # an encoded surrogate
        nodes = [
            {"id": 0, "rect": [0, 0, metrics["width"], metrics["height"]], "children": [1, 2, 3]},
            {"id": 1, "rect": [20, 20, 120, 60], "labelHex": bad, "hintHex": "ff", "tooltipHex": "e282",
             "flags": ["isButton"] + ENABLED, "actions": ["tap"]},
            {"id": 2, "rect": [20, 80, 220, 110], "label": "User name", "valueHex": b"al\xe2\x82".hex(),
             "flags": ["isTextField", "isFocusable"] + ENABLED},
            {"id": 3, "rect": [20, 130, 320, 170], "labelHex": b"Vol\xf0\x9f\x98".hex(),
             "valueHex": b"4\x800".hex(), "flags": ["isSlider"] + ENABLED, "actions": ["increase"]},
        ]
        self.assertEqual(host.send_semantics(nodes), {"delivered": True})
        app = self.application(host)
        button = wait_until(lambda: self.by_name(app, "Sa\ufffd\ufffd\ufffdve"), what="the button")
        self.assertEqual(button.getRole(), pyatspi.ROLE_PUSH_BUTTON)
        self.assertEqual(button.description, "\ufffd\n\ufffd")  # the hint, then the tooltip
        self.assertEqual(self.by_name(app, "User name").queryText().getText(0, -1), "al\ufffd")
        self.assertIsNotNone(self.by_name(app, "Vol\ufffd", pyatspi.ROLE_SLIDER))

        # A change to a name is an event carrying the new one.
        nodes[1]["labelHex"] = b"Save\xc0".hex()
        self.assertTrue(host.send_semantics(nodes[1:2])["delivered"])
        wait_until(lambda: self.by_name(app, "Save\ufffd"), what="the renamed button")

        # And so is an announcement.
        message = codec.encode({"type": "announce", "data": {"message": "Order XX saved"}})
        reply = host.send_raw("flutter/accessibility", message.replace(b"XX", b"\xed\xa0"))
        self.assertEqual(reply.payload, b"\x00")
        wait_until(lambda: any("Order \ufffd\ufffd saved" in str(data) for kind, data in heard
                               if kind.startswith("object:announcement")), what="the announcement")

        self.assertIsNone(host.proc.poll())
        status, _, stderr = host.close()
        self.assertEqual(status, 0, stderr[-3000:])


class WithoutAccessibilityBus(unittest.TestCase):
    def test_no_session_bus_leaves_semantics_off_and_says_so_once(self):
        host = Host.started_for(self)
        host.wait_event("frame")
        host.wait_stdout("rumo: accessibility off: no session bus; semantics stay off")
        self.assertEqual(host.send_semantics([{"id": 0}]),
                         {"delivered": False, "error": "semantics are not enabled"})
        status, stdout, _ = host.close()
        self.assertEqual(status, 0)
        self.assertEqual(stdout.count("accessibility"), 1)
        self.assertEqual(host.events("semantics_enabled"), [])

    def test_semantics_go_on_when_the_accessibility_bus_appears_later(self):
        session = AccessibilitySession(launch=False)
        self.addCleanup(session.close)
        host = Host.started_for(self, env=session.host_env())
        host.wait_stdout("rumo: accessibility off: no accessibility bus on the session bus")
        self.assertEqual(host.events("semantics_enabled"), [])
        session.launch()
        host.wait_event("semantics_enabled", where=lambda e: e["enabled"])
        host.wait_stdout("rumo: accessibility on")
        status, _, _ = host.close()
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
