"""Decodes the elevated replacement's -EncodedCommand with Python's own base64 and UTF-16LE and
compares it with the script template filled in here, paths quoted for PowerShell."""
import base64
import subprocess
import sys

TEMPLATE = (
    "$p = Get-Process -Id {0} -ErrorAction SilentlyContinue; if ($p) {{ $p.WaitForExit(15000) | Out-Null }}; "
    "try {{ $b = [System.IO.File]::ReadAllBytes('{3}'); "
    "$h = [System.BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create().ComputeHash($b))"
    ".Replace('-', '') }} catch {{ exit 2 }}; if ($h -ne '{4}') {{ exit 2 }}; "
    "if (Test-Path -LiteralPath '{1}') {{ Remove-Item -LiteralPath '{1}' -Force -ErrorAction SilentlyContinue }}; "
    "Move-Item -LiteralPath '{2}' -Destination '{1}' -Force; "
    "try {{ [System.IO.File]::WriteAllBytes('{2}', $b) }} catch {{ Move-Item -LiteralPath '{1}' -Destination '{2}' "
    "-Force; exit 1 }}; Start-Process -FilePath '{2}'"
)
PREFIX = "-NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand "
QUOTES = "'\u2018\u2019\u201a\u201b"


def quote(text):
    return "".join(c + c if c in QUOTES else c for c in text)


def main():
    tool = sys.argv[1]
    cases = [
        (4242, "C:\\Program Files\\Tindrale\\tindrale.exe",
         "C:\\Users\\me\\AppData\\Local\\Temp\\Tindrale\\updates\\v0.4.0\\extracted\\tindrale.exe"),
        (1, "C:\\Users\\O'Brien\\Apps\\tindrale.exe", "C:\\Users\\O'Brien\\Temp\\t.exe"),
        (99, "C:\\Users\\a\u2018b\u2019c\u201ad\u201be\\tindrale.exe", "D:\\x {1} y\\{3}\\t.exe"),
        (4294967295, "C:\\\u00dcml\u00e4ut\\\U0001F600\\tindrale.exe", "C:\\t\\''\\t.exe"),
    ]
    digest = "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b"
    for pid, exe, staged in cases:
        old = exe + ".old"
        out = subprocess.run([tool, str(pid), old, exe, staged, digest], check=True, capture_output=True).stdout.decode("ascii")
        assert out.startswith(PREFIX), out
        encoded = out[len(PREFIX):]
        assert "\n" not in encoded and "\r" not in encoded
        decoded = base64.b64decode(encoded, validate=True).decode("utf-16-le")
        expected = TEMPLATE.format(pid, quote(old), quote(exe), quote(staged), digest)
        assert decoded == expected, (decoded, expected)
        assert base64.b64encode(expected.encode("utf-16-le")).decode("ascii") == encoded
    print("ok")


if __name__ == "__main__":
    main()
