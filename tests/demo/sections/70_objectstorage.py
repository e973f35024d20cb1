"""Object storage. A local object-storage server on loopback stands in for
the cloud service; it checks the signature of every request. The host
uploads a file, downloads it again, and reports progress and results as
events on the same channel."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "plugins" / "objectstorage" / "testdata"))
import oss_test_server  # noqa: E402

CHANNEL = "aliossflutter"


def show_events(demo, since):
    events = [m for m in demo.host.messages()[since:] if m.channel == CHANNEL]
    progress = [m for m in events if m.method == "onProgress"]
    if progress:
        demo.show("onProgress events", len(progress))
        demo.show("last onProgress", progress[-1].args)
    for m in events:
        if m.method != "onProgress":
            demo.show(m.method, m.args)


def run(demo):
    server, info = oss_test_server.start(str(demo.file("oss-server")))
    try:
        demo.say("Endpoint and key pair (the host keeps them in memory only and never prints them):")
        demo.call(CHANNEL, "secretInit", {"endpoint": "127.0.0.1:%d" % info["http_port"],
                                          "accessKeyId": "test-key-id", "accessKeySecret": "test-key-secret"})

        source = demo.file("report 2024.txt")
        source.write_text("Quarterly figures\n" * 20000)
        demo.say("Upload a %d-byte file as \"reports/report 2024.txt\":" % source.stat().st_size)
        since = demo.host.message_count()
        demo.call(CHANNEL, "upload", {"id": "1", "key": "reports/report 2024.txt", "bucket": "demo-bucket",
                                      "file": str(source)})
        show_events(demo, since)

        target = demo.file("downloaded.txt")
        demo.say("Download it again to a new file:")
        since = demo.host.message_count()
        demo.call(CHANNEL, "download", {"id": "2", "key": "reports/report 2024.txt", "bucket": "demo-bucket",
                                        "path": str(target)})
        show_events(demo, since)
        demo.show("downloaded file matches", target.read_bytes() == source.read_bytes())

        demo.say("With a region the requests are signed with version 4, which buckets made since version 1 "
                 "was retired require (the server refuses version 1 for buckets named v4-*):")
        demo.call(CHANNEL, "secretInit", {"region": "cn-hangzhou"})
        since = demo.host.message_count()
        demo.call(CHANNEL, "upload", {"id": "4", "key": "reports/report 2024.txt", "bucket": "v4-demo",
                                      "file": str(source)})
        show_events(demo, since)

        demo.say("A refused transfer is reported and answered with an error; the host goes on:")
        since = demo.host.message_count()
        demo.call(CHANNEL, "upload", {"id": "3", "key": "x.txt", "bucket": "ab", "file": str(source)})
        show_events(demo, since)
        demo.call(CHANNEL, "listObjects", {"bucket": "demo-bucket"})
    finally:
        oss_test_server.stop(server)
