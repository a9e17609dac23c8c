#!/usr/bin/env python3
"""tindrale.exe under Wine on a private Xvfb server: the main window opens at 1560 x 940 and its
first frame is kept as a screenshot (OUT_DIR/tindrale-wine.png).

Exits 77 (skipped) when Wine or Xvfb is missing.
usage: wine_program_test.py WINE_PREFIX TINDRALE_EXE OUT_DIR
"""

import os
import subprocess
import sys
import tempfile
import time

import wine_xvfb

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "window_shot"))
import xshot  # noqa: E402


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    if not wine_xvfb.available():
        print("SKIP: Wine or Xvfb is not installed")
        return 77
    prefix, exe, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as fbdir, wine_xvfb.session(prefix, size=(1920, 1080), fbdir=fbdir) as env:
        program = subprocess.Popen(["wine", exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            info = xshot.wait_for_window(env, "Tindrale", timeout=120)
            if info is None:
                print("FAIL: the main window did not appear")
                return 1
            x, y, w, h = xshot.geometry(info)
            time.sleep(3)  # the first frame follows the window's mapping
            shot = os.path.join(out_dir, "tindrale-wine.png")
            xshot.write_png(shot, xshot.crop(xshot.read_screen(fbdir), x, y, w, h))
            print(f"screenshot: {shot}")
            if (w, h) != (1560, 940):
                print(f"FAIL: the window is {w}x{h}, expected 1560x940")
                return 1
        finally:
            program.terminate()
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
