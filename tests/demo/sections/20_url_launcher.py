"""URL opening. A stand-in xdg-open on the host's PATH records the URL it is
given instead of opening anything."""

CHANNEL = "plugins.flutter.io/url_launcher"


def run(demo):
    record = demo.file("xdg-open.txt")
    demo.fake_command("xdg-open", 'printf "%%s\\n" "$1" >> "%s"\n' % record)

    demo.say("Can these be opened? Only a URL whose scheme has a handler on this desktop:")
    demo.call(CHANNEL, "canLaunch", {"url": "https://example.org/rumo"})
    demo.call(CHANNEL, "canLaunch", {"url": "not a url"})
    demo.call(CHANNEL, "canLaunch", {"url": ""})

    demo.say("Opening a URL runs xdg-open and answers whether it took the URL:")
    demo.call(CHANNEL, "launch", {"url": "https://example.org/rumo", "useWebView": False})
    demo.show("xdg-open was given", (demo.wait_for_file(record) or "(nothing)").strip())

    demo.say("An empty URL, and one that would read as an option, are refused:")
    demo.call(CHANNEL, "launch", {"url": "", "useWebView": False})
    demo.call(CHANNEL, "launch", {"url": "--help", "useWebView": False})

    demo.say("Web views do not exist on the desktop: a note, then the default handler:")
    demo.call(CHANNEL, "launch", {"url": "mailto:someone@example.org", "useWebView": True})
    demo.call(CHANNEL, "closeWebView")
    demo.show("everything xdg-open recorded", (demo.wait_for_file(record, lines=2) or "").splitlines())
