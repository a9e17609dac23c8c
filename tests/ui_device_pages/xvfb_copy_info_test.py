#!/usr/bin/env python3
"""Copy info in a real window on a private Xvfb server puts the device text on the X clipboard.

Starts the main window on the Device info page (no controller), clicks "Copy info" through XTest
and reads the CLIPBOARD selection back with xclip, byte for byte against the text written here.
Exits 77 (skipped) when Xvfb, xclip or xwininfo are missing.

usage: xvfb_copy_info_test.py WINDOW_BINARY XTEST_POINTER_BINARY
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "window_shot"))
import xshot  # noqa: E402

EXPECTED = ("Model: Disconnected\nVID:PID: \u2014\nMAC: Unavailable\nTransport: \u2014\nFirmware: Unavailable\n"
            "Build Date: Unavailable\nHardware: Unavailable\nBattery: \u2014\nPolling: \u2014\n"
            "Connected: 00:00:00\nIdle: 00:00:00\nAudio: \u2014").encode("utf-8")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def window_origin(env, deadline):
    while time.monotonic() < deadline:
        info = subprocess.run(["xwininfo", "-name", "Tindrale"], env=env, capture_output=True, text=True, timeout=10)
        if info.returncode == 0 and "IsViewable" in info.stdout:
            x = int(re.search(r"Absolute upper-left X:\s*(-?\d+)", info.stdout).group(1))
            y = int(re.search(r"Absolute upper-left Y:\s*(-?\d+)", info.stdout).group(1))
            return x, y
        time.sleep(0.1)
    fail("the main window did not appear")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "xclip", "xwininfo"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return 77
    window_binary, pointer = sys.argv[1], sys.argv[2]
    # The main window (1560 x 940) must fit on the screen, so run_in_xvfb.py's smaller one will not do.
    try:
        server = xshot.XServer(size=(1920, 1200))
    except RuntimeError as e:
        fail(str(e))
    env = server.env()
    program = None
    try:
        program = subprocess.Popen([window_binary], env=env, stdout=subprocess.PIPE, text=True)
        line = program.stdout.readline().split()
        if len(line) != 3 or line[0] != "di-copy-btn":
            fail(f"the window did not report the button: {line}")
        bx, by = int(line[1]), int(line[2])
        ox, oy = window_origin(env, time.monotonic() + 20)
        # Nothing owns the clipboard before the click.
        before = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True, timeout=10)
        if before.returncode == 0 and before.stdout == EXPECTED:
            fail("the clipboard held the text before the click")
        click = subprocess.run([pointer, "move", str(ox + bx), str(oy + by), "sleep", "100", "press", "release"],
                               env=env, timeout=20)
        if click.returncode != 0:
            fail("xtest_pointer failed")
        deadline = time.monotonic() + 10
        got = b""
        while time.monotonic() < deadline:
            # The window serves the selection from its own event loop while it runs.
            out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True, timeout=10)
            got = out.stdout
            if out.returncode == 0 and got == EXPECTED:
                print("PASS: the X clipboard holds the device information text")
                return 0
            time.sleep(0.2)
        fail(f"clipboard text differs:\n{got!r}\nexpected:\n{EXPECTED!r}")
    finally:
        if program is not None:
            program.terminate()
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        server.close()


if __name__ == "__main__":
    sys.exit(main())
