"""The path channel: the directories the application should use, computed
from HOME and the XDG variables as the host found them at start."""

CHANNEL = "plugins.flutter.io/path_provider"


def run(demo):
    demo.say("The application asks where its files belong (HOME is the demo's temporary home):")
    for method in ("getTemporaryDirectory", "getApplicationSupportDirectory", "getApplicationDocumentsDirectory",
                   "getDownloadsDirectory", "getLibraryDirectory"):
        demo.call(CHANNEL, method)
    demo.say("Directories that a desktop does not have are refused:")
    demo.call(CHANNEL, "getExternalStorageDirectories")
