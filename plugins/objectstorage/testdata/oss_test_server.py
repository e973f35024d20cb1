#!/usr/bin/python3
"""An object-storage server for tests, on loopback, over HTTP and HTTPS.

It stores objects on disk, recomputes every request's signature on its own
(version 1, "Authorization: OSS id:signature", and version 4,
"Authorization: OSS4-HMAC-SHA256 Credential=...", with Python's hmac and
hashlib, not the client's code) and refuses a wrong one, checks that the
object key is percent-encoded as the client must encode it, and records each
request so that tests can see what went over the wire.

GET answers carry an ETag and the whole object's CRC-64, and honour
"Range: bytes=N-" (206) and If-Match (412 when the ETag differs). Multipart
uploads work as the service's do: POST ?uploads, PUT ?partNumber&uploadId,
POST ?uploadId with the part list (parts but the last of at least 100 KiB),
DELETE ?uploadId.

Buckets with these names misbehave on purpose:
  deny           403 with an error document
  deny-endpoint  403 with an error document that names an Endpoint
  empty-error    404 with an empty body
  broken         500 with a body that is not XML
  moved          302 to elsewhere
  created        PUT answers 201 instead of 200
  drop           the connection is dropped in the middle of the body
  crc-wrong      the CRC-64 header is off by one bit
  crc-none       no CRC-64 header
  slow           GET sends the body in small pieces with pauses
  trickle        GET sends the stored object in 32 KiB pieces, 10 ms apart
                 (a large object takes seconds: for killing a download mid-way)
  stall          GET sends part of the body, then goes silent for a long time
  dribble        GET sends the object 10 bytes every 0.1 s (100 bytes/s)
  flaky          the first attempt of each request fails once: a whole PUT
                 answers 500, part 2 of a multipart upload answers 500, part 3
                 is dropped half-way, a GET is dropped half-way through the body
  busy           the first attempt of each GET or whole PUT answers 429
  no-range       GET ignores Range and If-Match: always the whole object, 200
  wrong-range    GET answers any Range with 206 from the first byte
  partial        GET without Range answers 206 with the first half of the
                 object ("Content-Range: bytes 0-H/N") and no CRC-64 header
  short-range    GET with "Range: bytes=N-" answers 206 with the rest of the
                 object under a Content-Range whose total is 1000 bytes
                 more than the object's, and no CRC-64 header
  part-fail      part 2 of a multipart upload always answers 500
  part-deny      part 2 of a multipart upload answers 403 (not worth a retry)
  complete-crc   the answer to CompleteMultipartUpload has a CRC-64 off by one
  v4-*           (any name starting so) refuses version 1 signatures, as
                 buckets made since the service stopped taking them do
  status-NNN     answers with status NNN: a redirect to elsewhere for 3xx, an
                 error document for 4xx and 5xx, and a body either way
  close-W-C, chunked-W-C  (W: whole or cut, C: crc or nocrc) GET answers
                 without a Content-Length (honouring "Range: bytes=N-" and
                 If-Match as usual): the body ends where the connection is
                 closed ("close") or is sent in chunks ("chunked"); "whole"
                 sends all of the object or range (chunked: with the last,
                 empty chunk), "cut" the first 35 % of it and closes the
                 connection; "crc" adds the CRC-64 header
  big-error      403 with an error document of about 300 KiB
  huge-error     403 with an error document of about 3 MiB
Any other bucket behaves: PUT stores, GET returns the object with its CRC-64.

Virtual-host requests (bucket.localhost:port) are told from path-style ones
(127.0.0.1:port/bucket/key) by the Host header.

Control paths (no signature): GET /_requests returns the recorded requests
as JSON; GET /_uploads returns {"uploads": multipart uploads in progress,
"parts": parts they hold}; PUT /_seed/<bucket>/<encoded key> stores an
object directly.

Start: oss_test_server.py --dir DIR [--access-key-id ID --access-key-secret SECRET]
It makes a test CA and a server certificate with the openssl command in DIR,
then prints one JSON line {"http_port", "https_port", "ca_file"} and serves
until its standard input is closed. From Python: start(DIR) and stop(process).
"""

import argparse
import base64
import calendar
import email.utils
import hashlib
import hmac
import http.server
import ipaddress
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid
import xml.etree.ElementTree
import xml.sax.saxutils

CRC64_POLY = 0xC96C5795D7870F42
_CRC64_TABLE = []
for _i in range(256):
    _c = _i
    for _ in range(8):
        _c = (_c >> 1) ^ CRC64_POLY if _c & 1 else _c >> 1
    _CRC64_TABLE.append(_c)


_CRC_CACHE = {}  # sha256 of an object -> its CRC-64 (slow in Python for large objects)
_CRC_LOCK = threading.Lock()
MIN_PART_SIZE = 100 * 1024


def crc64_update(crc, data):
    """CRC-64/ECMA-182, reflected, init and final XOR all ones."""
    crc ^= 0xFFFFFFFFFFFFFFFF
    table = _CRC64_TABLE
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc ^ 0xFFFFFFFFFFFFFFFF


def object_crc(data):
    digest = hashlib.sha256(data).digest()
    with _CRC_LOCK:
        crc = _CRC_CACHE.get(digest)
    if crc is None:
        crc = crc64_update(0, data)
        with _CRC_LOCK:
            _CRC_CACHE[digest] = crc
    return crc


def remember_crc(data, crc):
    with _CRC_LOCK:
        _CRC_CACHE[hashlib.sha256(data).digest()] = crc


def uri_encode(text, keep_slash):
    """RFC 3986: all but letters, digits and -_.~ (and "/" when kept) escaped."""
    return urllib.parse.quote(text.encode("utf-8", "surrogateescape"), safe="-_.~/" if keep_slash else "-_.~")


def hmac_sha256(key, message):
    return hmac.new(key, message.encode("utf-8", "surrogateescape"), hashlib.sha256).digest()


def encode_key(key):
    """The encoding the client must use: all but letters, digits, -_.~ escaped."""
    return urllib.parse.quote(key, safe="-_.~")


def make_certificates(directory):
    ca_key = os.path.join(directory, "ca.key")
    ca_file = os.path.join(directory, "ca.pem")
    key = os.path.join(directory, "server.key")
    csr = os.path.join(directory, "server.csr")
    cert = os.path.join(directory, "server.pem")
    ext = os.path.join(directory, "server.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
    run("req", "-x509", *ec, "-keyout", ca_key, "-out", ca_file, "-days", "2",
        "-subj", "/CN=Rumo Object Storage Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    names = ["localhost", "bucket.localhost", "tls-bucket.localhost", "crc-wrong.localhost", "v4-bucket.localhost"]
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=" + ",".join(["DNS:" + n for n in names] + ["IP:127.0.0.1", "IP:::1"]) + "\n")
    run("x509", "-req", "-in", csr, "-CA", ca_file, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", ext)
    return ca_file, cert, key


class Store:
    def __init__(self, directory):
        self.directory = os.path.join(directory, "objects")
        os.makedirs(self.directory, exist_ok=True)
        self.lock = threading.Lock()
        self.requests = []
        self.uploads = {}  # upload id -> {"bucket", "key", "parts": {number: (path, etag, size)}}
        self.attempts = {}  # (what, ...) -> times asked, for the flaky bucket

    def path(self, bucket, key):
        name = hashlib.sha256((bucket + "\0" + key).encode("utf-8", "surrogateescape")).hexdigest()
        return os.path.join(self.directory, name)

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def attempt(self, what):
        """How many times `what` was asked before (0 the first time)."""
        with self.lock:
            count = self.attempts.get(what, 0)
            self.attempts[what] = count + 1
            return count


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "RumoTestOSS/1.0"

    def log_message(self, format, *args):
        pass

    # --- replies -------------------------------------------------------
    def reply(self, status, body=b"", headers=None, reason=None):
        self.send_response(status, reason)
        self.send_header("x-oss-request-id", self.request_id)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def error_document(self, status, code, message, endpoint=None):
        parts = ['<?xml version="1.0" encoding="UTF-8"?>', "<Error>",
                 "<Code>%s</Code>" % code, "<Message>%s</Message>" % message,
                 "<RequestId>%s</RequestId>" % self.request_id, "<HostId>localhost</HostId>"]
        if endpoint:
            parts.append("<Endpoint>%s</Endpoint>" % endpoint)
        parts.append("</Error>")
        self.reply(status, "\n".join(parts).encode(), {"Content-Type": "application/xml"})

    def drain_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        while length > 0:
            chunk = self.rfile.read(min(length, 1 << 16))
            if not chunk:
                break
            length -= len(chunk)

    # --- request parsing -----------------------------------------------
    def locate(self):
        """(bucket, raw encoded key, path_style) from the Host header and path."""
        host = self.headers.get("Host", "")
        name = host.rsplit(":", 1)[0] if not host.startswith("[") else host[1:host.index("]")]
        path = self.path.split("?", 1)[0]
        try:
            ipaddress.ip_address(name)
            path_style = True
        except ValueError:
            path_style = name == "localhost"
        if path_style:
            _, bucket, raw_key = (path.split("/", 2) + ["", ""])[:3]
        else:
            bucket = name.split(".", 1)[0]
            raw_key = path[1:]
        return bucket, raw_key, path_style

    def query(self):
        """[(name, value or None)] of the request's query, decoded."""
        if "?" not in self.path:
            return []
        items = []
        for part in self.path.split("?", 1)[1].split("&"):
            if not part:
                continue
            name, eq, value = part.partition("=")
            items.append((urllib.parse.unquote(name, errors="surrogateescape"),
                          urllib.parse.unquote(value, errors="surrogateescape") if eq else None))
        return items

    def check_signature(self, bucket, key):
        auth = self.headers.get("Authorization", "")
        if auth.startswith("OSS4-HMAC-SHA256 "):
            self.signature = "v4"
            return self.check_v4_signature(bucket, key, auth)
        self.signature = "v1"
        if bucket.startswith("v4-"):
            return "version 1 signatures are not accepted for this bucket"
        if not auth.startswith("OSS ") or ":" not in auth:
            return "missing or malformed Authorization"
        key_id, signature = auth[4:].rsplit(":", 1)
        if key_id != self.server.access_key_id:
            return "unknown access key id"
        oss_headers = sorted((k.lower(), v.strip()) for k, v in self.headers.items()
                             if k.lower().startswith("x-oss-"))
        string_to_sign = (self.command + "\n" + self.headers.get("Content-MD5", "") + "\n" +
                          self.headers.get("Content-Type", "") + "\n" + self.headers.get("Date", "") + "\n" +
                          "".join("%s:%s\n" % kv for kv in oss_headers) + "/" + bucket + "/" + key +
                          self.v1_subresources())
        expected = base64.b64encode(hmac.new(self.server.access_key_secret.encode(),
                                             string_to_sign.encode("utf-8", "surrogateescape"),
                                             hashlib.sha1).digest()).decode()
        if not hmac.compare_digest(expected, signature):
            return "signature mismatch"
        date = self.headers.get("Date")
        try:
            when = email.utils.parsedate_to_datetime(date).timestamp()
        except (TypeError, ValueError):
            return "bad Date"
        if abs(when - time.time()) > 900:
            return "Date too far from now"
        return None

    def v1_subresources(self):
        items = sorted(self.query())
        return "".join(("?" if i == 0 else "&") + name + ("" if value is None else "=" + value)
                       for i, (name, value) in enumerate(items))

    def check_v4_signature(self, bucket, key, auth):
        fields = {}
        for part in auth[len("OSS4-HMAC-SHA256 "):].split(","):
            name, eq, value = part.strip().partition("=")
            if not eq:
                return "malformed Authorization"
            fields[name] = value
        credential = fields.get("Credential", "").split("/")
        if len(credential) != 5 or credential[3:] != ["oss", "aliyun_v4_request"] or "Signature" not in fields:
            return "malformed Credential"
        key_id, date, region = credential[:3]
        self.region = region
        if key_id != self.server.access_key_id:
            return "unknown access key id"
        date_time = self.headers.get("x-oss-date", "")
        if date_time[:8] != date:
            return "x-oss-date does not match the credential's date"
        try:
            when = calendar.timegm(time.strptime(date_time, "%Y%m%dT%H%M%SZ"))
        except ValueError:
            return "bad x-oss-date"
        if abs(when - time.time()) > 900:
            return "x-oss-date too far from now"
        if self.headers.get("x-oss-content-sha256") != "UNSIGNED-PAYLOAD":
            return "x-oss-content-sha256 is not UNSIGNED-PAYLOAD"
        additional = [n for n in fields.get("AdditionalHeaders", "").split(";") if n]
        signed = {}
        for name, value in self.headers.items():
            lower = name.lower()
            if lower in ("content-type", "content-md5") or lower.startswith("x-oss-") or lower in additional:
                signed[lower] = value.strip()
        query = sorted((uri_encode(n, False), None if v is None else uri_encode(v, False)) for n, v in self.query())
        canonical = "\n".join([
            self.command,
            "/" + uri_encode(bucket, False) + "/" + uri_encode(key, True),
            "&".join(n if v is None else n + "=" + v for n, v in query),
            "".join("%s:%s\n" % kv for kv in sorted(signed.items())),
            ";".join(sorted(additional)),
            "UNSIGNED-PAYLOAD",
        ])
        scope = "%s/%s/oss/aliyun_v4_request" % (date, region)
        string_to_sign = "\n".join(["OSS4-HMAC-SHA256", date_time, scope,
                                    hashlib.sha256(canonical.encode("utf-8", "surrogateescape")).hexdigest()])
        signing_key = ("aliyun_v4" + self.server.access_key_secret).encode()
        for step in (date, region, "oss", "aliyun_v4_request"):
            signing_key = hmac_sha256(signing_key, step)
        expected = hmac.new(signing_key, string_to_sign.encode(), hashlib.sha256).hexdigest()
        if not hmac.compare_digest(expected, fields["Signature"]):
            return "signature mismatch"
        return None

    # --- methods -------------------------------------------------------
    def do_GET(self):
        self.handle_request()

    def do_PUT(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def do_DELETE(self):
        self.handle_request()

    def handle_request(self):
        self.request_id = uuid.uuid4().hex[:24].upper()
        if self.path.startswith("/_"):
            return self.control()
        bucket, raw_key, path_style = self.locate()
        key = urllib.parse.unquote(raw_key, errors="surrogateescape")
        self.signature = None
        self.region = None
        problem = None
        if encode_key(key) != raw_key:
            problem = "key not encoded as expected"
        elif "Content-Length" not in self.headers:
            problem = "no Content-Length"
        elif "User-Agent" not in self.headers:
            problem = "no User-Agent"
        else:
            problem = self.check_signature(bucket, key)
        self.server.store.record({
            "method": self.command, "path": self.path, "host": self.headers.get("Host", ""),
            "scheme": self.server.scheme, "path_style": path_style, "bucket": bucket,
            "key": key, "problem": problem, "headers": dict(self.headers.items()),
            "query": dict(self.query()), "signature": self.signature, "region": self.region,
            "client_port": self.client_address[1],
        })
        if problem:
            self.drain_body()
            return self.error_document(403, "SignatureDoesNotMatch", problem)
        if bucket.startswith("status-") and bucket[7:].isdigit():
            return self.answer_status(int(bucket[7:]))
        framing = re.fullmatch(r"(close|chunked)-(whole|cut)-(crc|nocrc)", bucket)
        if framing and self.command == "GET":
            return self.answer_unsized(bucket, key, *framing.groups())
        behaviour = getattr(self, "bucket_" + bucket.replace("-", "_"), None)
        if behaviour is not None:
            return behaviour(bucket, key)
        return self.normal(bucket, key)

    def normal(self, bucket, key, crc_header=lambda crc: str(crc), piece=None):
        query = dict(self.query())
        if self.command == "POST" and "uploads" in query:
            return self.initiate_upload(bucket, key)
        if self.command == "POST" and "uploadId" in query:
            return self.complete_upload(bucket, key, query["uploadId"], crc_header)
        if self.command == "DELETE" and "uploadId" in query:
            return self.abort_upload(query["uploadId"])
        if self.command == "PUT" and "partNumber" in query:
            return self.upload_part(bucket, key, query, crc_header)
        if self.command == "PUT":
            crc = self.receive_object(bucket, key)
            headers = {"ETag": self.etag_of(self.server.store.path(bucket, key))}
            if crc_header(crc) is not None:
                headers["x-oss-hash-crc64ecma"] = crc_header(crc)
            return self.reply(200, b"", headers)
        path = self.server.store.path(bucket, key)
        if not os.path.exists(path):
            return self.error_document(404, "NoSuchKey", "The specified key does not exist.")
        with open(path, "rb") as f:
            data = f.read()
        self.send_object(data, self.etag_of(path), crc_header, piece)

    def etag_of(self, path):
        """The stored ETag of a completed multipart object, else the MD5 of the content."""
        if os.path.exists(path + ".etag"):
            with open(path + ".etag") as f:
                return f.read()
        with open(path, "rb") as f:
            return '"%s"' % hashlib.md5(f.read()).hexdigest().upper()

    def send_object(self, data, etag, crc_header=lambda crc: str(crc), piece=None, drop_after=None):
        """The object, or the range asked for; `piece`: (bytes, seconds) to send it slowly;
        `drop_after`: bytes of the body after which the connection is dropped."""
        if_match = self.headers.get("If-Match")
        if if_match is not None and if_match != etag:
            return self.error_document(412, "PreconditionFailed", "At least one of the pre-conditions you "
                                       "specified did not hold.")
        status, start = 200, 0
        headers = {"Content-Type": "application/octet-stream", "ETag": etag}
        asked = self.headers.get("Range", "")
        if asked.startswith("bytes=") and asked.endswith("-") and asked[6:-1].isdigit():
            start = int(asked[6:-1])
            if start >= len(data):
                return self.error_document(416, "InvalidRange", "The requested range cannot be satisfied.")
            status = 206
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, len(data) - 1, len(data))
        # The whole object's checksum, also for a range.
        crc = crc_header(object_crc(data))
        if crc is not None:
            headers["x-oss-hash-crc64ecma"] = crc
        body = data[start:]
        self.send_response(status)
        self.send_header("x-oss-request-id", self.request_id)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if drop_after is not None:
            self.wfile.write(body[:drop_after])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        size, pause = piece or (len(body) or 1, 0)
        for i in range(0, len(body), size):
            self.wfile.write(body[i:i + size])
            if pause:
                self.wfile.flush()
                time.sleep(pause)

    def receive_object(self, bucket, key, path=None):
        length = int(self.headers["Content-Length"])
        crc = 0
        path = path or self.server.store.path(bucket, key)
        with open(path + ".part", "wb") as f:
            while length > 0:
                chunk = self.rfile.read(min(length, 1 << 16))
                if not chunk:
                    raise ConnectionError("body ended early")
                crc = crc64_update(crc, chunk)
                f.write(chunk)
                length -= len(chunk)
        os.replace(path + ".part", path)
        if os.path.exists(path + ".etag"):
            os.remove(path + ".etag")
        return crc

    # --- multipart uploads ---------------------------------------------
    def initiate_upload(self, bucket, key):
        self.drain_body()
        upload_id = uuid.uuid4().hex.upper()
        with self.server.store.lock:
            self.server.store.uploads[upload_id] = {"bucket": bucket, "key": key, "parts": {}}
        body = ('<?xml version="1.0" encoding="UTF-8"?>\n<InitiateMultipartUploadResult><Bucket>%s</Bucket>'
                '<Key>%s</Key><UploadId>%s</UploadId></InitiateMultipartUploadResult>'
                % (bucket, xml.sax.saxutils.escape(key), upload_id))
        self.reply(200, body.encode("utf-8", "surrogateescape"), {"Content-Type": "application/xml"})

    def find_upload(self, upload_id):
        with self.server.store.lock:
            return self.server.store.uploads.get(upload_id)

    def upload_part(self, bucket, key, query, crc_header):
        upload = self.find_upload(query.get("uploadId"))
        number = int(query["partNumber"]) if (query.get("partNumber") or "").isdigit() else 0
        if upload is None or not 1 <= number <= 10000:
            self.drain_body()
            return self.error_document(404, "NoSuchUpload", "The specified upload does not exist.")
        path = self.server.store.path(bucket, key) + ".upload-%s-%d" % (query["uploadId"], number)
        crc = self.receive_object(bucket, key, path)
        with open(path, "rb") as f:
            etag = '"%s"' % hashlib.md5(f.read()).hexdigest().upper()
        with self.server.store.lock:
            if query["uploadId"] not in self.server.store.uploads:  # aborted meanwhile
                os.remove(path)
            else:
                upload["parts"][number] = (path, etag, os.path.getsize(path))
        headers = {"ETag": etag}
        if crc_header(crc) is not None:
            headers["x-oss-hash-crc64ecma"] = crc_header(crc)
        self.reply(200, b"", headers)

    def complete_upload(self, bucket, key, upload_id, crc_header):
        length = int(self.headers.get("Content-Length") or 0)
        document = self.rfile.read(length)
        upload = self.find_upload(upload_id)
        if upload is None:
            return self.error_document(404, "NoSuchUpload", "The specified upload does not exist.")
        try:
            root = xml.etree.ElementTree.fromstring(document)
            listed = [(int(p.findtext("PartNumber")), p.findtext("ETag")) for p in root.findall("Part")]
        except (xml.etree.ElementTree.ParseError, TypeError, ValueError):
            return self.error_document(400, "MalformedXML", "The XML you provided was not well-formed.")
        with self.server.store.lock:
            parts = dict(upload["parts"])
        numbers = [n for n, _ in listed]
        if not listed or numbers != sorted(set(numbers)):
            return self.error_document(400, "InvalidPartOrder", "The list of parts was not in ascending order.")
        for i, (number, etag) in enumerate(listed):
            if number not in parts or parts[number][1] != etag:
                return self.error_document(400, "InvalidPart", "One or more of the specified parts could not "
                                           "be found or the specified entity tag might not have matched.")
            if i + 1 < len(listed) and parts[number][2] < MIN_PART_SIZE:
                return self.error_document(400, "EntityTooSmall", "Your proposed upload is smaller than the "
                                           "minimum allowed object size.")
        path = self.server.store.path(bucket, key)
        md5s = b""
        with open(path + ".part", "wb") as out:
            for number, _ in listed:
                with open(parts[number][0], "rb") as f:
                    data = f.read()
                md5s += hashlib.md5(data).digest()
                out.write(data)
        os.replace(path + ".part", path)
        etag = '"%s-%d"' % (hashlib.md5(md5s).hexdigest().upper(), len(listed))
        with open(path + ".etag", "w") as f:
            f.write(etag)
        self.abort_upload(upload_id, reply=False)
        with open(path, "rb") as f:
            crc = crc_header(object_crc(f.read()))
        headers = {"ETag": etag, "Content-Type": "application/xml"}
        if crc is not None:
            headers["x-oss-hash-crc64ecma"] = crc
        body = ('<?xml version="1.0" encoding="UTF-8"?>\n<CompleteMultipartUploadResult><Bucket>%s</Bucket>'
                '<Key>%s</Key><ETag>%s</ETag></CompleteMultipartUploadResult>'
                % (bucket, xml.sax.saxutils.escape(key), xml.sax.saxutils.escape(etag)))
        self.reply(200, body.encode("utf-8", "surrogateescape"), headers)

    def abort_upload(self, upload_id, reply=True):
        with self.server.store.lock:
            upload = self.server.store.uploads.pop(upload_id, None)
        if upload is not None:
            for path, _, _ in upload["parts"].values():
                if os.path.exists(path):
                    os.remove(path)
        if reply:
            if upload is None:
                return self.error_document(404, "NoSuchUpload", "The specified upload does not exist.")
            self.reply(204)

    def fail_part(self, number, how):
        """For part `number` of a multipart upload: answer 500 ("500"), 403 ("403") or drop the
        connection half-way through the body ("drop"). True when it did."""
        query = dict(self.query())
        if self.command != "PUT" or query.get("partNumber") != str(number):
            return False
        if how == "drop":
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length // 2)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return True
        self.drain_body()
        if how == "403":
            self.error_document(403, "AccessDenied", "You have no right to upload this part.")
        else:
            self.error_document(500, "InternalError", "Please try again.")
        return True

    def bucket_flaky(self, bucket, key):
        query = dict(self.query())
        if self.command == "PUT" and "partNumber" in query:
            first = self.server.store.attempt(("part", query.get("uploadId"), query["partNumber"])) == 0
            if first and self.fail_part(2, "500"):
                return
            if first and self.fail_part(3, "drop"):
                return
        elif self.command == "PUT":
            if self.server.store.attempt(("put", key)) == 0:
                self.drain_body()
                return self.error_document(500, "InternalError", "Please try again.")
        elif self.command == "GET" and "Range" not in self.headers:
            if self.server.store.attempt(("get", key)) == 0:
                path = self.server.store.path(bucket, key)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        data = f.read()
                    return self.send_object(data, self.etag_of(path), drop_after=len(data) // 2)
        return self.normal(bucket, key)

    def bucket_busy(self, bucket, key):
        if self.command in ("GET", "PUT") and not self.query():
            if self.server.store.attempt(("busy", self.command, key)) == 0:
                self.drain_body()
                return self.error_document(429, "TooManyRequests", "Please reduce your request rate.")
        self.normal(bucket, key)

    def bucket_no_range(self, bucket, key):
        if self.command == "GET":
            for name in ("Range", "If-Match"):
                del self.headers[name]
        self.normal(bucket, key)

    def bucket_wrong_range(self, bucket, key):
        if self.command == "GET" and "Range" in self.headers:
            self.headers.replace_header("Range", "bytes=0-")
        self.normal(bucket, key)

    def bucket_partial(self, bucket, key):
        if self.command != "GET" or "Range" in self.headers:
            return self.normal(bucket, key)
        path = self.server.store.path(bucket, key)
        with open(path, "rb") as f:
            data = f.read()
        half = len(data) // 2
        self.reply(206, data[:half], {"ETag": self.etag_of(path),
                                      "Content-Range": "bytes 0-%d/%d" % (half - 1, len(data))})

    def bucket_short_range(self, bucket, key):
        asked = self.headers.get("Range", "")
        if self.command != "GET" or not (asked.startswith("bytes=") and asked.endswith("-")):
            return self.normal(bucket, key)
        path = self.server.store.path(bucket, key)
        with open(path, "rb") as f:
            data = f.read()
        start = int(asked[6:-1])
        self.reply(206, data[start:], {"ETag": self.etag_of(path),
                                       "Content-Range": "bytes %d-%d/%d" % (start, len(data) - 1, len(data) + 1000)})

    def bucket_part_fail(self, bucket, key):
        if not self.fail_part(2, "500"):
            self.normal(bucket, key)

    def bucket_part_deny(self, bucket, key):
        if not self.fail_part(2, "403"):
            self.normal(bucket, key)

    def bucket_complete_crc(self, bucket, key):
        if self.command == "POST" and "uploadId" in dict(self.query()):
            return self.normal(bucket, key, crc_header=lambda crc: str(crc ^ 1))
        self.normal(bucket, key)

    def bucket_deny(self, bucket, key):
        self.drain_body()
        self.error_document(403, "AccessDenied", "You have no right to access this object.")

    def bucket_deny_endpoint(self, bucket, key):
        self.drain_body()
        self.error_document(403, "AccessDenied", "The bucket must be addressed at its endpoint.",
                            endpoint="oss-test.example.com")

    def bucket_empty_error(self, bucket, key):
        self.drain_body()
        self.reply(404)

    def bucket_broken(self, bucket, key):
        self.drain_body()
        self.reply(500, b"Internal failure: this is not XML", {"Content-Type": "text/plain"})

    def bucket_moved(self, bucket, key):
        self.drain_body()
        self.reply(302, b"", {"Location": "http://elsewhere.invalid/"})

    def answer_status(self, status):
        self.drain_body()
        if status < 400:
            return self.reply(status, b"<html>the object is elsewhere</html>",
                              {"Location": "http://elsewhere.invalid/", "Content-Type": "text/html"})
        self.error_document(status, "Status%d" % status, "The service answered %d." % status)

    def bucket_big_error(self, bucket, key):
        self.drain_body()
        self.error_document(403, "AccessDenied", "long " * (300 * 1024 // 5))

    def bucket_huge_error(self, bucket, key):
        self.drain_body()
        self.error_document(403, "AccessDenied", "long " * (3 * 1024 * 1024 // 5))

    def bucket_created(self, bucket, key):
        if self.command != "PUT":
            return self.normal(bucket, key)
        crc = self.receive_object(bucket, key)
        self.reply(201, b"", {"x-oss-hash-crc64ecma": str(crc)})

    def bucket_crc_wrong(self, bucket, key):
        self.normal(bucket, key, crc_header=lambda crc: str(crc ^ 1))

    def bucket_crc_none(self, bucket, key):
        self.normal(bucket, key, crc_header=lambda crc: None)

    def bucket_drop(self, bucket, key):
        if self.command == "PUT":
            length = int(self.headers["Content-Length"])
            self.rfile.read(min(length // 2, 4096))
        else:
            self.send_response(200)
            self.send_header("x-oss-request-id", self.request_id)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def bucket_slow(self, bucket, key):
        if self.command == "PUT":
            time.sleep(1)
            return self.normal(bucket, key)
        data = b"s" * 4000
        self.send_response(200)
        self.send_header("x-oss-request-id", self.request_id)
        self.send_header("x-oss-hash-crc64ecma", str(crc64_update(0, data)))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        for i in range(0, len(data), 200):
            self.wfile.write(data[i:i + 200])
            self.wfile.flush()
            time.sleep(0.05)

    def answer_unsized(self, bucket, key, framing, extent, crc):
        """The object without a Content-Length; see the close-W-C buckets above."""
        path = self.server.store.path(bucket, key)
        if not os.path.exists(path):
            return self.error_document(404, "NoSuchKey", "The specified key does not exist.")
        with open(path, "rb") as f:
            data = f.read()
        etag = self.etag_of(path)
        if self.headers.get("If-Match", etag) != etag:
            return self.error_document(412, "PreconditionFailed", "At least one of the pre-conditions you "
                                       "specified did not hold.")
        start, ranged = 0, False
        asked = self.headers.get("Range", "")
        if asked.startswith("bytes=") and asked.endswith("-") and asked[6:-1].isdigit():
            start, ranged = int(asked[6:-1]), True
            if start >= len(data):
                return self.error_document(416, "InvalidRange", "The requested range cannot be satisfied.")
        self.send_response(206 if ranged else 200)
        self.send_header("x-oss-request-id", self.request_id)
        self.send_header("ETag", etag)
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        if crc == "crc":
            self.send_header("x-oss-hash-crc64ecma", str(object_crc(data)))
        self.send_header("Transfer-Encoding" if framing == "chunked" else "Connection",
                         "chunked" if framing == "chunked" else "close")
        self.end_headers()
        body = data[start:]
        if extent == "cut":
            body = body[:len(body) * 35 // 100]
        if framing == "chunked":
            for i in range(0, len(body), 4096):
                piece = body[i:i + 4096]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            if extent == "whole":
                self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)
        self.wfile.flush()
        if framing == "close" or extent == "cut":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)

    def bucket_dribble(self, bucket, key):
        if self.command == "GET":
            return self.normal(bucket, key, piece=(10, 0.1))
        return self.normal(bucket, key)

    def bucket_trickle(self, bucket, key):
        if self.command == "GET":
            return self.normal(bucket, key, piece=(32768, 0.01))
        return self.normal(bucket, key)

    def bucket_stall(self, bucket, key):
        self.drain_body()
        self.send_response(200)
        self.send_header("x-oss-request-id", self.request_id)
        self.send_header("Content-Length", "2000")
        self.end_headers()
        self.wfile.write(b"z" * 1000)
        self.wfile.flush()
        time.sleep(30)
        self.close_connection = True

    # --- control -------------------------------------------------------
    def control(self):
        if self.command == "GET" and self.path == "/_requests":
            with self.server.store.lock:
                body = json.dumps(self.server.store.requests).encode()
            return self.reply(200, body, {"Content-Type": "application/json"})
        if self.command == "GET" and self.path == "/_uploads":
            with self.server.store.lock:
                uploads = self.server.store.uploads.values()
                body = json.dumps({"uploads": len(uploads),
                                   "parts": sum(len(u["parts"]) for u in uploads)}).encode()
            return self.reply(200, body, {"Content-Type": "application/json"})
        if self.command == "PUT" and self.path.startswith("/_seed/"):
            _, _, bucket, raw_key = self.path.split("/", 3)
            key = urllib.parse.unquote(raw_key, errors="surrogateescape")
            crc = self.receive_object(bucket, key)
            with open(self.server.store.path(bucket, key), "rb") as f:
                remember_crc(f.read(), crc)
            return self.reply(200)
        self.drain_body()
        self.reply(404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # socketserver's default backlog of 5 overflows when dozens of clients
    # connect at once, and the kernel then resets some of the connections.
    request_queue_size = 128

    def __init__(self, scheme, store, access_key_id, access_key_secret):
        super().__init__(("127.0.0.1", 0), Handler)
        self.scheme = scheme
        self.store = store
        self.access_key_id = access_key_id
        self.access_key_secret = access_key_secret

    def handle_error(self, request, client_address):
        pass  # dropped connections are part of the tests


def start(directory):
    """Starts this server as a child process with its files in `directory`.
    Returns (process, info): info holds http_port, https_port and ca_file.
    Closing process.stdin ends it."""
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--dir", directory],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    line = process.stdout.readline()
    if not line:
        process.stdin.close()
        process.stdout.close()
        process.wait()
        raise RuntimeError("the object-storage test server did not start")
    return process, json.loads(line)


def stop(process):
    process.stdin.close()
    process.wait(timeout=30)
    process.stdout.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--access-key-id", default="test-key-id")
    parser.add_argument("--access-key-secret", default="test-key-secret")
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    ca_file, cert, key = make_certificates(args.dir)
    store = Store(args.dir)
    http_server = Server("http", store, args.access_key_id, args.access_key_secret)
    https_server = Server("https", store, args.access_key_id, args.access_key_secret)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    https_server.socket = context.wrap_socket(https_server.socket, server_side=True)
    for server in (http_server, https_server):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"http_port": http_server.server_address[1],
                      "https_port": https_server.server_address[1],
                      "ca_file": ca_file}), flush=True)
    # Serve until whoever started us closes our standard input (or dies).
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
