#!/usr/bin/env python3
"""A loopback HTTPS stand-in for the update service, for tests/lsp scripts.

    update_service.py --dir DIR [--checks SCENARIO,...]

Makes, inside DIR, a folder "blocked" whose ReleaseNotes.html is a folder,
a certificate authority, a server certificate for
127.0.0.1 signed by it, a second authority that signed nothing, an Ed25519
key pair and an HMAC key, then serves on 127.0.0.1 and prints one JSON line:
url, closed_url (a port nobody listens on), ca, other_ca, vkey (the
verifying key), skey (the request signing key), size and sha of the
installer; http_url is a plain-HTTP listener that serves the same paths.

POST /v1/updates/check answers with the next scenario of --checks:
  offer   a signed minor update (version "1.2", notes with a table and a
          strikethrough, checksum in upper case) and a signed major update
  v21     a signed minor update "2.1" alone
  none    "up-to-date", no updates
  badsig  the offer with one byte of the major update's signature flipped
  dup     the offer with "status" given twice
  503     status 503
  sleep   answers after 8 seconds
  huge    an answer of 5 MiB
  http, redirect, slow
          the offer whose minor update downloads from http_url, from
          /redirect or from /slow
  older   a minor update of the running version 1.1.0.2 and a major
          update 1.1, older than it
  product, platform
          the offer whose minor update names the product "othervane" or
          the platform "win-arm64"
  tohttp  a 307 redirect of the check to http_url
GET /files/NAME serves the installer, /short/NAME its first half,
/long/NAME the installer twice, /redirect/NAME a 302 to http_url's
/files/NAME, /slow/NAME the headers and then, once DIR/release-NAME
exists, the installer. Every request is appended to DIR/hits.log (plain-HTTP ones
marked "http"),
a check with its mode, whether its HMAC signature matched, its member order
and the lengths of its two identifiers ("same" when they are equal).
The service stops by itself after 60 seconds.
"""

import argparse
import base64
import hashlib
import hmac
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

INSTALLER = b"MZ" + bytes(range(256)) * 8
NOTES_URL = "HTTPS://Example.COM/notes/../1.2"
# The WHATWG serialisation of each URL sent, which is what gets signed.
SERIALISED = {NOTES_URL: "https://example.com/1.2"}
LIFETIME_S = 60

CONFIG = """[req]
distinguished_name = dn
prompt = no
[dn]
CN = {cn}
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
[leaf]
basicConstraints = critical,CA:FALSE
subjectAltName = IP:127.0.0.1
extendedKeyUsage = serverAuth
"""


def openssl(*args):
    return subprocess.run(["openssl", *args], check=True, capture_output=True).stdout


def make_authority(d, name):
    cfg = os.path.join(d, name + ".cnf")
    with open(cfg, "w") as f:
        f.write(CONFIG.format(cn="corvane test " + name))
    key, pem = os.path.join(d, name + ".key"), os.path.join(d, name + ".pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", pem, "-days", "2", "-config", cfg, "-extensions", "ca")
    return cfg, key, pem


def make_certificates(d):
    cfg, ca_key, ca_pem = make_authority(d, "ca")
    make_authority(d, "other_ca")
    key, csr, pem = (os.path.join(d, "server." + e) for e in ("key", "csr", "pem"))
    with open(cfg, "w") as f:
        f.write(CONFIG.format(cn="127.0.0.1"))
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", csr, "-config", cfg)
    openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial", "-out", pem,
            "-days", "2", "-extfile", cfg, "-extensions", "leaf")
    return key, pem


class Signer:
    def __init__(self, d):
        self.key = os.path.join(d, "ed25519.key")
        openssl("genpkey", "-algorithm", "ed25519", "-out", self.key)
        der = openssl("pkey", "-in", self.key, "-pubout", "-outform", "DER")
        self.public = base64.b64encode(der[-32:]).decode()

    def sign(self, message):
        with tempfile.NamedTemporaryFile(dir=os.path.dirname(self.key)) as f:
            f.write(message)
            f.flush()
            return base64.b64encode(openssl("pkeyutl", "-sign", "-rawin", "-inkey", self.key, "-in", f.name)).decode()


def canonical(update):
    """The bytes the service signs: fixed member order, four-part version, lower-case checksum."""
    parts = update["version"].split(".")
    ordered = {"app_id": update["app_id"], "version": ".".join(parts + ["0"] * (4 - len(parts))),
               "release_date": update["release_date"]}
    for name in ("release_notes", "release_notes_url", "compatibility", "mandatory"):
        if update.get(name) is not None:
            ordered[name] = SERIALISED.get(update[name], update[name]) if name.endswith("url") else update[name]
    for name in ("platform", "download_url", "file_name", "file_size"):
        ordered[name] = update[name]
    ordered["checksum"] = update["checksum"].lower()
    return json.dumps(ordered, separators=(",", ":"), ensure_ascii=False).encode()


class Service:
    def __init__(self, d, checks, skey):
        self.dir, self.checks, self.skey = d, list(checks), skey
        self.signer = Signer(os.path.join(d, "service"))
        self.lock = threading.Lock()
        self.base = None
        self.http_base = None

    def hit(self, line):
        with self.lock, open(os.path.join(self.dir, "hits.log"), "a") as f:
            f.write(line + "\n")

    def signed(self, update):
        return dict(update, signature=self.signer.sign(canonical(update)))

    def offer(self):
        sha = hashlib.sha256(INSTALLER).hexdigest().upper()
        minor = {"app_id": "corvane", "version": "1.2", "release_date": "2026-03-01",
                 "release_notes": "# Corvane 1.2\n\n| Area | Change |\n|---|---|\n| Hover | ~~slow~~ fast |\n",
                 "release_notes_url": NOTES_URL, "compatibility": {"delphi": ["Delphi 12"]},
                 "mandatory": False, "platform": "win-x64", "download_url": self.base + "/files/Setup.exe",
                 "file_name": "Setup.exe", "file_size": len(INSTALLER), "checksum": sha, "extra": 1}
        major = {"app_id": "corvane", "version": "2.0.0.1", "release_date": "2026-04-02", "platform": "win-x64",
                 "download_url": self.base + "/files/Major.exe", "file_name": "Major.exe",
                 "file_size": len(INSTALLER), "checksum": sha}
        return {"app_id": "corvane", "channel": "vantry", "current_version": "1.1.0.2", "status": "available",
                "minor_update": self.signed(minor), "major_update": self.signed(major)}

    def check(self, body):
        doc = json.loads(body, object_pairs_hook=lambda pairs: pairs)
        order = ",".join(k for k, _ in doc)
        info = dict(dict(doc)["client_info"])
        raw = body.decode()
        start = raw.index('"client_info":{') + len('"client_info":')
        payload = raw[start:raw.rindex(',"signature":')] + "}"
        mac = base64.b64encode(hmac.new(self.skey, payload.encode(), hashlib.sha256).digest()).decode()
        verdict = "signed" if hmac.compare_digest(mac, info["signature"]) else "BAD-SIGNATURE"
        ids = "ids=%d,%d%s" % (len(info["device_id"]), len(info["user_id"]),
                               ",same" if info["user_id"] == info["device_id"] else "")
        self.hit("POST /v1/updates/check %s %s %s %s" % (dict(doc)["mode"], verdict, order, ids))
        with self.lock:
            scenario = self.checks.pop(0) if self.checks else "none"
        if scenario == "503":
            return 503, b"{}"
        if scenario == "tohttp":
            return 307, b"{}", {"Location": self.http_base + "/v1/updates/check"}
        if scenario == "sleep":
            time.sleep(8)
        if scenario == "huge":
            return 200, b" " * (5 << 20) + b"{}"
        if scenario == "none" or scenario == "sleep":
            answer = {"app_id": "corvane", "channel": "vantry", "current_version": "1.1.0.2", "status": "up-to-date"}
            return 200, json.dumps(answer).encode()
        answer = self.offer()
        if scenario == "v21":
            minor = dict(answer["minor_update"], version="2.1", release_notes="# Corvane 2.1\n")
            del minor["signature"]
            answer = dict(answer, minor_update=self.signed(minor))
            del answer["major_update"]
        minor = dict(answer["minor_update"])
        del minor["signature"]
        changed = {"http": {"download_url": self.http_base + "/files/Setup.exe"},
                   "redirect": {"download_url": self.base + "/redirect/Setup.exe"},
                   "slow": {"download_url": self.base + "/slow/Setup.exe"},
                   "older": {"version": "1.1.0.2"},
                   "product": {"app_id": "othervane"},
                   "platform": {"platform": "win-arm64"}}.get(scenario)
        if changed:
            answer["minor_update"] = self.signed(dict(minor, **changed))
        if scenario == "older":
            major = dict(answer["major_update"], version="1.1")
            del major["signature"]
            answer["major_update"] = self.signed(major)
        if scenario == "badsig":
            sig = bytearray(base64.b64decode(answer["major_update"]["signature"]))
            sig[10] ^= 1
            answer["major_update"]["signature"] = base64.b64encode(bytes(sig)).decode()
        text = json.dumps(answer)
        if scenario == "dup":
            text = text[:-1] + ', "status": "available"}'
        return 200, text.encode()


def handler(service, label):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, status, body, headers=None, content_type="application/json"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            self.end_headers()
            try:
                self.wfile.write(body)
            except OSError:
                pass

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if label:
                service.hit("POST %s %s" % (label, self.path))
                return self.reply(404, b"")
            if self.path != "/v1/updates/check":
                return self.reply(404, b"")
            self.reply(*service.check(body))

        def do_GET(self):
            service.hit(" ".join(w for w in ("GET", label, self.path) if w))
            kind, _, name = self.path.strip("/").partition("/")
            if kind == "redirect":
                return self.reply(302, b"", {"Location": service.http_base + "/files/" + name})
            if kind == "slow":
                return self.slow(os.path.join(service.dir, "release-" + name))
            data = {"files": INSTALLER, "short": INSTALLER[:len(INSTALLER) // 2], "long": INSTALLER * 2}.get(kind)
            if data is None:
                return self.reply(404, b"not found", content_type="text/plain")
            self.reply(200, data, content_type="application/octet-stream")

        def slow(self, gate):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(INSTALLER)))
            self.end_headers()
            try:
                self.wfile.flush()
                while not os.path.exists(gate):
                    time.sleep(0.05)
                self.wfile.write(INSTALLER)
            except OSError:
                pass

    return Handler


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--checks", default="")
    args = parser.parse_args()
    d = os.path.join(args.dir, "service")
    os.makedirs(d, exist_ok=True)
    os.makedirs(os.path.join(args.dir, "blocked", "ReleaseNotes.html"), exist_ok=True)
    key, pem = make_certificates(d)
    skey = os.urandom(18)
    service = Service(args.dir, [c for c in args.checks.split(",") if c], skey)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler(service, ""))
    server.daemon_threads = True
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler(service, "http"))
    plain.daemon_threads = True
    service.http_base = "http://127.0.0.1:%d" % plain.server_address[1]
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    service.base = "https://127.0.0.1:%d" % server.server_address[1]
    print(json.dumps({"url": service.base, "http_url": service.http_base, "closed_url": "https://127.0.0.1:%d" % closed_port(),
                      "ca": os.path.join(d, "ca.pem"), "other_ca": os.path.join(d, "other_ca.pem"),
                      "vkey": service.signer.public, "skey": base64.b64encode(skey).decode(),
                      "size": len(INSTALLER), "sha": hashlib.sha256(INSTALLER).hexdigest()}), flush=True)
    threading.Timer(LIFETIME_S, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
