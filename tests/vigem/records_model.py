#!/usr/bin/env python3
"""Recomputes the ViGEmBus request records, reports and feedback words from their field tables
(ctypes structures for sizes and offsets, struct for the bytes) and compares them with what the
client's dump tool printed. Usage: records_model.py <dump tool>"""

import ctypes
import json
import struct
import subprocess
import sys


class Header(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("serial", ctypes.c_uint32)]


class CheckVersion(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("version", ctypes.c_uint32)]


class PlugIn(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("serial", ctypes.c_uint32), ("target_type", ctypes.c_uint32),
                ("vendor_id", ctypes.c_uint16), ("product_id", ctypes.c_uint16)]


class XusbReport(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("buttons", ctypes.c_uint16), ("left_trigger", ctypes.c_uint8), ("right_trigger", ctypes.c_uint8),
                ("lx", ctypes.c_int16), ("ly", ctypes.c_int16), ("rx", ctypes.c_int16), ("ry", ctypes.c_int16)]


class XusbSubmit(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("serial", ctypes.c_uint32), ("report", XusbReport)]


class Ds4Touch(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("id", ctypes.c_uint8), ("position", ctypes.c_uint8 * 3)]


class Ds4Report(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("sticks", ctypes.c_uint8 * 4), ("buttons", ctypes.c_uint16), ("special", ctypes.c_uint8),
                ("l2", ctypes.c_uint8), ("r2", ctypes.c_uint8), ("timestamp", ctypes.c_uint16),
                ("battery", ctypes.c_uint8), ("motion", ctypes.c_int16 * 6), ("reserved1", ctypes.c_uint8 * 5),
                ("battery_special", ctypes.c_uint8), ("reserved2", ctypes.c_uint8 * 2),
                ("touch_packets", ctypes.c_uint8), ("packet_counter", ctypes.c_uint8),
                ("touch", Ds4Touch * 2), ("reserved3", ctypes.c_uint8 * 21)]


class Ds4Submit(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("serial", ctypes.c_uint32), ("report", Ds4Report)]


class XusbNotification(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("serial", ctypes.c_uint32), ("large", ctypes.c_uint8),
                ("small", ctypes.c_uint8), ("led", ctypes.c_uint8), ("unused", ctypes.c_uint8)]


class Ds4Notification(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("serial", ctypes.c_uint32), ("small", ctypes.c_uint8),
                ("large", ctypes.c_uint8), ("red", ctypes.c_uint8), ("green", ctypes.c_uint8),
                ("blue", ctypes.c_uint8), ("unused", ctypes.c_uint8 * 3)]


# Sizes and offsets from the field tables.
LAYOUT = [
    (CheckVersion, 8, {}), (PlugIn, 16, {"target_type": 8, "vendor_id": 12, "product_id": 14}),
    (Header, 8, {"serial": 4}), (XusbReport, 12, {"left_trigger": 2, "lx": 4, "ry": 10}),
    (XusbSubmit, 20, {"report": 8}), (Ds4Report, 63, {"buttons": 4, "special": 6, "timestamp": 9, "battery": 11,
                                                      "motion": 12, "battery_special": 29, "touch_packets": 32,
                                                      "packet_counter": 33, "touch": 34, "reserved3": 42}),
    (Ds4Submit, 71, {"report": 8}), (XusbNotification, 12, {"large": 8, "led": 10}),
    (Ds4Notification, 16, {"small": 8, "large": 9, "red": 10, "blue": 12}),
]

XUSB_HAT = [0x1, 0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x0]
# (DualSense button bit, Xbox 360 bit)
XUSB_BUTTONS = [(9, 0x0010), (8, 0x0020), (10, 0x0040), (11, 0x0080), (4, 0x0100), (5, 0x0200), (12, 0x0400),
                (1, 0x1000), (2, 0x2000), (0, 0x4000), (3, 0x8000)]


def axis_x(v):
    return (v - 128) * 256 if v < 128 else (v - 128) * 32767 // 127


def axis_y(v):
    return (128 - v) * 32767 // 128 if v < 128 else -((v - 128) * 32768 // 127)


def xusb_report(s):
    r = XusbReport()
    buttons = XUSB_HAT[s["hat"]] if s["hat"] <= 8 else 0
    for bit, xbit in XUSB_BUTTONS:
        if s["buttons"] >> bit & 1:
            buttons |= xbit
    r.buttons = buttons
    r.left_trigger, r.right_trigger = s["l2"], s["r2"]
    lx, ly, rx, ry = s["sticks"]
    r.lx, r.ly, r.rx, r.ry = axis_x(lx), axis_y(ly), axis_x(rx), axis_y(ry)
    return bytes(r)


def touch(t):
    x, y, ident, active = t
    out = Ds4Touch()
    if not active:
        out.id = 0x80
        return out
    out.id = ident & 0x7F
    x = min(x, 1919)
    y = min(y * 943 // 1080, 942)
    out.position[0] = x & 0xFF
    out.position[1] = (x >> 8) | ((y & 0x0F) << 4)
    out.position[2] = y >> 4
    return out


def ds4_report(s, counter):
    r = Ds4Report()
    for i, v in enumerate(s["sticks"]):
        r.sticks[i] = v
    r.buttons = min(s["hat"], 8) | ((s["buttons"] & 0xFFF) << 4)
    r.special = (s["buttons"] >> 12 & 1) | ((s["buttons"] >> 13 & 1) << 1)
    r.l2, r.r2 = s["l2"], s["r2"]
    r.timestamp = s["timestamp"] & 0xFFFF
    level = min(s["battery"] // 10, 10)
    r.battery = level
    for i, v in enumerate(s["motion"]):
        r.motion[i] = v
    r.battery_special = level | 0x10
    r.touch_packets = 1
    r.packet_counter = counter
    r.touch[0] = touch(s["touch"][0])
    r.touch[1] = touch(s["touch"][1])
    return bytes(r)


def main(tool):
    problems = []
    for cls, size, offsets in LAYOUT:
        if ctypes.sizeof(cls) != size:
            problems.append(f"{cls.__name__}: size {ctypes.sizeof(cls)} != {size}")
        for name, offset in offsets.items():
            if getattr(cls, name).offset != offset:
                problems.append(f"{cls.__name__}.{name}: offset {getattr(cls, name).offset} != {offset}")

    out = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    counts = {}
    for text in out.splitlines():
        rec = json.loads(text)
        kind = rec["record"]
        counts[kind] = counts.get(kind, 0) + 1
        if kind == "check_version":
            expected = bytes(CheckVersion(8, 1))
        elif kind == "plugin":
            expected = bytes(PlugIn(16, rec["serial"], rec["type"], 0, 0))
        elif kind == "serial":
            expected = bytes(Header(8, rec["serial"]))
        elif kind == "header":
            expected = struct.pack("<II", rec["len"], rec["serial"]) + bytes(rec["len"] - 8)
        elif kind == "xusb_report":
            expected = xusb_report(rec["state"])
        elif kind == "ds4_report":
            expected = ds4_report(rec["state"], rec["counter"])
        elif kind == "slots":
            a = bytes.fromhex(rec["answer"])
            x = XusbNotification.from_buffer_copy(a[:12])
            d = Ds4Notification.from_buffer_copy(a)
            xusb = x.large | x.small << 8 | x.led << 16 | 1 << 24
            ds4 = d.large | d.small << 8 | d.red << 16 | d.green << 24 | d.blue << 32 | 1 << 40
            if (rec["xusb"], rec["ds4"]) != (xusb, ds4):
                problems.append(f"slots {rec['answer']}: {rec['xusb']:#x}/{rec['ds4']:#x} != {xusb:#x}/{ds4:#x}")
            continue
        else:
            problems.append(f"unknown record {kind}")
            continue
        if bytes.fromhex(rec["hex"]) != expected:
            problems.append(f"{text}\n  expected {expected.hex()}")
    for kind, least in {"xusb_report": 300, "ds4_report": 300, "plugin": 6, "slots": 50}.items():
        if counts.get(kind, 0) < least:
            problems.append(f"only {counts.get(kind, 0)} {kind} records")
    for p in problems[:20]:
        print(p)
    print(f"{sum(counts.values())} records checked, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
