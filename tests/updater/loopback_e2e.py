"""End to end over loopback: the real curl fetches a release record, a zip made here and its
SHA256SUMS.txt from a local HTTPS server (certificate made with openssl now, trusted through
CURL_CA_BUNDLE); bsdtar unpacks the zip. Binds 127.0.0.1 only."""
import hashlib
import http.server
import io
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import zipfile

TAG = "v0.4.0"
ZIP_NAME = "Tindrale-0.4.0-windows-x64.zip"
DOWNLOAD = "/virlan-kosu/Tindrale/releases/download/" + TAG + "/"


def make_zip(exe):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Tindrale/tindrale.exe", exe)
        z.writestr("Tindrale/README.txt", "hello\n")
    return buf.getvalue()


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)

        exe = b"MZ" + os.urandom(200000)
        archive = make_zip(exe)
        sums = "%s  %s\n%s  tindrale.exe\n" % (hashlib.sha256(archive).hexdigest(), ZIP_NAME,
                                                hashlib.sha256(exe).hexdigest())
        served = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = served.get(self.path)
                feed = self.path.startswith("/repos/")
                if body is None or self.headers.get("User-Agent") != "Tindrale" or \
                        (feed and self.headers.get("Accept") != "application/vnd.github+json"):
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        origin = "https://127.0.0.1:%d" % server.server_address[1]

        served["/repos/virlan-kosu/Tindrale/releases/latest"] = json.dumps({
            "tag_name": TAG, "draft": False, "prerelease": False,
            "html_url": origin + "/virlan-kosu/Tindrale/releases/tag/" + TAG,
            "body": "Release notes mention \"tag_name\": \"v9.9.9\"",
            "assets": [{"name": n, "browser_download_url": origin + DOWNLOAD + n,
                        "uploader": {"login": "bot"}} for n in (ZIP_NAME, "SHA256SUMS.txt")],
        }).encode()
        served[DOWNLOAD + ZIP_NAME] = archive
        served[DOWNLOAD + "SHA256SUMS.txt"] = sums.encode()

        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env["CURL_CA_BUNDLE"] = cert
        env["NO_PROXY"] = "*"
        root = os.path.join(tmp, "root")
        work = os.path.join(root, "Tindrale", "updates", TAG)

        def run():
            out = subprocess.run([tool, origin, origin, root], check=True, capture_output=True, env=env, timeout=90)
            return out.stdout.decode().splitlines()

        lines = run()
        assert lines[0] == "check: release 0.4.0 " + ZIP_NAME, lines
        assert lines[1].startswith("stage: ready "), lines
        path, digest = lines[1][len("stage: ready "):].rsplit(" ", 1)
        assert path == os.path.join(work, "extracted", "Tindrale", "tindrale.exe"), path
        assert digest == hashlib.sha256(exe).hexdigest()
        with open(path, "rb") as f:
            assert f.read() == exe
        assert not os.path.exists(os.path.join(work, ZIP_NAME))
        assert os.path.exists(os.path.join(work, "SHA256SUMS.txt"))

        # One flipped byte in the archive: refused, and the working folder is gone.
        tampered = bytearray(archive)
        tampered[len(tampered) // 2] ^= 0x01
        served[DOWNLOAD + ZIP_NAME] = bytes(tampered)
        lines = run()
        assert lines == ["check: release 0.4.0 " + ZIP_NAME,
                         "stage: failed Downloaded archive failed SHA-256 verification"], lines
        assert not os.path.exists(work)

        # curl's own error text comes through.
        del served["/repos/virlan-kosu/Tindrale/releases/latest"]
        lines = run()
        assert lines == ["check: error Update check failed: curl: (22) The requested URL returned error: 404"], lines
        server.shutdown()
    print("ok")


if __name__ == "__main__":
    main()
