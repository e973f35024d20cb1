"""The object storage channel "aliossflutter" end to end: the host uploads
and downloads against a loopback object-storage server that checks every
request's signature, sends progress and result events to the Flutter side,
and keeps serving after a failed transfer."""

import json
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request
from pathlib import Path

from rumo_driver import Host

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "plugins" / "objectstorage" / "testdata"))
import oss_test_server  # noqa: E402

CHANNEL = "aliossflutter"
KEY_ID, KEY_SECRET = "test-key-id", "test-key-secret"


class ObjectStorage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="rumo-e2e-oss-"))
        cls.server, cls.info = oss_test_server.start(str(cls.scratch / "server"))

    @classmethod
    def tearDownClass(cls):
        oss_test_server.stop(cls.server)
        shutil.rmtree(cls.scratch, True)

    def requests(self):
        url = "http://127.0.0.1:%d/_requests" % self.info["http_port"]
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(url) as response:
            return json.loads(response.read())

    def last_request(self):
        return self.requests()[-1]

    def ip_endpoint(self):
        return "127.0.0.1:%d" % self.info["http_port"]

    def latin1_locale(self):
        """Environment for a host whose LC_CTYPE is an 8-bit Latin-1 locale,
        generated with localedef when none is installed."""
        for name in ("en_US.ISO-8859-1", "en_US.iso88591"):
            if subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.count(name):
                return {"LC_ALL": name}
        directory = self.scratch / "locale"
        if not (directory / "en_US.ISO-8859-1" / "LC_CTYPE").exists():
            directory.mkdir(exist_ok=True)
            # Exits 1 after mere warnings: the files tell whether it worked.
            subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1", str(directory / "en_US.ISO-8859-1")],
                           capture_output=True)
        if not (directory / "en_US.ISO-8859-1" / "LC_CTYPE").exists():
            self.skipTest("no Latin-1 locale is installed and localedef could not make one")
        return {"LOCPATH": str(directory), "LC_ALL": "en_US.ISO-8859-1"}

    def expect_failure(self, host, reply, method, id, key, text_start):
        """The error reply, the "Error:" line and the failure event, all with one text."""
        self.assertEqual((reply.kind, reply.code), ("error", "error"), reply)
        self.assertTrue(reply.message.startswith(text_start), reply.message[:300])
        host.wait_stdout("Error: " + reply.message + "\n")
        name, fields, _ = self.events(host)[-1]
        self.assertEqual((name, fields), (method, {"id": id, "key": key, "message": reply.message, "result": "fail"}))

    def events(self, host, since=0):
        """(method, decoded JSON, raw JSON) of the channel's events from index `since`."""
        return [(m.method, json.loads(m.args), m.args) for m in host.messages()[since:] if m.channel == CHANNEL]

    def secret_init(self, host, endpoint):
        reply = host.call(CHANNEL, "secretInit",
                          {"endpoint": endpoint, "accessKeyId": KEY_ID, "accessKeySecret": KEY_SECRET})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)

    def test_upload_and_download_with_events(self):
        source = self.scratch / "upload me.bin"
        content = bytes((i * 37 + i // 101) % 256 for i in range(600_000))
        source.write_bytes(content)
        target = self.scratch / "downloaded.bin"
        target.write_bytes(b"an older file")
        key = "e2e dir/file one.bin"
        https = "https://localhost:%d" % self.info["https_port"]
        with Host(env={"SSL_CERT_FILE": self.info["ca_file"]}) as host:
            self.secret_init(host, "127.0.0.1:%d" % self.info["http_port"])
            reply = host.call(CHANNEL, "upload", {"id": "up-1", "key": key, "bucket": "bucket", "file": str(source)})
            self.assertEqual((reply.kind, reply.value), ("success", None), reply)
            put = self.last_request()
            self.assertEqual((put["method"], put["problem"]), ("PUT", None), put)
            self.assertEqual(put["path"], "/bucket/e2e%20dir%2Ffile%20one.bin")

            events = self.events(host)
            progress = [e for e in events if e[0] == "onProgress"]
            self.assertGreater(len(progress), 0)
            self.assertEqual(events[-1], ("onUpload", {"id": "up-1", "key": key, "result": "success"},
                                          '{"id":"up-1","key":"e2e dir/file one.bin","result":"success"}'))
            sizes = [int(e[1]["currentSize"]) for e in progress]
            self.assertEqual(sizes, sorted(set(sizes)))
            self.assertEqual(sizes[-1], len(content))
            self.assertTrue(all(e[1]["totalSize"] == str(len(content)) and e[1]["id"] == "up-1" for e in progress))

            # Back again over HTTPS, virtual-host style, trusting the test CA.
            self.secret_init(host, https)
            since = host.message_count()
            reply = host.call(CHANNEL, "download",
                              {"id": "down-1", "key": key, "bucket": "bucket", "path": str(target)})
            self.assertEqual((reply.kind, reply.value), ("success", None), reply)
            self.assertEqual(target.read_bytes(), content)
            self.assertFalse(Path(str(target) + ".temp").exists())
            get = self.last_request()
            self.assertEqual((get["scheme"], get["host"], get["path_style"]),
                             ("https", "bucket.localhost:%d" % self.info["https_port"], False))
            events = self.events(host, since)
            self.assertEqual(events[-1][0:2], ("onDownload", {"id": "down-1", "key": key, "result": "success"}))
            self.assertEqual(int(events[-2][1]["currentSize"]), len(content))
            status, _, _ = host.close()
            self.assertEqual(status, 0)

    def test_failed_transfer_is_reported_and_the_host_keeps_serving(self):
        source = self.scratch / "small.txt"
        source.write_text("small")
        with Host() as host:
            self.secret_init(host, "127.0.0.1:%d" % self.info["http_port"])
            reply = host.call(CHANNEL, "upload", {"id": "x", "key": "k.txt", "bucket": "deny", "file": str(source)})
            self.assertEqual((reply.kind, reply.code), ("error", "error"), reply)
            text = reply.message
            self.assertTrue(text.startswith('oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, '
                                            'ErrorMessage="You have no right to access this object.", RequestId='),
                            text)
            host.wait_stdout("Error: " + text + "\n")
            method, fields, _ = self.events(host)[-1]
            self.assertEqual((method, fields), ("onUpload", {"id": "x", "key": "k.txt", "message": text,
                                                             "result": "fail"}))
            self.assertNotIn(KEY_SECRET, host.stdout() + host.stderr())

            # Not a map: refused at once.
            reply = host.call(CHANNEL, "download", ["not", "a", "map"])
            self.assertEqual((reply.kind, reply.message), ("error", "invalid arguments"))

            # Still serving: the same upload to a bucket that accepts it.
            reply = host.call(CHANNEL, "upload", {"id": "y", "key": "k.txt", "bucket": "bucket", "file": str(source)})
            self.assertEqual((reply.kind, reply.value), ("success", None), reply)
            status, _, _ = host.close()
            self.assertEqual(status, 0)

    def test_an_empty_or_absent_key_is_refused_before_any_request(self):
        source = self.scratch / "keyless.txt"
        source.write_text("keyless")
        target = self.scratch / "keyless-target"
        target.write_text("old content")
        before = len(self.requests())
        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        for key in ({"key": ""}, {}):
            reply = host.call(CHANNEL, "upload", dict(key, id="u", bucket="bucket", file=str(source)))
            self.expect_failure(host, reply, "onUpload", "u", "", "oss: object key must not be empty")
            self.assertEqual(reply.message, "oss: object key must not be empty")
            reply = host.call(CHANNEL, "download", dict(key, id="d", bucket="bucket", path=str(target)))
            self.expect_failure(host, reply, "onDownload", "d", "", "oss: object key must not be empty")
        self.assertEqual(host.close()[0], 0)
        self.assertEqual(len(self.requests()), before, "nothing reaches the service")
        self.assertEqual(target.read_text(), "old content")
        self.assertFalse(Path(str(target) + ".temp").exists())

    def test_a_download_succeeds_only_on_2xx(self):
        target = self.scratch / "only-2xx"
        target.write_text("old content")
        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        for bucket, start in (("status-308", "oss: service returned 308,308 Permanent Redirect"),
                              ("status-506", 'oss: service returned error: StatusCode=506, ErrorCode=Status506, '
                                             'ErrorMessage="The service answered 506.", RequestId=')):
            reply = host.call(CHANNEL, "download", {"id": "s", "key": "obj", "bucket": bucket, "path": str(target)})
            self.expect_failure(host, reply, "onDownload", "s", "obj", start)
            self.assertEqual(target.read_text(), "old content")
            self.assertFalse(Path(str(target) + ".temp").exists())
        self.assertEqual(host.close()[0], 0)

    def test_keys_are_encoded_alike_in_an_8_bit_locale(self):
        env = self.latin1_locale()
        source = self.scratch / "latin1.txt"
        source.write_bytes("été".encode())
        target = self.scratch / "latin1-back.txt"
        key = "résumé/été.txt"
        host = Host.started_for(self, env=env)
        self.secret_init(host, self.ip_endpoint())
        reply = host.call(CHANNEL, "upload", {"id": "l", "key": key, "bucket": "bucket", "file": str(source)})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        put = self.last_request()
        self.assertEqual((put["problem"], put["path"]), (None, "/bucket/r%C3%A9sum%C3%A9%2F%C3%A9t%C3%A9.txt"))
        reply = host.call(CHANNEL, "download", {"id": "l", "key": key, "bucket": "bucket", "path": str(target)})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.assertEqual(target.read_bytes(), "été".encode())
        self.assertEqual(self.events(host)[-1][1], {"id": "l", "key": key, "result": "success"})
        self.assertEqual(host.close()[0], 0)

    def test_long_error_documents_are_read_whole(self):
        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        reply = host.call(CHANNEL, "download", {"id": "b", "key": "k", "bucket": "big-error",
                                                "path": str(self.scratch / "never")})
        message = "long " * (300 * 1024 // 5)
        self.expect_failure(host, reply, "onDownload", "b", "k",
                            'oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, '
                            'ErrorMessage="%s", RequestId=' % message)
        self.assertEqual(host.close()[0], 0)


if __name__ == "__main__":
    unittest.main()
