#!/usr/bin/env python3
"""Runs a command with DISPLAY set to a private Xvfb server and returns its exit status.

Exits 77 (skipped) when Xvfb is not installed.
usage: run_in_xvfb.py COMMAND [ARGS...]
"""

import os
import shutil
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed")
        return 77
    read_fd, write_fd = os.pipe()
    # -displayfd: the server picks a free display and reports it, so parallel runs never collide.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd, "rb") as pipe:
        number = pipe.readline().decode().strip()
    try:
        if not number:
            print("FAIL: Xvfb did not start")
            return 1
        env = dict(os.environ, DISPLAY=":" + number, SDL_VIDEODRIVER="x11")
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
