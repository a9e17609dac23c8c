#!/usr/bin/env python3
"""Runs Windows programs under Wine on a private Xvfb server.

Wine draws every window of a prefix through the display its desktop process started on, so the
window tests keep a prefix of their own (never used by the display-less tests) and restart its
Wine server on each fresh display. Tests using one prefix must not run at the same time.

usage: wine_xvfb.py PREFIX PROGRAM.exe [ARGS...]   (exit status of the program; 77 when Wine or
Xvfb is missing)
"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "window_shot"))
import xshot  # noqa: E402


def available():
    return all(shutil.which(tool) for tool in ("wine", "wineboot", "wineserver", "Xvfb"))


@contextlib.contextmanager
def session(prefix, size=(1600, 1000), fbdir=None):
    """Yields the environment for Wine programs that show windows on a new Xvfb display."""
    server = xshot.XServer(fbdir, size)
    env = server.env(WINEPREFIX=os.path.abspath(prefix))
    env.setdefault("WINEDEBUG", "-all")
    # No interactive debugger on a crash: the test fails instead of waiting.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winedbg.exe=d"
    try:
        # A server left from an earlier display would keep drawing there.
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                       check=True)
        yield env
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        server.close()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if not available():
        print("SKIP: Wine or Xvfb is not installed")
        return 77
    with session(sys.argv[1]) as env:
        return subprocess.run(["wine"] + sys.argv[2:], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
