"""The driver installer end to end over loopback with the real curl: a hostile release record
cannot send it elsewhere, a plain-HTTP redirect is not followed, and what would be started is the
file downloaded. Uses the updater's loopback server. Binds 127.0.0.1 only."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "updater"))
from loopback_e2e import Server  # noqa: E402

FEED = "/repos/Orrenfax/ViGEmBus/releases/latest"
FALLBACK = "/Orrenfax/ViGEmBus/releases/download/v1.22.0/ViGEmBus_1.22.0_x64_x86_arm64.exe"
NEWER = "/Orrenfax/ViGEmBus/releases/download/v1.23.0/ViGEmBus_1.23.0_x64.exe"
EVIL = "/mallory/ViGEmBus/releases/download/v1/ViGEmBus_x64.exe"


def feed(urls):
    return json.dumps({"tag_name": "v1.23.0", "assets": [{"browser_download_url": u} for u in urls]}).encode()


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)
        server, plain = Server(cert, key), Server()
        origin = server.origin
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower() and not k.startswith("CURL")}
        env.update(NO_PROXY="*", CURL_CA_BUNDLE=cert)
        fallback, newer, evil = (b"MZ" + os.urandom(150000) for _ in range(3))
        runs = [0]

        def run(routes):
            runs[0] += 1
            root = os.path.join(tmp, "root%d" % runs[0])
            server.routes = dict(routes)
            server.requests.clear()
            out = subprocess.run([tool, origin, origin, root], check=True, capture_output=True, env=env, timeout=90)
            lines = out.stdout.decode().splitlines()
            staging = os.path.join(root, "Tindrale")
            assert not os.path.exists(staging) or os.listdir(staging) == [], os.listdir(staging)
            return lines

        def started(data):
            return ["driver: started " + hashlib.sha256(data).hexdigest()]

        # The maker's newer installer is taken from the record.
        lines = run({FEED: feed([origin + NEWER]), NEWER: newer, FALLBACK: fallback})
        assert lines == started(newer), lines

        # Another account behind dot segments, escaped dots or a glob: ignored, the known installer
        # is used and the attacker's file is never asked for.
        for url in (origin + NEWER.rsplit("/", 1)[0] + "/../../../../mallory/ViGEmBus/releases/download/v1/ViGEmBus_x64.exe",
                    origin + NEWER.rsplit("/", 1)[0] + "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/mallory/ViGEmBus/releases/download/v1/ViGEmBus_x64.exe",
                    origin + NEWER.rsplit("/", 1)[0] + "/ViGEmBus_[0-9]_x64.exe"):
            lines = run({FEED: feed([url]), EVIL: evil, FALLBACK: fallback})
            assert lines == started(fallback), (url, lines)
            assert EVIL not in server.requests, server.requests

        # A redirect to plain HTTP is not followed.
        plain.routes = {FALLBACK: evil}
        plain.requests.clear()
        lines = run({FEED: feed([]), FALLBACK: {"redirect": plain.origin + FALLBACK}})
        assert len(lines) == 1 and lines[0].startswith("driver: failed Download failed: curl: (1) "), lines
        assert plain.requests == [], plain.requests
        server.stop()
        plain.stop()
    print("ok")


if __name__ == "__main__":
    main()
