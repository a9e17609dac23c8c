#!/usr/bin/env python3
"""The Windows gallery (win32_d2d backend) under Wine on a private Xvfb server, checked against
the Linux headless render of the same tree.

1. Text measurement tables of DirectWrite (under Wine) and FreeType + HarfBuzz (Linux) agree within
   1 px per line, for both families, weights 400-700 and sizes 12-20 px.
2. The window opens centred at the requested size.
3. Every element box of the first frame lies within 1 px of the Linux layout.
4. Outside text (text element boxes grown by 2 px), the frame on screen matches the Linux render:
   at most MAX_DIFFERING of the pixels differ by more than PIXEL_TOLERANCE in a channel, and the
   mean absolute channel difference is at most MAX_MEAN_DIFFERENCE.
5. Pointer events sent with xdotool reach the tree: hovering restyles the close button (a window
   button the system sees as non-client area) and a list row; a click selects a chip; a drag on
   the title bar moves the window; a click on the close button ends the program with status 0.
6. Each page of the window's widgets (--page) passes checks 3 and 4 as well, but for two pages that
   are checked for their layout only: Wine's Direct2D (8.0) strokes every join where a figure
   runs straight on (an edge meeting the rounded corner it is tangent to: the icons' maximise, grid
   and panel, the illustration's trigger bars) with a 25-pixel bar beyond the join in the outgoing
   direction, and the illustration's many sub-pixel strokes are anti-aliased differently from
   Cairo.

Exits 77 (skipped) when Wine, Xvfb, xdotool or the Linux gallery is missing.
usage: wine_gallery_test.py WINE_PREFIX WINDOWS_GALLERY_EXE LINUX_GALLERY OUT_DIR
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import wine_xvfb

# The X frame buffer and PNG helpers of the Linux window test.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui_render"))
from xvfb_window_test import read_xwd, write_png  # noqa: E402

TITLE = "Tindrale gallery"
SCREEN = (1600, 1000)
SIZE = (1000, 680)
PIXEL_TOLERANCE = 24
MAX_DIFFERING = 0.01
MAX_MEAN_DIFFERENCE = 1.5
WIDGET_PAGES = ("controls", "rows", "sliders", "icons", "illustration")
LAYOUT_ONLY_PAGES = ("icons", "illustration")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_png(path):
    """Rows of (r, g, b) from an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[0], header[1], header[2], header[3]
    if depth != 8 or colour not in (2, 6):
        fail(f"{path}: unsupported PNG format")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def read_boxes(path):
    """[(kind, (x, y, w, h), key)] in tree order."""
    boxes = []
    for line in open(path, encoding="utf-8"):
        parts = line.rstrip("\n").split(" ", 5)
        boxes.append((parts[0], tuple(float(v) for v in parts[1:5]), parts[5] if len(parts) > 5 else ""))
    return boxes


def box_of(boxes, key):
    for _, box, k in boxes:
        if k == key:
            return box
    fail(f"no element {key}")


def compare_text_tables(linux, windows):
    a = [line.rstrip("\n").split("|") for line in open(linux, encoding="utf-8")]
    b = [line.rstrip("\n").split("|") for line in open(windows, encoding="utf-8")]
    if len(a) != len(b) or not a:
        fail(f"text tables differ in length: {len(a)} and {len(b)} rows")
    worst = 0.0
    for x, y in zip(a, b):
        if x[:5] != y[:5]:
            fail(f"text tables list different cases: {x[:5]} and {y[:5]}")
        width, height, baseline = (abs(float(p) - float(q)) for p, q in zip(x[5:], y[5:]))
        if width > 1 or height > 0.01 or baseline > 1:
            fail(f"text measures differ for {x[:5]}: FreeType {x[5:]}, DirectWrite {y[5:]}")
        worst = max(worst, width, baseline)
    print(f"text tables: {len(a)} rows agree, largest difference {worst:.3f} px")


class Screen:
    def __init__(self, env, fbdir):
        self.env, self.fbdir = env, fbdir

    def tool(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=20)

    def window(self):
        """(x, y, width, height) of the gallery window, or None."""
        info = self.tool("xwininfo", "-name", TITLE)
        if info.returncode != 0 or "IsViewable" not in info.stdout:
            return None
        values = {}
        for line in info.stdout.splitlines():
            name, _, value = line.strip().partition(":")
            values[name] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def rows(self):
        return read_xwd(os.path.join(self.fbdir, "Xvfb_screen0"))

    def pointer(self, *args):
        if self.tool("xdotool", *[str(a) for a in args]).returncode != 0:
            fail(f"xdotool {args} failed")

    def wait(self, what, check, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            value = check()
            if value:
                return value
            if time.monotonic() > deadline:
                fail(what)
            time.sleep(0.1)


def close(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def compare_frames(reference, shot, boxes, out_dir, name="wine-gallery"):
    height, width = len(reference), len(reference[0])
    text = [[False] * width for _ in range(height)]
    for kind, (x, y, w, h), _ in boxes:
        if kind != "text":
            continue
        for yy in range(max(0, int(y) - 2), min(height, int(y + h) + 3)):
            row = text[yy]
            for xx in range(max(0, int(x) - 2), min(width, int(x + w) + 3)):
                row[xx] = True
    counted = differing = total = 0
    diff_rows = []
    for yy in range(height):
        out = []
        for xx in range(width):
            a, b = reference[yy][xx], shot[yy][xx]
            if text[yy][xx]:
                out.append(tuple(c // 3 for c in a))
                continue
            d = max(abs(p - q) for p, q in zip(a, b))
            counted += 1
            total += sum(abs(p - q) for p, q in zip(a, b)) / 3
            if d > PIXEL_TOLERANCE:
                differing += 1
                out.append((255, 0, 0))
            else:
                out.append(tuple(c // 3 for c in a))
        diff_rows.append(out)
    write_png(os.path.join(out_dir, f"{name}-diff.png"), diff_rows)
    fraction, mean = differing / counted, total / counted
    print(f"pixels outside text: {counted}, differing by more than {PIXEL_TOLERANCE}: {differing} "
          f"({fraction:.4%}), mean absolute difference {mean:.3f}")
    if fraction > MAX_DIFFERING or mean > MAX_MEAN_DIFFERENCE:
        fail(f"the Windows frame differs from the Linux render (see {name}-diff.png)")


def compare_layouts(screen, ref_boxes, win_boxes):
    """Waits for the Windows gallery's element boxes; they must match the Linux ones within 1 px."""
    screen.wait("no element boxes written", lambda: os.path.exists(win_boxes) and os.path.getsize(win_boxes) > 0)
    time.sleep(0.2)
    expected, actual = read_boxes(ref_boxes), read_boxes(win_boxes)
    if [(k, key) for k, _, key in expected] != [(k, key) for k, _, key in actual]:
        fail("the Windows frame has other elements than the Linux one")
    worst = max(max(abs(p - q) for p, q in zip(a[1], b[1])) for a, b in zip(expected, actual))
    print(f"element boxes: {len(expected)}, largest difference {worst:.3f} px")
    if worst > 1:
        fail("an element box lies more than 1 px from the Linux layout")
    return expected, actual


def compare_painted(screen, window, ref_png, boxes, out_dir, name):
    """The frame with the pointer outside the window, once painted, against the Linux render."""
    x, y, width, height = window
    screen.pointer("mousemove", 2, 2)
    reference = read_png(ref_png)

    def painted():
        rows = screen.rows()
        crop = [row[x:x + width] for row in rows[y:y + height]]
        write_png(os.path.join(out_dir, f"{name}.png"), crop)
        samples = [(px, py) for py in range(5, height, 37) for px in range(5, width, 41)]
        alike = sum(close(crop[py][px], reference[py][px], PIXEL_TOLERANCE) for px, py in samples)
        return crop if alike >= 0.9 * len(samples) else None
    time.sleep(0.5)
    shot = screen.wait(f"the window was not painted (see {name}.png)", painted)
    compare_frames(reference, shot, boxes, out_dir, name)


def check_widget_page(screen, exe, linux_gallery, page, work, out_dir):
    """One page of the window's widgets: element boxes and frame against the Linux render."""
    ref_png, ref_boxes, win_boxes = (os.path.join(work, f"{page}-{n}") for n in ("ref.png", "ref.txt", "win.txt"))
    size = f"{SIZE[0]}x{SIZE[1]}"
    subprocess.run([linux_gallery, "--png", ref_png, "--size", size, "--page", page, "--boxes", ref_boxes],
                   check=True, timeout=120)
    gallery = subprocess.Popen(["wine", exe, "--window", "--size", size, "--page", page, "--boxes", win_boxes],
                               env=screen.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = screen.wait(f"the {page} page did not appear", screen.window, 60)
        print(f"page {page}:")
        expected, _ = compare_layouts(screen, ref_boxes, win_boxes)
        if page not in LAYOUT_ONLY_PAGES:
            compare_painted(screen, window, ref_png, expected, out_dir, f"wine-gallery-{page}")
    finally:
        gallery.kill()
        gallery.wait()
        screen.wait(f"the {page} page did not close", lambda: screen.window() is None)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    prefix, exe, linux_gallery, out_dir = sys.argv[1:]
    if not wine_xvfb.available() or not shutil.which("xwininfo") or not shutil.which("xdotool"):
        print("SKIP: Wine, Xvfb, xwininfo or xdotool is not installed")
        return 77
    if not os.path.exists(linux_gallery):
        print(f"SKIP: no Linux gallery at {linux_gallery}")
        return 77
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        ref_png, ref_boxes = os.path.join(work, "ref.png"), os.path.join(work, "ref-boxes.txt")
        subprocess.run([linux_gallery, "--png", ref_png, "--size", f"{SIZE[0]}x{SIZE[1]}", "--boxes", ref_boxes],
                       check=True, timeout=120)
        linux_table, windows_table = os.path.join(work, "ft.txt"), os.path.join(work, "dwrite.txt")
        subprocess.run([linux_gallery, "--text-table", linux_table], check=True, timeout=120)

        fbdir = os.path.join(work, "fb")
        os.makedirs(fbdir)
        with wine_xvfb.session(prefix, SCREEN, fbdir) as env:
            subprocess.run(["wine", exe, "--text-table", windows_table], env=env, check=True, timeout=120,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            compare_text_tables(linux_table, windows_table)
            run_window(Screen(env, fbdir), exe, ref_png, ref_boxes, work, out_dir)
            for page in WIDGET_PAGES:
                check_widget_page(Screen(env, fbdir), exe, linux_gallery, page, work, out_dir)
    print("PASS: Windows gallery checked under Wine and Xvfb")
    return 0


def run_window(screen, exe, ref_png, ref_boxes, work, out_dir):
    gallery = None
    env = screen.env
    try:
        win_boxes = os.path.join(work, "win-boxes.txt")
        gallery = subprocess.Popen(["wine", exe, "--window", "--size", f"{SIZE[0]}x{SIZE[1]}", "--boxes", win_boxes],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        x, y, width, height = screen.wait("the gallery window did not appear", screen.window, 60)
        if (width, height) != SIZE:
            fail(f"window is {width}x{height}, expected {SIZE[0]}x{SIZE[1]}")
        if (x, y) != ((SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2):
            fail(f"window at {x},{y} is not centred")

        expected, actual = compare_layouts(screen, ref_boxes, win_boxes)
        compare_painted(screen, (x, y, width, height), ref_png, expected, out_dir, "wine-gallery")

        def centre(key):
            bx, by, bw, bh = box_of(actual, key)
            return int(bx + bw / 2), int(by + bh / 2)

        def pixel_at(px, py):
            return screen.rows()[y + py][x + px]

        # Hover: the close button (non-client to the system) and a list row (client area).
        for key, colour in (("titlebar-close", (0xC4, 0x2B, 0x1C)), ("gallery-row-1", (0x2A, 0x2D, 0x33))):
            bx, by, _, _ = box_of(actual, key)
            probe = (int(bx) + 3, int(by) + 3)
            if close(pixel_at(*probe), colour):
                fail(f"{key} shows its hover colour before the pointer is there")
            cx, cy = centre(key)
            screen.pointer("mousemove", x + cx, y + cy)
            screen.wait(f"hovering {key} did not restyle it", lambda: close(pixel_at(*probe), colour))

        # A click selects the second chip: its background takes the selected colour.
        cx, cy = centre("gallery-chip-1")
        bx, by, _, _ = box_of(actual, "gallery-chip-1")
        probe = (int(bx) + 3, int(cy))
        before = pixel_at(*probe)
        screen.pointer("mousemove", x + cx, y + cy, "click", 1)
        screen.wait("a click on a chip did not change it", lambda: not close(pixel_at(*probe), before, 2))

        # A drag on the title bar (left of the window buttons) moves the window.
        min_x, _, _, _ = box_of(actual, "titlebar-min")
        gx, gy = x + int(min_x) - 20, y + 18
        screen.pointer("mousemove", gx, gy, "mousedown", 1)
        for step in range(1, 11):
            screen.pointer("mousemove", gx + 10 * step, gy + 10 * step)
            time.sleep(0.03)
        screen.pointer("mouseup", 1)
        moved = screen.wait("a drag on the title bar did not move the window",
                            lambda: (lambda w: w if w and (w[0], w[1]) == (x + 100, y + 100) else None)(screen.window()))

        # The drawn close button closes the window and the program ends cleanly.
        cx, cy = centre("titlebar-close")
        screen.pointer("mousemove", moved[0] + cx, moved[1] + cy, "click", 1)
        try:
            code = gallery.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("the close button did not end the program")
        if code != 0:
            fail(f"gallery exited with {code}: {gallery.stdout.read()}")
    finally:
        if gallery and gallery.poll() is None:
            gallery.kill()
            gallery.wait()


if __name__ == "__main__":
    sys.exit(main())
