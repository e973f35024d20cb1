"""Package information: the application's name, package name and version."""

CHANNEL = "plugins.flutter.io/package_info"


def run(demo):
    demo.say("The application asks who it is:")
    demo.call(CHANNEL, "getAll")
