"""The object storage channel "aliossflutter" end to end: the host uploads
and downloads against a loopback object-storage server that checks every
request's signature (version 1, and version 4 with its own HMAC code), sends
progress and result events to the Flutter side, and keeps serving after a
failed transfer. Uploads above a threshold go in parts, failed requests are
retried, and a download killed mid-way continues from its ".temp" file. A
part of an object (a 206 answer to no range, a Content-Range total that is
not the file's size, a body cut short with nothing to tell it by) never
replaces the target, and a new endpoint given without a region does not
keep the old endpoint's region.

Hosts that upload in parts run with RUMO_OSS_TEST_MULTIPART_THRESHOLD and
RUMO_OSS_TEST_PART_SIZE lowered (test-only settings of the client), so that
a file of about a megabyte goes in parts of 128 KiB."""

import hashlib
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request
from pathlib import Path

from rumo_driver import Host

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "plugins" / "objectstorage" / "testdata"))
import oss_test_server  # noqa: E402

CHANNEL = "aliossflutter"
KEY_ID, KEY_SECRET = "test-key-id", "test-key-secret"
SMALL_PARTS = {"RUMO_OSS_TEST_MULTIPART_THRESHOLD": str(200 * 1024), "RUMO_OSS_TEST_PART_SIZE": str(128 * 1024)}


def content(size, seed):
    return hashlib.shake_256(seed.encode()).digest(size)


def etag(data):
    return '"%s"' % hashlib.md5(data).hexdigest().upper()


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

    def control(self, path, method="GET", data=None):
        url = "http://127.0.0.1:%d%s" % (self.info["http_port"], path)
        request = urllib.request.Request(url, data=data, method=method)
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(request) as response:
            return response.read()

    def seed(self, bucket, key, data):
        self.control("/_seed/%s/%s" % (bucket, urllib.parse.quote(key, safe="")), "PUT", data)

    def requests_for(self, key):
        return [r for r in self.requests() if r["key"] == key]

    def progress_sizes(self, host, since=0):
        return [int(fields["currentSize"]) for method, fields, _ in self.events(host, since) if method == "onProgress"]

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

    # --- version 4, parts, retries, continued downloads ------------------------

    def test_upload_and_download_signed_with_version_4(self):
        data = content(300_000, "v4")
        source = self.scratch / "v4.bin"
        source.write_bytes(data)
        target = self.scratch / "v4-back.bin"
        key = "v4/signed object.bin"
        host = Host.started_for(self)
        reply = host.call(CHANNEL, "secretInit", {"endpoint": self.ip_endpoint(), "accessKeyId": KEY_ID,
                                                  "accessKeySecret": KEY_SECRET, "region": "cn-test"})
        self.assertEqual((reply.kind, reply.value), ("success", None))
        # Buckets named v4-* refuse version 1 signatures, as the service's newer ones do.
        for method, args in (("upload", {"id": "u", "key": key, "bucket": "v4-bucket", "file": str(source)}),
                             ("download", {"id": "d", "key": key, "bucket": "v4-bucket", "path": str(target)})):
            reply = host.call(CHANNEL, method, args)
            self.assertEqual((reply.kind, reply.value), ("success", None), reply)
            request = self.last_request()
            self.assertEqual((request["signature"], request["region"], request["problem"]), ("v4", "cn-test", None))
        self.assertEqual(target.read_bytes(), data)
        events = self.events(host)
        self.assertEqual([e[1] for e in events if e[0] != "onProgress"],
                         [{"id": "u", "key": key, "result": "success"}, {"id": "d", "key": key, "result": "success"}])
        # The methods that do nothing still do nothing ("init" only takes a region).
        before, sent = len(self.requests()), host.message_count()
        for method in ("init", "signurl", "delete", "doesObjectExist", "asyncHeadObject", "listObjects"):
            reply = host.call(CHANNEL, method, {"bucket": "v4-bucket", "key": key, "region": "cn-test"})
            self.assertEqual((reply.kind, reply.value), ("success", None), method)
        self.assertEqual((len(self.requests()), host.message_count()), (before, sent))
        self.assertEqual(host.close()[0], 0)

    def test_an_upload_above_the_threshold_goes_in_parts_through_failures(self):
        # "flaky": part 2 answers 500 once, part 3's connection is dropped once.
        data = content((1 << 20) + 5, "parts")
        source = self.scratch / "parts.bin"
        source.write_bytes(data)
        key = "parts/through failures.bin"
        host = Host.started_for(self, env=SMALL_PARTS)
        self.secret_init(host, self.ip_endpoint())
        reply = host.call(CHANNEL, "upload", {"id": "p", "key": key, "bucket": "flaky", "file": str(source)})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)

        requests = self.requests_for(key)
        parts = [r["query"]["partNumber"] for r in requests if r["method"] == "PUT"]
        self.assertEqual(sorted(parts, key=int), ["1", "2", "2", "3", "3", "4", "5", "6", "7", "8", "9"])
        self.assertEqual([r["method"] for r in requests if r["method"] != "PUT"], ["POST", "POST"])
        self.assertTrue(all(r["problem"] is None for r in requests))
        self.assertEqual(json.loads(self.control("/_uploads")), {"uploads": 0, "parts": 0})

        sizes = self.progress_sizes(host)
        self.assertEqual(sizes, sorted(set(sizes)), "progress went back or repeated")
        self.assertEqual(sizes[-1], len(data))
        results = [e for e in self.events(host) if e[0] == "onUpload"]
        self.assertEqual(results, [("onUpload", {"id": "p", "key": key, "result": "success"},
                                    '{"id":"p","key":"parts/through failures.bin","result":"success"}')])
        target = self.scratch / "parts-back.bin"
        reply = host.call(CHANNEL, "download", {"id": "b", "key": key, "bucket": "flaky", "path": str(target)})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.assertEqual(target.read_bytes(), data)
        self.assertEqual(host.close()[0], 0)

    def test_an_upload_that_fails_for_good_leaves_no_parts(self):
        # "part-fail": part 2 answers 500 every time.
        source = self.scratch / "doomed.bin"
        source.write_bytes(content(700_000, "doomed"))
        key = "parts/doomed.bin"
        host = Host.started_for(self, env=SMALL_PARTS)
        self.secret_init(host, self.ip_endpoint())
        reply = host.call(CHANNEL, "upload", {"id": "f", "key": key, "bucket": "part-fail", "file": str(source)})
        self.expect_failure(host, reply, "onUpload", "f", key,
                            'oss: service returned error: StatusCode=500, ErrorCode=InternalError, '
                            'ErrorMessage="Please try again.", RequestId=')
        requests = self.requests_for(key)
        self.assertEqual([r["query"].get("partNumber") for r in requests].count("2"), 4, "three retries")
        self.assertEqual(requests[-1]["method"], "DELETE", "the upload was not aborted")
        self.assertEqual(json.loads(self.control("/_uploads")), {"uploads": 0, "parts": 0})
        self.assertEqual(host.close()[0], 0)

    def kill_mid_download(self, key, size, target):
        """Starts a download from the trickle bucket (about 3 MB/s) and kills
        the host once a quarter of it has come; returns the bytes kept."""
        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        host.call_async(CHANNEL, "download", {"id": "k", "key": key, "bucket": "trickle", "path": str(target)})
        host.wait_message(CHANNEL, "onProgress", timeout=60,
                          where=lambda m: int(json.loads(m.args)["currentSize"]) >= size // 4)
        host.kill()
        temp = Path(str(target) + ".temp")
        kept = temp.read_bytes()
        self.assertGreaterEqual(len(kept), size // 4)
        self.assertLess(len(kept), size, "the download ended before the kill")
        self.assertFalse(target.exists())
        return kept

    def test_a_download_killed_mid_way_continues_from_its_temp_file(self):
        data = content(2 << 20, "resume")
        key = "resume/killed.bin"
        self.seed("trickle", key, data)
        target = self.scratch / "resumed.bin"
        kept = self.kill_mid_download(key, len(data), target)
        self.assertEqual(kept, data[:len(kept)])
        self.assertEqual(Path(str(target) + ".temp.etag").read_text(), etag(data))

        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        reply = host.call(CHANNEL, "download", {"id": "r", "key": key, "bucket": "trickle", "path": str(target)})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.assertEqual(target.read_bytes(), data)
        self.assertFalse(Path(str(target) + ".temp").exists())
        self.assertFalse(Path(str(target) + ".temp.etag").exists())
        last = self.requests_for(key)[-1]
        self.assertEqual((last["headers"].get("Range"), last["headers"].get("If-Match")),
                         ("bytes=%d-" % len(kept), etag(data)))
        sizes = self.progress_sizes(host)
        self.assertGreater(sizes[0], len(kept))
        self.assertEqual(sizes[-1], len(data))
        self.assertEqual(host.close()[0], 0)

    def test_an_object_changed_between_attempts_is_downloaded_whole(self):
        old, new = content(2 << 20, "old"), content(600_000, "new")
        key = "resume/changed.bin"
        self.seed("trickle", key, old)
        target = self.scratch / "changed.bin"
        self.kill_mid_download(key, len(old), target)
        self.seed("trickle", key, new)

        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        before = len(self.requests_for(key))
        reply = host.call(CHANNEL, "download", {"id": "c", "key": key, "bucket": "trickle", "path": str(target)})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.assertEqual(target.read_bytes(), new)
        asked = [(r["headers"].get("Range") is not None, r["headers"].get("If-Match")) for r in
                 self.requests_for(key)[before:]]
        self.assertEqual(asked, [(True, etag(old)), (False, None)], "a ranged GET refused (412), then the whole")
        self.assertEqual(self.progress_sizes(host)[-1], len(new))
        self.assertEqual(host.close()[0], 0)


    def test_a_part_of_an_object_never_replaces_the_target(self):
        data = content(200_000, "partial")
        target = self.scratch / "partial-target"
        target.write_text("old content")
        temp, temp_etag = Path(str(target) + ".temp"), Path(str(target) + ".temp.etag")
        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        # Neither server sends the CRC-64 that would catch it.
        self.seed("partial", "obj", data)
        reply = host.call(CHANNEL, "download", {"id": "p", "key": "obj", "bucket": "partial", "path": str(target)})
        self.expect_failure(host, reply, "onDownload", "p", "obj",
                            "oss: service answered 206 Partial Content to a request for the whole object "
                            "(Content-Range: bytes 0-99999/200000), RequestId = ")
        self.assertEqual(target.read_text(), "old content")
        self.assertFalse(temp.exists())

        self.seed("short-range", "obj", data)
        temp.write_bytes(data[:50_000])
        temp_etag.write_text(etag(data))
        reply = host.call(CHANNEL, "download", {"id": "s", "key": "obj", "bucket": "short-range", "path": str(target)})
        self.expect_failure(host, reply, "onDownload", "s", "obj",
                            "oss: service announced an object of 201000 bytes (Content-Range: bytes "
                            "50000-199999/201000) but the download holds 200000, RequestId = ")
        self.assertEqual(target.read_text(), "old content")
        self.assertFalse(temp.exists())
        self.assertFalse(temp_etag.exists())
        self.assertEqual(host.close()[0], 0)

    def test_a_download_whose_end_cannot_be_told_never_replaces_the_target(self):
        data = content(20_000, "unsized")
        target = self.scratch / "unsized-target"
        target.write_text("old content")
        host = Host.started_for(self)
        self.secret_init(host, self.ip_endpoint())
        # No Content-Length, no chunks, no CRC-64: 7,000 bytes, then the connection closes.
        self.seed("close-cut-nocrc", "obj", data)
        reply = host.call(CHANNEL, "download",
                          {"id": "u", "key": "obj", "bucket": "close-cut-nocrc", "path": str(target)})
        self.expect_failure(host, reply, "onDownload", "u", "obj",
                            "oss: the download cannot be checked: the service's answer had no Content-Length, no "
                            "chunked body and no X-Oss-Hash-Crc64ecma, so its 7000 bytes may be only the start of "
                            "the object, RequestId = ")
        self.assertEqual(target.read_text(), "old content")

        # Chunks that end with the last, empty one need nothing more.
        self.seed("chunked-whole-nocrc", "obj", data)
        reply = host.call(CHANNEL, "download",
                          {"id": "c", "key": "obj", "bucket": "chunked-whole-nocrc", "path": str(target)})
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.assertEqual(target.read_bytes(), data)
        self.assertEqual(host.close()[0], 0)

    def test_a_new_endpoint_without_a_region_leaves_the_old_region_behind(self):
        source = self.scratch / "endpoint-region.txt"
        source.write_bytes(b"signed for the endpoint's region")
        args = {"id": "e", "key": "endpoint-region.txt", "bucket": "v4-bucket", "file": str(source)}
        host = Host.started_for(self)
        reply = host.call(CHANNEL, "secretInit", {"endpoint": self.ip_endpoint(), "accessKeyId": KEY_ID,
                                                  "accessKeySecret": KEY_SECRET, "region": "cn-test"})
        self.assertEqual((reply.kind, reply.value), ("success", None))
        reply = host.call(CHANNEL, "upload", args)
        self.assertEqual((reply.kind, reply.value), ("success", None), reply)
        self.assertEqual((self.last_request()["signature"], self.last_request()["region"]), ("v4", "cn-test"))
        # A name of one's own shows no region: version 1, which v4-* buckets refuse.
        self.secret_init(host, "localhost:%d" % self.info["http_port"])
        reply = host.call(CHANNEL, "upload", args)
        self.expect_failure(host, reply, "onUpload", "e", "endpoint-region.txt",
                            'oss: service returned error: StatusCode=403, ErrorCode=SignatureDoesNotMatch, '
                            'ErrorMessage="version 1 signatures are not accepted for this bucket"')
        self.assertEqual((self.last_request()["signature"], self.last_request()["region"]), ("v1", None))
        self.assertEqual(host.close()[0], 0)


if __name__ == "__main__":
    unittest.main()
