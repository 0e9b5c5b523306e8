"""A small S3-compatible object server for the publishing tests.

PUT, GET and DELETE of objects under <root>/<bucket>/<key>, path-style. Every
request must carry a valid AWS Signature Version 4 made with the given key;
anything else is refused with 403 as S3 does. A PUT replaces an object whole
(written aside, then renamed), as S3 does. Prints "PORT <n>" once it listens.
"""
import argparse
import hashlib
import hmac
import os
import re
import sys
import tempfile
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ARGS = None
AUTH = re.compile(
    r"AWS4-HMAC-SHA256 Credential=(?P<key>[^/]+)/(?P<date>\d{8})/(?P<region>[^/]+)/"
    r"(?P<service>[^/]+)/aws4_request, ?SignedHeaders=(?P<signed>[^,]+), ?Signature=(?P<signature>[0-9a-f]{64})$")


def hmac_sha256(key, text):
    return hmac.new(key, text.encode(), hashlib.sha256).digest()


def canonical_query(query):
    pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
    encoded = sorted((urllib.parse.quote(k, safe="-_.~"), urllib.parse.quote(v, safe="-_.~"))
                     for k, v in pairs)
    return "&".join("%s=%s" % pair for pair in encoded)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))

    def reply(self, status, body=b"", content_type="application/xml"):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        if body:
            self.send_header("Content-Type", content_type)
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def error(self, status, code):
        body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>%s</Code></Error>" % code).encode()
        self.reply(status, body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def verified(self, body):
        """Checks the request's signature; sends the refusal and returns False if bad."""
        match = AUTH.match(self.headers.get("Authorization", ""))
        if not match:
            self.error(403, "AccessDenied")
            return False
        if match["key"] != ARGS.access_key:
            self.error(403, "InvalidAccessKeyId")
            return False
        if match["region"] != ARGS.region or match["service"] != "s3":
            self.error(400, "AuthorizationHeaderMalformed")
            return False
        signed = match["signed"].split(";")
        if "host" not in signed or "x-amz-date" not in signed:
            self.error(403, "AccessDenied")
            return False
        amz_date = self.headers.get("x-amz-date", "")
        if not amz_date.startswith(match["date"]):
            self.error(403, "AccessDenied")
            return False
        body_hash = hashlib.sha256(body).hexdigest()
        claimed = self.headers.get("x-amz-content-sha256")
        if claimed is not None and claimed != "UNSIGNED-PAYLOAD" and claimed != body_hash:
            self.error(400, "XAmzContentSHA256Mismatch")
            return False
        payload_hash = claimed if claimed is not None else body_hash
        path, _, query = self.path.partition("?")
        headers = "".join("%s:%s\n" % (name, " ".join((self.headers.get(name) or "").split()))
                          for name in signed)
        canonical = "\n".join([self.command, path, canonical_query(query), headers,
                               match["signed"], payload_hash])
        scope = "%s/%s/s3/aws4_request" % (match["date"], ARGS.region)
        to_sign = "\n".join(["AWS4-HMAC-SHA256", amz_date, scope,
                             hashlib.sha256(canonical.encode()).hexdigest()])
        key = ("AWS4" + ARGS.secret_key).encode()
        for part in (match["date"], ARGS.region, "s3", "aws4_request"):
            key = hmac_sha256(key, part)
        expected = hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest()
        if not hmac.compare_digest(expected, match["signature"]):
            self.error(403, "SignatureDoesNotMatch")
            return False
        # A payload the signature does not cover is refused: the test checks signing for real.
        if claimed == "UNSIGNED-PAYLOAD":
            self.error(400, "XAmzContentSHA256Mismatch")
            return False
        return True

    def object_path(self):
        path = urllib.parse.unquote(self.path.partition("?")[0])
        parts = path.lstrip("/").split("/", 1)
        if len(parts) != 2 or not parts[1] or ".." in parts[1].split("/"):
            return None, None
        bucket = os.path.join(ARGS.root, parts[0])
        return bucket, os.path.join(bucket, parts[1])

    def handle_object(self, body):
        if not self.verified(body):
            return
        bucket, path = self.object_path()
        if bucket is None:
            self.error(400, "InvalidRequest")
            return
        if not os.path.isdir(bucket):
            self.error(404, "NoSuchBucket")
            return
        if self.command == "PUT":
            os.makedirs(os.path.dirname(path), exist_ok=True)
            handle, temporary = tempfile.mkstemp(dir=ARGS.root, prefix=".put-")
            with os.fdopen(handle, "wb") as out:
                out.write(body)
            os.replace(temporary, path)
            self.reply(200)
        elif self.command in ("GET", "HEAD"):
            if not os.path.isfile(path):
                self.error(404, "NoSuchKey")
                return
            with open(path, "rb") as data:
                self.reply(200, data.read(), "application/octet-stream")
        elif self.command == "DELETE":
            if os.path.isfile(path):
                os.remove(path)
            self.reply(204)

    def do_PUT(self):
        self.handle_object(self.read_body())

    def do_GET(self):
        self.handle_object(b"")

    def do_HEAD(self):
        self.handle_object(b"")

    def do_DELETE(self):
        self.handle_object(self.read_body())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--bucket", required=True)
    parser.add_argument("--access-key", required=True)
    parser.add_argument("--secret-key", required=True)
    parser.add_argument("--region", required=True)
    parser.add_argument("--port", type=int, default=0)
    ARGS = parser.parse_args()
    os.makedirs(os.path.join(ARGS.root, ARGS.bucket), exist_ok=True)
    server = ThreadingHTTPServer(("127.0.0.1", ARGS.port), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
