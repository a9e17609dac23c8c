#!/usr/bin/env python3
"""The real program on a private X server, driven with xdotool: the window's size and minimum,
both cut to a 1366 x 768 screen less a margin, collapsing and expanding the drawer, a slider drag that writes the settings file once (read back
with tomllib), and the close button with and without work_in_background.

usage: program_xvfb_test.py TINDRALE ELEMENT_BOXES OUT_DIR      (exits 77 without Xvfb or xdotool)
"""

import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import tomllib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tools/window_shot"))
import xshot  # noqa: E402

TITLE = "Tindrale"
SIDEBAR = (0x1C, 0x1F, 0x23)
PAGE = (0x17, 0x1A, 0x1C)
IN_CLOSE_WRITE, IN_MOVED_TO = 0x8, 0x80


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class FileWrites:
    """Counts completed writes of one file name in a folder (inotify)."""

    def __init__(self, folder, name):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        self.libc.inotify_add_watch(self.fd, folder.encode(), IN_CLOSE_WRITE | IN_MOVED_TO)
        self.name = name
        self.count = 0

    def poll(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.count
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16: offset + 16 + length].rstrip(b"\0").decode()
                offset += 16 + length
                # The store writes beside the file and renames over it: one event per save.
                if name == self.name and mask & (IN_CLOSE_WRITE | IN_MOVED_TO):
                    self.count += 1


def boxes(tool):
    out = subprocess.run([tool, "1560", "940"], capture_output=True, text=True, check=True).stdout
    result = {}
    for line in out.splitlines():
        name, *numbers = line.split()
        result[name] = tuple(float(n) for n in numbers)
    return result


def centre(box, origin):
    return int(origin[0] + box[0] + box[2] / 2), int(origin[1] + box[1] + box[3] / 2)


def xdo(env, *args):
    result = xshot.x_tool(env, "xdotool", *[str(a) for a in args])
    if result.returncode != 0:
        fail(f"xdotool {args}: {result.stderr}")


def click(env, point):
    xdo(env, "mousemove", point[0], point[1])
    time.sleep(0.1)
    xdo(env, "click", "1")
    time.sleep(0.3)


def pixel(server, point):
    return xshot.read_screen(server.fbdir)[point[1]][point[0]]


def wait_for_pixel(server, point, colour, what):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if all(abs(a - b) <= 3 for a, b in zip(pixel(server, point), colour)):
            return
        time.sleep(0.1)
    fail(f"{what}: pixel {point} is {pixel(server, point)}, expected {colour}")


def start(binary, server, appdata):
    program = subprocess.Popen([binary], env=server.env(APPDATA=appdata), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    info = xshot.wait_for_window(server.env(), TITLE)
    if info is None:
        program.kill()
        fail("the main window did not appear:\n" + program.communicate()[0])
    return program, info


def background_case(binary, tool, server, out_dir, work):
    appdata = os.path.join(work, "bg")
    folder = os.path.join(appdata, "Tindrale")
    os.makedirs(folder)
    writes = FileWrites(folder, "profiles.toml")
    program, info = start(binary, server, appdata)
    env = server.env()
    try:
        x, y, w, h = xshot.geometry(info)
        if (w, h) != (1560, 940):
            fail(f"window is {w}x{h}, expected 1560x940")
        hints = xshot.x_tool(env, "xprop", "-name", TITLE, "WM_NORMAL_HINTS").stdout
        if "minimum size: 1120 by 700" not in hints:
            fail("minimum size is not 1120x700:\n" + hints)
        b = boxes(tool)
        origin = (x, y)
        sidebar_probe = (x + 200, y + 925)  # above the footer line; the page's background once collapsed
        time.sleep(0.5)
        wait_for_pixel(server, sidebar_probe, SIDEBAR, "sidebar at start")
        xshot.write_png(os.path.join(out_dir, "program-start.png"), xshot.crop(xshot.read_screen(server.fbdir), x, y, w, h))

        click(env, centre(b["drawer-collapse"], origin))
        wait_for_pixel(server, sidebar_probe, PAGE, "sidebar collapsed")
        click(env, centre(b["drawer-expand"], origin))
        wait_for_pixel(server, sidebar_probe, SIDEBAR, "sidebar expanded")
        if writes.poll() != 0:
            fail("navigation wrote the settings file")

        # Drag the Overview's hue strip from a quarter to three quarters of its track.
        track = b["hue-track"]
        ty = int(y + track[1] + track[3] / 2)
        x0, x1 = int(x + track[0] + track[2] * 0.25), int(x + track[0] + track[2] * 0.75)
        xdo(env, "mousemove", x0, ty)
        xdo(env, "mousedown", "1")
        for step in range(1, 9):
            xdo(env, "mousemove", x0 + (x1 - x0) * step // 8, ty)
            time.sleep(0.05)
            if writes.poll() != 0:
                fail("the settings file was written during the drag")
        xdo(env, "mouseup", "1")
        deadline = time.monotonic() + 10
        while writes.poll() == 0 and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.5)
        if writes.poll() != 1:
            fail(f"the drag wrote the settings file {writes.count} times")
        with open(os.path.join(folder, "profiles.toml"), "rb") as f:
            settings = tomllib.load(f)
        profile = settings["profiles"][0]["settings"]
        if profile.get("override_lightbar") is not True:
            fail(f"lightbar override not saved: {profile}")
        # Hue about 270 degrees at full saturation and value: red and blue high, green low.
        red, green, blue = profile["lightbar_rgb"]
        if not (green < 10 and blue == 255 and 100 < red < 160):
            fail(f"unexpected lightbar colour {profile['lightbar_rgb']}")

        # Close with work_in_background on: hidden, still running.
        click(env, centre(b["win-close"], origin))
        if xshot.wait_for_window(env, TITLE, viewable=False) is None:
            fail("the close button did not hide the window")
        time.sleep(0.5)
        if program.poll() is not None:
            fail("the program ended on close with work_in_background on")
    finally:
        program.terminate()
        try:
            status = program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            program.kill()
            fail("the program did not end on SIGTERM")
    if status != 0:
        fail(f"exit status {status} after SIGTERM")


def small_screen_case(binary, work, out_dir):
    """On a screen smaller than the window, the window and its minimum are cut to the screen less a
    16-pixel margin, the top edge (the drawn title bar) on the screen."""
    fbdir = os.path.join(work, "fb-small")
    os.makedirs(fbdir)
    server = xshot.XServer(fbdir, (1366, 768))
    try:
        appdata = os.path.join(work, "small")
        os.makedirs(os.path.join(appdata, "Tindrale"))
        program, info = start(binary, server, appdata)
        try:
            time.sleep(0.5)
            geometry = xshot.geometry(xshot.window_info(server.env(), TITLE) or info)
            xshot.write_png(os.path.join(out_dir, "program-1366x768.png"), xshot.read_screen(fbdir))
            if geometry != (16, 16, 1334, 736):
                fail(f"on 1366x768 the window is at {geometry}, expected (16, 16, 1334, 736)")
            hints = xshot.x_tool(server.env(), "xprop", "-name", TITLE, "WM_NORMAL_HINTS").stdout
            if "minimum size: 1120 by 700" not in hints:
                fail("minimum size on 1366x768 is not 1120x700:\n" + hints)
        finally:
            program.terminate()
            program.wait(timeout=20)
    finally:
        server.close()


def quit_case(binary, tool, server, work):
    appdata = os.path.join(work, "quit")
    os.makedirs(os.path.join(appdata, "Tindrale"))
    with open(os.path.join(appdata, "Tindrale", "profiles.toml"), "w") as f:
        f.write("work_in_background = false\n")
    program, info = start(binary, server, appdata)
    x, y, _, _ = xshot.geometry(info)
    time.sleep(0.5)
    click(server.env(), centre(boxes(tool)["win-close"], (x, y)))
    try:
        status = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        program.kill()
        fail("the program did not end when its window closed")
    if status != 0:
        fail(f"exit status {status} after the close")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    binary, tool, out_dir = sys.argv[1:]
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("SKIP: Xvfb or xdotool is not installed")
        return 77
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        fbdir = os.path.join(work, "fb")
        os.makedirs(fbdir)
        server = xshot.XServer(fbdir)
        try:
            background_case(binary, tool, server, out_dir, work)
            quit_case(binary, tool, server, work)
        finally:
            server.close()
        small_screen_case(binary, work, out_dir)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
