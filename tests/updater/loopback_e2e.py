"""End to end over loopback: the real curl fetches a release record, a zip made here and its
SHA256SUMS.txt from a local HTTPS server (certificate made with openssl now, trusted through
CURL_CA_BUNDLE); bsdtar lists and unpacks the zip. Then the same with a hostile feed or server,
one attack at a time: each must end in a clear failure with nothing staged. Binds 127.0.0.1 only."""
import hashlib
import http.server
import io
import json
import os
import re
import ssl
import subprocess
import sys
import tempfile
import threading
import zipfile

TAG = "v0.4.0"
ZIP_NAME = "Tindrale-0.4.0-windows-x64.zip"
REPO = "/virlan-kosu/Tindrale/releases/download/"
DOWNLOAD = REPO + TAG + "/"
FEED = "/repos/virlan-kosu/Tindrale/releases/latest"
EXE = b"MZ" + os.urandom(200000)


def make_zip(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, is_link in members:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            if is_link:
                info.create_system = 3
                info.external_attr = 0o120777 << 16
            z.writestr(info, data)
    return buf.getvalue()


def sums_for(archive, exe=EXE):
    return ("%s  %s\n%s  tindrale.exe\n" % (hashlib.sha256(archive).hexdigest(), ZIP_NAME,
                                           hashlib.sha256(exe).hexdigest())).encode()


def largest_file(root):
    sizes = [os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(root) for f in files]
    return max(sizes, default=0)


class Server:
    """Serves `routes` (path -> bytes, or a dict with body/redirect/chunked/flood) and records every
    path asked for. A flood is a chunked body of the given size that stops when the client goes;
    while sending it the server notes how much it got out and the largest file under `watch`."""

    def __init__(self, cert=None, key=None):
        self.routes = {}
        self.requests = []
        self.flood_sent = 0
        self.largest_seen = 0
        self.watch = None
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                outer.requests.append(self.path)
                route = outer.routes.get(self.path)
                feed = self.path.startswith("/repos/")
                if route is None or self.headers.get("User-Agent") != "Tindrale" or \
                        (feed and self.headers.get("Accept") != "application/vnd.github+json"):
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if not isinstance(route, dict):
                    route = {"body": route}
                if "redirect" in route:
                    self.send_response(302)
                    self.send_header("Location", route["redirect"])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if "flood" in route:
                    self.send_response(200)
                    self.send_header("Transfer-Encoding", "chunked")
                    self.end_headers()
                    piece = b"%x\r\n%s\r\n" % (65536, b" " * 65536)
                    try:
                        while outer.flood_sent < route["flood"]:
                            self.wfile.write(piece)
                            outer.flood_sent += 65536
                            if outer.flood_sent % (1 << 20) == 0 and outer.watch:
                                outer.largest_seen = max(outer.largest_seen, largest_file(outer.watch))
                        self.wfile.write(b"0\r\n\r\n")
                    except OSError:
                        self.close_connection = True
                    return
                body = route["body"]
                self.send_response(200)
                if route.get("chunked"):
                    self.send_header("Transfer-Encoding", "chunked")
                    self.end_headers()
                    for i in range(0, len(body), 65536):
                        piece = body[i:i + 65536]
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.write(b"0\r\n\r\n")
                else:
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        scheme = "http"
        if cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
            scheme = "https"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.origin = "%s://127.0.0.1:%d" % (scheme, self.httpd.server_address[1])

    def stop(self):
        self.httpd.shutdown()


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)
        server = Server(cert, key)
        plain = Server()
        origin = server.origin
        clean_env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower() and not k.startswith("CURL")}
        clean_env["NO_PROXY"] = "*"
        trusted_env = dict(clean_env, CURL_CA_BUNDLE=cert)
        runs = [0]

        def feed(tag=TAG, urls=None):
            urls = urls if urls is not None else [origin + DOWNLOAD + ZIP_NAME, origin + DOWNLOAD + "SHA256SUMS.txt"]
            return json.dumps({
                "tag_name": tag, "draft": False, "prerelease": False,
                "html_url": origin + "/virlan-kosu/Tindrale/releases/tag/" + tag,
                "body": "Release notes mention \"tag_name\": \"v9.9.9\"",
                "assets": [{"name": u.rsplit("/", 1)[-1], "browser_download_url": u, "uploader": {"login": "bot"}}
                           for u in urls],
            }).encode()

        def serve_release(archive, sums=None):
            server.routes.clear()
            server.routes[FEED] = feed()
            server.routes[DOWNLOAD + ZIP_NAME] = archive
            server.routes[DOWNLOAD + "SHA256SUMS.txt"] = sums if sums is not None else sums_for(archive)

        def run(env=trusted_env):
            runs[0] += 1
            root = os.path.join(tmp, "root%d" % runs[0])
            server.requests.clear()
            out = subprocess.run([tool, origin, origin, root], check=True, capture_output=True, env=env, timeout=90)
            return root, out.stdout.decode().splitlines()

        def staged_nothing(root):
            staging = os.path.join(root, "Tindrale")
            return not os.path.exists(staging) or os.listdir(staging) == []

        def expect_refused(name, lines, root, expected):
            result = [line for line in lines if line.startswith(("check: ", "stage: "))][-1]
            assert result.startswith(expected), (name, lines)
            assert staged_nothing(root), (name, os.listdir(os.path.join(root, "Tindrale")))

        good = make_zip([("Tindrale/tindrale.exe", EXE, False), ("Tindrale/README.txt", b"hello\n", False)])

        # The real thing: staged in a private folder of its own, archive gone, bytes exact.
        serve_release(good)
        root, lines = run()
        assert lines[0] == "check: release 0.4.0 " + ZIP_NAME, lines
        assert lines[1].startswith("stage: ready "), lines
        path, digest = lines[1][len("stage: ready "):].rsplit(" ", 1)
        folder = os.path.dirname(path)
        assert os.path.dirname(folder) == os.path.join(root, "Tindrale"), path
        assert re.fullmatch(r"update-[0-9a-f]{16}-" + re.escape(TAG) + r"-.+", os.path.basename(folder)), folder
        assert os.path.basename(path) == "tindrale.exe"
        assert os.stat(folder).st_mode & 0o777 == 0o700
        assert digest == hashlib.sha256(EXE).hexdigest()
        with open(path, "rb") as f:
            assert f.read() == EXE
        assert sorted(os.listdir(folder)) == ["SHA256SUMS.txt", "tindrale.exe"], os.listdir(folder)

        # Feed attacks: a download URL that curl would rewrite, glob or take from an older release
        # is no download of this release. The attacker's file is served where curl would go.
        evil = make_zip([("tindrale.exe", b"MZ" + os.urandom(200000), False)])
        server.routes["/mallory/Tindrale/releases/download/v0.4.0/" + ZIP_NAME] = evil
        feed_attacks = [
            ("dot segments", feed(urls=[origin + DOWNLOAD + "../../../../mallory/Tindrale/releases/download/v0.4.0/" + ZIP_NAME,
                                        origin + DOWNLOAD + "SHA256SUMS.txt"])),
            ("percent-encoded dots", feed(urls=[origin + DOWNLOAD + "%2e%2e/%2E%2E/%2e%2e/%2e%2e/mallory/Tindrale/releases/download/v0.4.0/" + ZIP_NAME,
                                                origin + DOWNLOAD + "SHA256SUMS.txt"])),
            ("glob", feed(urls=[origin + DOWNLOAD + "Tindrale-0.4.[0-9]-windows-x64.zip",
                                origin + DOWNLOAD + "SHA256SUMS.txt"])),
            ("old build offered as new", feed(tag="v0.5.0")),
        ]
        for name, body in feed_attacks:
            serve_release(good)
            server.routes[FEED] = body
            server.routes["/mallory/Tindrale/releases/download/v0.4.0/" + ZIP_NAME] = evil
            root, lines = run()
            expect_refused(name, lines, root, "check: error Release is missing the Windows x64 zip asset")
            assert server.requests == [FEED], (name, server.requests)

        # HTTPS downgrade: the archive redirects to plain HTTP, which curl must not follow.
        serve_release(good)
        plain.routes[DOWNLOAD + ZIP_NAME] = good
        server.routes[DOWNLOAD + ZIP_NAME] = {"redirect": plain.origin + DOWNLOAD + ZIP_NAME}
        plain.requests.clear()
        root, lines = run()
        expect_refused("https to http", lines, root, "stage: failed Download failed: curl: (1) ")
        assert plain.requests == [], plain.requests

        # A configuration file that turns certificate checks off is never read: with an untrusted
        # certificate the check fails, although curl itself would accept it with that file.
        serve_release(good)
        home = os.path.join(tmp, "home")
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        for rc in (os.path.join(home, ".curlrc"), os.path.join(home, ".config", ".curlrc")):
            with open(rc, "w") as f:
                f.write("insecure\n")
        rc_env = dict(clean_env, HOME=home, CURL_HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        plain_curl = subprocess.run(["curl", "-fsS", "-o", os.devnull, origin + FEED, "-H", "User-Agent: Tindrale",
                                     "-H", "Accept: application/vnd.github+json"], env=rc_env, capture_output=True)
        assert plain_curl.returncode == 0, plain_curl.stderr  # the file does what an attacker wants
        root, lines = run(rc_env)
        expect_refused(".curlrc insecure", lines, root, "check: error Update check failed: curl: (60) ")

        # Oversized downloads: a stated size over the limit, and one only found while streaming.
        for name, route, expected in [
            ("oversized feed", (FEED, {"body": b" " * (5 << 20) + feed()}),
             "check: error Update check failed: curl: (63) "),
            ("oversized streamed feed", (FEED, {"body": b" " * (5 << 20) + feed(), "chunked": True}),
             "check: error Update check failed: "),
            ("oversized checksum list", (DOWNLOAD + "SHA256SUMS.txt", sums_for(good) + b" " * (1 << 20)),
             "stage: failed Download failed: curl: (63) "),
            ("oversized streamed checksum list",
             (DOWNLOAD + "SHA256SUMS.txt", {"body": sums_for(good) + b" " * (1 << 20), "chunked": True}),
             "stage: failed Download failed: "),
        ]:
            serve_release(good)
            server.routes[route[0]] = route[1]
            root, lines = run()
            expect_refused(name, lines, root, expected)

        # A body without a stated size, far beyond the limit: the download stops at the limit while
        # the bytes arrive, and no file ever grows beyond it.
        serve_release(good)
        server.routes[DOWNLOAD + "SHA256SUMS.txt"] = {"flood": 256 << 20}
        server.flood_sent = server.largest_seen = 0
        server.watch = os.path.join(tmp, "root%d" % (runs[0] + 1))
        root, lines = run()
        server.watch = None
        expect_refused("flooded checksum list", lines, root, "stage: failed Download failed: file larger than 1048576 bytes")
        assert server.flood_sent < 32 << 20, server.flood_sent
        assert server.largest_seen <= 1 << 20, server.largest_seen

        # An archive whose executable unpacks beyond its bound (a zip bomb).
        bomb = make_zip([("Tindrale/tindrale.exe", b"MZ" + bytes(65 << 20), False)])
        assert len(bomb) < (1 << 20)
        serve_release(bomb)
        root, lines = run()
        expect_refused("zip bomb", lines, root, "stage: failed Extraction failed: output larger than 67108864 bytes")

        # An archive whose executable is a link to a file elsewhere.
        linked = make_zip([("Tindrale/tindrale.exe", b"/etc/passwd", True)])
        serve_release(linked)
        root, lines = run()
        expect_refused("executable is a link", lines, root, "stage: failed Extracted tindrale.exe is unexpectedly small")

        # One flipped byte in the archive: refused, and the folder is gone.
        tampered = bytearray(good)
        tampered[len(tampered) // 2] ^= 0x01
        serve_release(bytes(tampered), sums_for(good))
        root, lines = run()
        expect_refused("tampered", lines, root, "stage: failed Downloaded archive failed SHA-256 verification")

        # curl's own error text comes through.
        server.routes.clear()
        root, lines = run()
        assert lines == ["check: error Update check failed: curl: (22) The requested URL returned error: 404"], lines
        server.stop()
        plain.stop()
    print("ok")


if __name__ == "__main__":
    main()
