"""Helpers for running the program on a private X server: start Xvfb with a frame buffer file,
wait for a window by its title, and cut the window's pixels out of the frame buffer as a PNG."""

import os
import re
import struct
import subprocess
import time
import zlib


class XServer:
    """A private Xvfb on a display it picks and reports itself (-displayfd), so parallel runs never
    collide. With `fbdir`, its screen is readable there as an XWD file."""

    def __init__(self, fbdir=None, size=(1920, 1080)):
        self.fbdir = fbdir
        read_fd, write_fd = os.pipe()
        command = ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp"]
        if fbdir:
            command += ["-fbdir", fbdir]
        self.process = subprocess.Popen(command, pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not report a display")
        self.display = ":" + number.decode().strip()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, SDL_VIDEODRIVER="x11")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def x_tool(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=20)


def window_info(env, title):
    info = x_tool(env, "xwininfo", "-name", title)
    return info.stdout if info.returncode == 0 else None


def field(text, name):
    match = re.search(r"^\s*" + re.escape(name) + r":\s*(-?\d+)", text, re.MULTILINE)
    return int(match.group(1)) if match else None


def wait_for_window(env, title, timeout=30, viewable=True):
    """The window's xwininfo text once it is (or is no longer) viewable; None on time-out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        info = window_info(env, title)
        if info is not None and ("IsViewable" in info) == viewable:
            return info
        time.sleep(0.1)
    return None


def geometry(info):
    return (field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"), field(info, "Width"),
            field(info, "Height"))


def read_screen(fbdir):
    """The screen as rows of (r, g, b) from Xvfb's frame buffer file in `fbdir`."""
    return read_xwd(os.path.join(fbdir, "Xvfb_screen0"))


def read_xwd(path):
    """The screen as rows of (r, g, b) from an XWD frame buffer file."""
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
    if bits_per_pixel != 32:
        raise RuntimeError(f"unexpected frame buffer depth {bits_per_pixel}")
    offset = header_size + 12 * ncolors
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * 4]
        if byte_order == 0:  # least significant byte first: B, G, R, X
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
        else:
            rows.append([(line[i + 1], line[i + 2], line[i + 3]) for i in range(0, len(line), 4)])
    return rows


def crop(rows, x, y, w, h):
    return [row[x:x + w] for row in rows[y:y + h]]


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def shoot_window(server, title, path):
    """Writes the window's pixels as it shows now; False when the window is not shown."""
    info = wait_for_window(server.env(), title, timeout=1)
    if info is None:
        return False
    x, y, w, h = geometry(info)
    write_png(path, crop(read_screen(server.fbdir), x, y, w, h))
    return True
