#!/usr/bin/env python3
"""tindrale.exe under Wine on a private Xvfb server, on the displays people have: the main window
lies wholly on the screen with its top edge (the drawn title bar) visible. At 96 DPI on a
1920 x 1080 screen it opens at 1560 x 940; where that does not fit (150 % on 1920 x 1080, or a
1366 x 768 screen) it is cut to the screen less a margin. Each screen is kept as a screenshot
(OUT_DIR/tindrale-wine-WxH-DPI.png), the first case's window also as OUT_DIR/tindrale-wine.png.

In Wine's desktop with its taskbar (explorer /desktop=shell) and "Start minimized" on, real clicks
on the notification icon (xdotool) bring the window back: a right click opens the menu, a left
click shows the window (OUT_DIR/tindrale-wine-tray-menu.png, OUT_DIR/tindrale-wine-tray-shown.png).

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

# (screen, DPI, the window's size when it is known exactly)
CASES = [
    ((1920, 1080), 96, (1560, 940)),
    ((1920, 1080), 144, (1920 - 2 * 24, 1080 - 2 * 24)),
    ((1366, 768), 96, (1366 - 2 * 16, 768 - 2 * 16)),
]


def set_dpi(env, dpi):
    # Wine reads the display's DPI from the user's desktop settings, older versions from the
    # current configuration's fonts key.
    for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
        subprocess.run(["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
    # The new value is read when the Wine server starts again.
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def run_case(prefix, exe, out_dir, screen, dpi, expected, keep_window_shot):
    name = f"{screen[0]}x{screen[1]}-{dpi}"
    with tempfile.TemporaryDirectory() as fbdir, wine_xvfb.session(prefix, size=screen, fbdir=fbdir) as env:
        set_dpi(env, dpi)
        try:
            program = subprocess.Popen(["wine", exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True)
            try:
                info = xshot.wait_for_window(env, "Tindrale", timeout=120)
                if info is None:
                    print(f"FAIL {name}: the main window did not appear")
                    return False
                info = xshot.window_info(env, "Tindrale") or info
                x, y, w, h = xshot.geometry(info)
                # The first frame follows the window's mapping: wait until the window is painted
                # (the page is dark grey, never pure black).
                deadline = time.monotonic() + 90
                while True:
                    screen_rows = xshot.read_screen(fbdir)
                    cx, cy = min(max(x + w // 2, 0), screen[0] - 1), min(max(y + h // 2, 0), screen[1] - 1)
                    if screen_rows[cy][cx] != (0, 0, 0) or time.monotonic() > deadline:
                        break
                    time.sleep(1)
                time.sleep(1)
                screen_rows = xshot.read_screen(fbdir)
                shot = os.path.join(out_dir, f"tindrale-wine-{name}.png")
                xshot.write_png(shot, screen_rows)
                if keep_window_shot:
                    xshot.write_png(os.path.join(out_dir, "tindrale-wine.png"), xshot.crop(screen_rows, x, y, w, h))
                print(f"{name}: window at {x},{y} size {w}x{h}; screenshot: {shot}")
                ok = True
                if x < 0 or y < 0 or x + w > screen[0] or y + h > screen[1]:
                    print(f"FAIL {name}: the window is not wholly on the {screen[0]}x{screen[1]} screen")
                    ok = False
                if expected and (w, h) != expected:
                    print(f"FAIL {name}: the window is {w}x{h}, expected {expected[0]}x{expected[1]}")
                    ok = False
                return ok
            finally:
                program.terminate()
                try:
                    program.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    program.kill()
        finally:
            if dpi != 96:
                set_dpi(env, 96)  # the prefix is shared with the other window tests


TRAY_SCREEN = (1366, 768)
TASKBAR_ROWS = 20


def write_settings(env, start_minimized):
    """Writes the settings file into the prefix's application data and returns its path."""
    folder = subprocess.run(["wine", "cmd", "/c", "echo %APPDATA%"], env=env, capture_output=True, text=True,
                            timeout=120, check=True).stdout.strip()
    unix = subprocess.run(["winepath", "-u", folder], env=env, capture_output=True, text=True, timeout=120,
                          check=True).stdout.strip()
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "config", "fixtures",
                           "default_profiles.toml")
    text = open(fixture).read().replace("start_minimized = false", f"start_minimized = {str(start_minimized).lower()}")
    os.makedirs(os.path.join(unix, "Tindrale"), exist_ok=True)
    path = os.path.join(unix, "Tindrale", "profiles.toml")
    with open(path, "w") as f:
        f.write(text)
    return path


def tray_icon_box(rows):
    """The bounding box (x0, y0, x1, y1) of what the taskbar's right end shows beside its own colour."""
    width, height = TRAY_SCREEN
    top = height - TASKBAR_ROWS
    band = [(x, y) for y in range(top + 2, height - 2) for x in range(width - 200, width)]
    colours = {}
    for x, y in band:
        colours[rows[y][x]] = colours.get(rows[y][x], 0) + 1
    background = max(colours, key=colours.get)
    marked = [(x, y) for x, y in band if rows[y][x] != background]
    if len(marked) < 20:
        return None
    xs, ys = [x for x, _ in marked], [y for _, y in marked]
    return min(xs), min(ys), max(xs), max(ys)


def marked_pixels(rows, box):
    """How many pixels in the box differ from the desktop's own colour (its top left corner); a
    tooltip covers a few thousand, the menu far more."""
    x0, y0, x1, y1 = box
    desktop = rows[0][0]
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if rows[y][x] != desktop)


def marked_box(rows, box):
    """The bounding box of the pixels in the box that differ from the desktop's own colour."""
    x0, y0, x1, y1 = box
    desktop = rows[0][0]
    marked = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if rows[y][x] != desktop]
    if not marked:
        return None
    xs, ys = [x for x, _ in marked], [y for _, y in marked]
    return min(xs), min(ys), max(xs), max(ys)


def run_tray_case(prefix, exe, out_dir):
    """Start minimized in Wine's desktop; real clicks on the tray icon open the menu and the window."""
    width, height = TRAY_SCREEN
    with tempfile.TemporaryDirectory() as fbdir, wine_xvfb.session(prefix, size=TRAY_SCREEN, fbdir=fbdir) as env:
        settings = write_settings(env, start_minimized=True)
        program = subprocess.Popen(["wine", "explorer", f"/desktop=shell,{width}x{height}", exe], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 120
            box = None
            while box is None and time.monotonic() < deadline:
                time.sleep(1)
                box = tray_icon_box(xshot.read_screen(fbdir))
            if box is None:
                print("FAIL tray: no icon appeared in the taskbar of Wine's desktop")
                return False
            time.sleep(2)  # the first state push redraws the icon
            box = tray_icon_box(xshot.read_screen(fbdir)) or box
            if xshot.window_info(env, "Tindrale") and "IsViewable" in xshot.window_info(env, "Tindrale"):
                print("FAIL tray: the window shows although it starts minimized")
                return False
            cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
            print(f"tray: icon at {box}, clicking {cx},{cy}")
            xshot.x_tool(env, "xdotool", "mousemove", str(cx), str(cy))
            time.sleep(1)
            ok = True
            # A right click opens the menu above the icon; Escape closes it again.
            above = (max(cx - 250, 0), max(cy - 250, 0), width, height - TASKBAR_ROWS)
            xshot.x_tool(env, "xdotool", "click", "3")
            menu_seen = False
            deadline = time.monotonic() + 20
            while not menu_seen and time.monotonic() < deadline:
                time.sleep(0.5)
                menu_seen = marked_pixels(xshot.read_screen(fbdir), above) > 12000
            rows = xshot.read_screen(fbdir)
            xshot.write_png(os.path.join(out_dir, "tindrale-wine-tray-menu.png"), rows)
            if not menu_seen:
                print("FAIL tray: a right click on the icon opened no menu")
                ok = False
            # Wine gives a key to the program whose X window lies under the pointer (without a
            # window manager no window holds the keyboard focus), so Escape reaches the menu only
            # with the pointer on it. A menu left open would take the next click on the icon to
            # close itself, as a menu does on Windows.
            menu = marked_box(rows, above)
            if menu:
                xshot.x_tool(env, "xdotool", "mousemove", str((menu[0] + menu[2]) // 2), str((menu[1] + menu[3]) // 2))
                time.sleep(0.5)
            xshot.x_tool(env, "xdotool", "key", "Escape")
            deadline = time.monotonic() + 20
            while menu_seen and time.monotonic() < deadline:
                time.sleep(0.5)
                menu_seen = marked_pixels(xshot.read_screen(fbdir), above) > 12000
            if menu_seen:
                print("FAIL tray: Escape did not close the menu")
                return False
            # A left click shows the window.
            xshot.x_tool(env, "xdotool", "mousemove", str(cx), str(cy))
            xshot.x_tool(env, "xdotool", "click", "1")
            info = xshot.wait_for_window(env, "Tindrale", timeout=30)
            if info is None:
                xshot.write_png(os.path.join(out_dir, "tindrale-wine-tray-shown.png"), xshot.read_screen(fbdir))
                print("FAIL tray: a left click on the icon did not show the window")
                return False
            # Mapped is not yet shown: wait until the window is painted over the desktop.
            x, y, w, h = xshot.geometry(info)
            mx, my = min(max(x + w // 2, 0), width - 1), min(max(y + h // 2, 0), height - 1)
            deadline = time.monotonic() + 60
            while True:
                rows = xshot.read_screen(fbdir)
                painted = rows[my][mx] != rows[0][0]
                if painted or time.monotonic() > deadline:
                    break
                time.sleep(1)
            xshot.write_png(os.path.join(out_dir, "tindrale-wine-tray-shown.png"), rows)
            if not painted:
                print("FAIL tray: the window shown from the tray was never painted")
                return False
            print("tray: the menu opened and the window showed on clicks on the icon")
            return ok
        finally:
            program.terminate()
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()
            os.remove(settings)  # the prefix is shared with the other window tests


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    if not wine_xvfb.available():
        print("SKIP: Wine or Xvfb is not installed")
        return 77
    prefix, exe, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    failures = 0
    for i, (screen, dpi, expected) in enumerate(CASES):
        if not run_case(prefix, exe, out_dir, screen, dpi, expected, keep_window_shot=i == 0):
            failures += 1
    if not run_tray_case(prefix, exe, out_dir):
        failures += 1
    if failures:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
