"""Preferences: a value of every kind stored, read back, and read back again
after the host has been closed and started anew on the same HOME."""

from rumo_driver import BigInt, Float64List, Int32List, Int64List

CHANNEL = "plugins.flutter.io/shared_preferences"

PREFERENCES = [
    ("setBool", "flutter.darkMode", True),
    ("setInt", "flutter.launchCount", 42),
    ("setInt", "flutter.lastSync", 1700000000123),
    ("setDouble", "flutter.fontScale", 1.25),
    ("setString", "flutter.userName", "Zoë"),
    ("setStringList", "flutter.recentSearches", ["maps", "weather", ""]),
    ("setString", "flutter.nothing", None),
    ("setString", "flutter.avatarBytes", b"\x89PNG"),
    ("setString", "flutter.int32s", Int32List([1, -2, 3])),
    ("setString", "flutter.int64s", Int64List([1 << 40])),
    ("setString", "flutter.float64s", Float64List([0.5, 2.0])),
    ("setString", "flutter.window", {"width": 1280, "height": 800}),
    ("setString", "flutter.big", BigInt("123456789abcdef0123")),
]


def run(demo):
    demo.say("The application stores one preference of every kind:")
    for method, key, value in PREFERENCES:
        demo.call(CHANNEL, method, {"key": key, "value": value})
    first = demo.call(CHANNEL, "getAll").value

    demo.say("The window is closed and the application started again:")
    demo.restart_host()
    second = demo.call(CHANNEL, "getAll").value
    store = demo.host.home / "Library" / "Application Support" / "q7" / "rumo1" / "shared_preferences.leveldb"
    demo.say("the store: $HOME/%s, holding %s" % (store.relative_to(demo.host.home),
                                                  ", ".join(sorted(p.name for p in store.iterdir()))))
    expected = {key: value for _, key, value in PREFERENCES}
    same = first == expected and second == expected and all(
        type(second[key]) is type(first[key]) for key in expected)
    demo.say("all %d preferences came back with their kinds: %s" % (len(expected), "yes" if same else "NO"))
    if not same:
        raise AssertionError("preferences changed across the restart")

    demo.say("Current Flutter sides ask for a filtered view, and remove and clear:")
    demo.call(CHANNEL, "getAllWithParameters",
              {"prefix": "flutter.", "allowList": ["flutter.darkMode", "flutter.fontScale"]})
    demo.call(CHANNEL, "remove", {"key": "flutter.nothing"})
    demo.call(CHANNEL, "clear")
    demo.call(CHANNEL, "getAll")
