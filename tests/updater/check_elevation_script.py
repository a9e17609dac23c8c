"""Decodes the elevated replacement's -EncodedCommand with Python's own base64 and UTF-16LE and
compares it with the script template filled in here, paths quoted for PowerShell."""
import base64
import subprocess
import sys

TEMPLATE = (
    "$ErrorActionPreference = 'Stop'; "
    "try {{ $b = [System.IO.File]::ReadAllBytes('{2}'); "
    "$h = [System.BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create().ComputeHash($b))"
    ".Replace('-', '') }} catch {{ exit 2 }}; if ($h -ne '{3}') {{ exit 2 }}; "
    "try {{ if (Test-Path -LiteralPath '{0}') {{ Remove-Item -LiteralPath '{0}' -Force }}; "
    "Move-Item -LiteralPath '{1}' -Destination '{0}' -Force }} catch {{ exit 3 }}; "
    "try {{ [System.IO.File]::WriteAllBytes('{1}', $b) }} catch {{ Move-Item -LiteralPath '{0}' -Destination '{1}' "
    "-Force; exit 1 }}; exit 0"
)
PREFIX = "-NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand "
QUOTES = "'\u2018\u2019\u201a\u201b"


def quote(text):
    return "".join(c + c if c in QUOTES else c for c in text)


def main():
    tool = sys.argv[1]
    cases = [
        ("C:\\Program Files\\Tindrale\\tindrale.exe",
         "C:\\Users\\me\\AppData\\Local\\Temp\\Tindrale\\update-v0.4.0-0123abcd\\tindrale.exe"),
        ("C:\\Users\\O'Brien\\Apps\\tindrale.exe", "C:\\Users\\O'Brien\\Temp\\t.exe"),
        ("C:\\Users\\a\u2018b\u2019c\u201ad\u201be\\tindrale.exe", "D:\\x {1} y\\{3}\\t.exe"),
        ("C:\\\u00dcml\u00e4ut\\\U0001F600\\tindrale.exe", "C:\\t\\''\\t.exe"),
    ]
    digest = "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b"
    for exe, staged in cases:
        old = exe + ".old"
        out = subprocess.run([tool, old, exe, staged, digest], check=True, capture_output=True).stdout.decode("ascii")
        assert out.startswith(PREFIX), out
        encoded = out[len(PREFIX):]
        assert "\n" not in encoded and "\r" not in encoded
        decoded = base64.b64decode(encoded, validate=True).decode("utf-16-le")
        expected = TEMPLATE.format(quote(old), quote(exe), quote(staged), digest)
        assert decoded == expected, (decoded, expected)
        assert base64.b64encode(expected.encode("utf-16-le")).decode("ascii") == encoded
    print("ok")


if __name__ == "__main__":
    main()
