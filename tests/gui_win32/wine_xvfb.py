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


def available():
    return all(shutil.which(tool) for tool in ("wine", "wineboot", "wineserver", "Xvfb"))


def start_xvfb(size, fbdir=None):
    read_fd, write_fd = os.pipe()
    command = ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp"]
    if fbdir:
        command += ["-fbdir", fbdir]
    xvfb = subprocess.Popen(command, pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd, "rb") as pipe:
        number = pipe.readline().decode().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not report a display")
    return xvfb, ":" + number


@contextlib.contextmanager
def session(prefix, size=(1600, 1000), fbdir=None):
    """Yields the environment for Wine programs that show windows on a new Xvfb display."""
    xvfb, display = start_xvfb(size, fbdir)
    env = dict(os.environ, WINEPREFIX=os.path.abspath(prefix), DISPLAY=display)
    env.setdefault("WINEDEBUG", "-all")
    # No interactive debugger on a crash: the test fails instead of waiting.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winedbg.exe=d"
    env.pop("WAYLAND_DISPLAY", None)
    try:
        # A server left from an earlier display would keep drawing there.
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                       check=True)
        yield env
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        xvfb.terminate()
        xvfb.wait(timeout=10)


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
