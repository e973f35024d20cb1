#!/usr/bin/python3
"""An object-storage server for tests, on loopback, over HTTP and HTTPS.

It stores objects on disk, recomputes every request's version 1 signature
("Authorization: OSS id:signature") on its own and refuses a wrong one, checks
that the object key is percent-encoded as the client must encode it, and
records each request so that tests can see what went over the wire.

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
  status-NNN     answers with status NNN: a redirect to elsewhere for 3xx, an
                 error document for 4xx and 5xx, and a body either way
  big-error      403 with an error document of about 300 KiB
  huge-error     403 with an error document of about 3 MiB
Any other bucket behaves: PUT stores, GET returns the object with its CRC-64.

Virtual-host requests (bucket.localhost:port) are told from path-style ones
(127.0.0.1:port/bucket/key) by the Host header.

Control paths (no signature): GET /_requests returns the recorded requests
as JSON; PUT /_seed/<bucket>/<encoded key> stores an object directly.

Start: oss_test_server.py --dir DIR [--access-key-id ID --access-key-secret SECRET]
It makes a test CA and a server certificate with the openssl command in DIR,
then prints one JSON line {"http_port", "https_port", "ca_file"} and serves
until its standard input is closed. From Python: start(DIR) and stop(process).
"""

import argparse
import base64
import email.utils
import hashlib
import hmac
import http.server
import ipaddress
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid

CRC64_POLY = 0xC96C5795D7870F42
_CRC64_TABLE = []
for _i in range(256):
    _c = _i
    for _ in range(8):
        _c = (_c >> 1) ^ CRC64_POLY if _c & 1 else _c >> 1
    _CRC64_TABLE.append(_c)


_TRICKLE_CRC = {}  # sha256 of an object -> its CRC-64, for the trickle bucket


def crc64_update(crc, data):
    """CRC-64/ECMA-182, reflected, init and final XOR all ones."""
    crc ^= 0xFFFFFFFFFFFFFFFF
    table = _CRC64_TABLE
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc ^ 0xFFFFFFFFFFFFFFFF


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
    names = ["localhost", "bucket.localhost", "tls-bucket.localhost", "crc-wrong.localhost"]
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

    def path(self, bucket, key):
        name = hashlib.sha256((bucket + "\0" + key).encode("utf-8", "surrogateescape")).hexdigest()
        return os.path.join(self.directory, name)

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)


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

    def check_signature(self, bucket, key):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("OSS ") or ":" not in auth:
            return "missing or malformed Authorization"
        key_id, signature = auth[4:].rsplit(":", 1)
        if key_id != self.server.access_key_id:
            return "unknown access key id"
        oss_headers = sorted((k.lower(), v.strip()) for k, v in self.headers.items()
                             if k.lower().startswith("x-oss-"))
        string_to_sign = (self.command + "\n" + self.headers.get("Content-MD5", "") + "\n" +
                          self.headers.get("Content-Type", "") + "\n" + self.headers.get("Date", "") + "\n" +
                          "".join("%s:%s\n" % kv for kv in oss_headers) + "/" + bucket + "/" + key)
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

    # --- methods -------------------------------------------------------
    def do_GET(self):
        self.handle_request()

    def do_PUT(self):
        self.handle_request()

    def handle_request(self):
        self.request_id = uuid.uuid4().hex[:24].upper()
        if self.path.startswith("/_"):
            return self.control()
        bucket, raw_key, path_style = self.locate()
        key = urllib.parse.unquote(raw_key, errors="surrogateescape")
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
        })
        if problem:
            self.drain_body()
            return self.error_document(403, "SignatureDoesNotMatch", problem)
        if bucket.startswith("status-") and bucket[7:].isdigit():
            return self.answer_status(int(bucket[7:]))
        behaviour = getattr(self, "bucket_" + bucket.replace("-", "_"), None)
        if behaviour is not None:
            return behaviour(bucket, key)
        return self.normal(bucket, key)

    def normal(self, bucket, key, crc_header=lambda crc: str(crc)):
        if self.command == "PUT":
            crc = self.receive_object(bucket, key)
            headers = {"ETag": '"%s"' % self.request_id}
            if crc_header(crc) is not None:
                headers["x-oss-hash-crc64ecma"] = crc_header(crc)
            return self.reply(200, b"", headers)
        path = self.server.store.path(bucket, key)
        if not os.path.exists(path):
            return self.error_document(404, "NoSuchKey", "The specified key does not exist.")
        with open(path, "rb") as f:
            data = f.read()
        headers = {"Content-Type": "application/octet-stream"}
        if crc_header(crc64_update(0, data)) is not None:
            headers["x-oss-hash-crc64ecma"] = crc_header(crc64_update(0, data))
        self.reply(200, data, headers)

    def receive_object(self, bucket, key):
        length = int(self.headers["Content-Length"])
        crc = 0
        path = self.server.store.path(bucket, key)
        with open(path + ".part", "wb") as f:
            while length > 0:
                chunk = self.rfile.read(min(length, 1 << 16))
                if not chunk:
                    raise ConnectionError("body ended early")
                crc = crc64_update(crc, chunk)
                f.write(chunk)
                length -= len(chunk)
        os.replace(path + ".part", path)
        return crc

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

    def bucket_trickle(self, bucket, key):
        if self.command == "PUT":
            return self.normal(bucket, key)
        path = self.server.store.path(bucket, key)
        if not os.path.exists(path):
            return self.error_document(404, "NoSuchKey", "The specified key does not exist.")
        with open(path, "rb") as f:
            data = f.read()
        # The CRC-64 in Python takes seconds for a large object: once per content.
        digest = hashlib.sha256(data).digest()
        with self.server.store.lock:
            crc = _TRICKLE_CRC.get(digest)
        if crc is None:
            crc = crc64_update(0, data)
            with self.server.store.lock:
                _TRICKLE_CRC[digest] = crc
        self.send_response(200)
        self.send_header("x-oss-request-id", self.request_id)
        self.send_header("x-oss-hash-crc64ecma", str(crc))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        for i in range(0, len(data), 32768):
            self.wfile.write(data[i:i + 32768])
            self.wfile.flush()
            time.sleep(0.01)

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
        if self.command == "PUT" and self.path.startswith("/_seed/"):
            _, _, bucket, raw_key = self.path.split("/", 3)
            key = urllib.parse.unquote(raw_key, errors="surrogateescape")
            crc = self.receive_object(bucket, key)
            if bucket == "trickle":
                with open(self.server.store.path(bucket, key), "rb") as f:
                    digest = hashlib.sha256(f.read()).digest()
                with self.server.store.lock:
                    _TRICKLE_CRC[digest] = crc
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
