#!/usr/bin/env python3
"""The gallery in a real SDL window on a private Xvfb server.

Checks with xwininfo and xprop that the window opens centred at the requested size (raised to the
minimum size when asked for less), carries its minimum size, title and icon, and that the frame on
screen is the painted gallery (read back from Xvfb's XWD frame buffer). A terminating signal ends
the program cleanly. When the openbox window manager is installed, a press on the drawn title bar
moves the window through the window manager and the next click (on the maximise button) still
reaches the program. Exits 77 (skipped) when Xvfb or the X tools are missing.

usage: xvfb_window_test.py GALLERY_BINARY OUT_DIR XTEST_POINTER_BINARY
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The X frame buffer and PNG helpers shared with the program's window tools.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "window_shot"))
import xshot  # noqa: E402
from xshot import read_xwd, write_png  # noqa: E402,F401

TITLE = "Tindrale gallery"
SCREEN = (1600, 1000)
MINIMUM = (960, 640)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def x_tool(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=10)


# With many private X servers starting at once, SDL now and then fails to open its display
# ("x11 not available") although the server is up; the gallery is then started again, a few times.
DISPLAY_TRIES = 3


def start_gallery(binary, env, size):
    """The gallery running with its window shown, and that window's xwininfo text."""
    for _ in range(DISPLAY_TRIES):
        gallery = subprocess.Popen([binary, "--window", "--size", f"{size[0]}x{size[1]}"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and gallery.poll() is None:
            info = x_tool(env, "xwininfo", "-name", TITLE)
            if info.returncode == 0 and "IsViewable" in info.stdout:
                return gallery, info.stdout
            time.sleep(0.1)
        if gallery.poll() is None:
            gallery.kill()
            gallery.wait()
            fail("the gallery window did not appear")
        output = gallery.stdout.read()
        if "x11 not available" not in output:
            break
    fail(f"the gallery ended with {gallery.returncode} before its window appeared: {output}")


def field(text, name):
    match = re.search(r"^\s*" + re.escape(name) + r":\s*(-?\d+)", text, re.MULTILINE)
    if not match:
        fail(f"no '{name}' in:\n{text}")
    return int(match.group(1))


def close(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def drag_title_bar(pointer, env, x, y):
    """Presses on the title bar at (x + 700, y + 15), between the page tabs and the caption buttons,
    drags by (100, 100) and waits for the move."""
    result = subprocess.run([pointer] + [str(s) for s in (
        "move", x + 700, y + 15, "press", "sleep", 300, "move", x + 730, y + 45, "sleep", 100,
        "move", x + 770, y + 85, "sleep", 100, "move", x + 800, y + 115, "sleep", 300, "release", "sleep", 300)],
        env=env, timeout=30)
    if result.returncode != 0:
        fail("xtest_pointer failed")
    deadline = time.monotonic() + 10
    while True:
        info = x_tool(env, "xwininfo", "-name", TITLE).stdout
        moved = field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y")
        if moved == (x + 100, y + 100):
            return moved
        if time.monotonic() > deadline:
            fail(f"title bar drag moved the window from {x},{y} to {moved[0]},{moved[1]}")
        time.sleep(0.1)


def run_case(binary, env, fbdir, out_dir, requested, expected, pointer=None):
    gallery, info = start_gallery(binary, env, requested)
    try:
        width, height = field(info, "Width"), field(info, "Height")
        x, y = field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y")
        if (width, height) != expected:
            fail(f"asked for {requested}: window is {width}x{height}, expected {expected[0]}x{expected[1]}")
        if (x, y) != ((SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2):
            fail(f"window at {x},{y} is not centred")

        props = x_tool(env, "xprop", "-name", TITLE).stdout
        minimum = re.search(r"program specified minimum size: (\d+) by (\d+)", props)
        if not minimum or (int(minimum.group(1)), int(minimum.group(2))) != MINIMUM:
            fail("minimum size hint missing or wrong:\n" + props)
        if f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"' not in props:
            fail("window title missing:\n" + props)
        if "_NET_WM_ICON(CARDINAL)" not in props:
            fail("window icon missing")

        # The painted frame: the title bar's colour, a card's colour, the window's edge.
        deadline = time.monotonic() + 10
        while True:
            rows = read_xwd(os.path.join(fbdir, "Xvfb_screen0"))
            title_bar = rows[y + 30][x + 700]
            card = rows[y + 60][x + 20]
            if close(title_bar, (0x10, 0x12, 0x14)) and close(card, (0x22, 0x24, 0x28)):
                break
            if time.monotonic() > deadline:
                fail(f"window content not painted: title bar {title_bar}, card {card}")
            time.sleep(0.1)
        os.makedirs(out_dir, exist_ok=True)
        write_png(os.path.join(out_dir, f"xvfb-{requested[0]}x{requested[1]}.png"), rows)

        if pointer:
            # No window manager here: the window follows the pointer by itself.
            drag_title_bar(pointer, env, x, y)

        gallery.send_signal(signal.SIGTERM)
        code = gallery.wait(timeout=10)
        if code != 0:
            fail(f"gallery exited with {code}: {gallery.stdout.read()}")
    finally:
        if gallery.poll() is None:
            gallery.kill()
            gallery.wait()


def run_window_manager_case(binary, pointer, env):
    """Drag by the title bar under openbox, then maximise with the drawn button."""
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    gallery = None
    try:
        deadline = time.monotonic() + 10
        while "_NET_SUPPORTED" not in x_tool(env, "xprop", "-root").stdout:
            if time.monotonic() > deadline:
                fail("openbox did not start")
            time.sleep(0.1)
        gallery, _ = start_gallery(binary, env, (1000, 680))
        time.sleep(0.3)
        info = x_tool(env, "xwininfo", "-name", TITLE).stdout
        x, y = field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y")
        width = field(info, "Width")

        def pointer_script(*steps):
            result = subprocess.run([pointer] + [str(s) for s in steps], env=env, timeout=30)
            if result.returncode != 0:
                fail("xtest_pointer failed")

        moved = drag_title_bar(pointer, env, x, y)

        # The maximise button sits second from the right edge of the title bar, 44 px wide.
        pointer_script("move", moved[0] + width - 66, moved[1] + 18, "press", "release", "sleep", 500)
        deadline = time.monotonic() + 10
        while True:
            info = x_tool(env, "xwininfo", "-name", TITLE).stdout
            if field(info, "Width") > width:
                break
            if time.monotonic() > deadline:
                fail("the click after a window manager drag did not reach the maximise button")
            time.sleep(0.1)
        gallery.send_signal(signal.SIGTERM)
        if gallery.wait(timeout=10) != 0:
            fail("gallery did not exit cleanly: " + gallery.stdout.read())
    finally:
        if gallery and gallery.poll() is None:
            gallery.kill()
            gallery.wait()
        wm.terminate()
        wm.wait(timeout=10)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "xwininfo", "xprop"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return 77
    binary, out_dir, pointer = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as fbdir:
        try:
            server = xshot.XServer(fbdir, SCREEN)
        except RuntimeError as e:
            fail(str(e))
        try:
            env = server.env()
            run_case(binary, env, fbdir, out_dir, (1000, 680), (1000, 680), pointer)
            run_case(binary, env, fbdir, out_dir, (400, 300), MINIMUM)
            if shutil.which("openbox"):
                run_window_manager_case(binary, pointer, env)
            else:
                print("openbox is not installed: the window manager drag is not checked")
        finally:
            server.close()
    print("PASS: gallery window checked under Xvfb")
    return 0


if __name__ == "__main__":
    sys.exit(main())
