#!/usr/bin/env python3
"""Runs a command with DISPLAY set to a private Xvfb server and returns its exit status.

Exits 77 (skipped) when Xvfb is not installed.
usage: run_in_xvfb.py COMMAND [ARGS...]
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "window_shot"))
import xshot  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed")
        return 77
    try:
        server = xshot.XServer(size=(1280, 800))
    except RuntimeError as e:
        print(f"FAIL: {e}")
        return 1
    try:
        return subprocess.run(sys.argv[1:], env=server.env()).returncode
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
