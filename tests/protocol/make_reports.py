#!/usr/bin/env python3
"""Independent fixtures for the DualSense report code, written from the report byte layouts.

Writes JSON files with report bytes (hex) and the values a decoder must find in them, or the
bytes an encoder must produce for given values. CRCs come from zlib.crc32. Deterministic: the
same files on every run.

    make_reports.py OUT_DIR           write the fixtures
    make_reports.py --check DIR       exit 1 when the files in DIR differ from a fresh run
"""

import json
import math
import os
import random
import struct
import sys
import zlib

INPUT_SEED = 0xA1
OUTPUT_SEED = 0xA2


def crc(seed, data):
    return zlib.crc32(bytes([seed]) + bytes(data)) & 0xFFFFFFFF


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def round_half_away(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


# ---------------------------------------------------------------------------------------------
# Input reports

BUTTON_BITS = [  # (word bit, data byte, bit)
    (0, 7, 4), (1, 7, 5), (2, 7, 6), (3, 7, 7),
    (4, 8, 0), (5, 8, 1), (6, 8, 2), (7, 8, 3), (8, 8, 4), (9, 8, 5), (10, 8, 6), (11, 8, 7),
    (12, 9, 0), (13, 9, 1), (14, 9, 2),
]
EDGE_BITS = [(15, 9, 4), (16, 9, 5), (17, 9, 6), (18, 9, 7)]
BATTERY_STATES = ["Discharging", "Charging", "Full", "Error", "Unknown"]


def battery(byte):
    status, level = byte >> 4, byte & 0x0F
    if status in (0, 1):
        return min(level * 10, 95) + 5, BATTERY_STATES[status]
    if status == 2:
        return 100, "Full"
    if status in (10, 11):
        return 0, "Error"
    return 0, "Unknown"


def touch_bytes(x, y, tid, active):
    return bytes([tid | (0 if active else 0x80), x & 0xFF, (x >> 8) | ((y & 0x0F) << 4), y >> 4])


def make_input(rng, transport, is_edge, overrides=None):
    """A random full report of the transport; returns (report bytes, expected decoded dict)."""
    o = overrides or {}
    size = o.get("size", 64 if transport == "usb" else 78)
    rep = bytearray(rng.randrange(256) for _ in range(size))  # noise in every unused byte
    d0 = 1 if transport == "usb" else 2
    rep[0] = 0x01 if transport == "usb" else 0x31
    if transport == "bluetooth":
        rep[1] = o.get("bt_flags", rng.randrange(256) & ~0x02)

    def put(off, fmt, *vals):
        struct.pack_into(fmt, rep, d0 + off, *vals)

    sticks = o.get("sticks", [rng.randrange(256) for _ in range(4)])
    l2, r2, seq = rng.randrange(256), rng.randrange(256), rng.randrange(256)
    put(0, "<8B", *sticks, l2, r2, seq, 0)
    b7 = o.get("b7", rng.randrange(256))
    b8 = o.get("b8", rng.randrange(256))
    b9 = o.get("b9", rng.randrange(256))
    put(7, "<3B", b7, b8, b9)
    data = {7: b7, 8: b8, 9: b9}
    buttons = 0
    for bit, byte, pos in BUTTON_BITS + (EDGE_BITS if is_edge else []):
        if data[byte] >> pos & 1:
            buttons |= 1 << bit
    hat = min(b7 & 0x0F, 8)
    gyro = [rng.randrange(-32768, 32768) for _ in range(3)]
    accel = [rng.randrange(-32768, 32768) for _ in range(3)]
    ts = rng.randrange(1 << 32)
    put(15, "<3h3hI", *gyro, *accel, ts)
    touches = []
    for i in range(2):
        x, y = rng.randrange(4096), rng.randrange(4096)
        if rng.random() < 0.5:
            x, y = rng.randrange(1920), rng.randrange(1080)
        tid, active = rng.randrange(128), rng.random() < 0.5
        rep[d0 + 32 + 4 * i: d0 + 36 + 4 * i] = touch_bytes(x, y, tid, active)
        touches.append({"x": x, "y": y, "id": tid, "active": active})
    bat = o.get("battery", rng.randrange(256))
    head = rng.randrange(256)
    put(52, "<2B", bat, head)
    if transport == "bluetooth" and size >= 78:
        struct.pack_into("<I", rep, 74, crc(INPUT_SEED, rep[:74]))
    pct, state = battery(bat)
    expect = {
        "buttons": buttons, "hat": hat, "sticks": sticks, "l2": l2, "r2": r2, "sequence": seq,
        "gyro_raw": gyro, "accel": accel, "sensor_timestamp": ts, "touch": touches,
        "battery_percent": pct, "battery_state": state,
        "headphones": bool(head & 1), "headset_mic": bool(head & 2), "mic_muted": bool(head & 4),
    }
    return rep, expect


def input_cases():
    rng = random.Random(20240531)
    cases = []

    def ok(name, transport, edge, rep, expect):
        cases.append({"name": name, "transport": transport, "is_edge": edge, "report": rep.hex(),
                      "decoded": expect})

    def bad(name, transport, edge, rep, error):
        cases.append({"name": name, "transport": transport, "is_edge": edge, "report": bytes(rep).hex(),
                      "error": error})

    for i in range(40):
        for transport in ("usb", "bluetooth"):
            edge = i % 2 == 1
            rep, exp = make_input(rng, transport, edge)
            ok(f"random {transport} {i}", transport, edge, rep, exp)
    # Longer reads than the minimum decode the same way.
    rep, exp = make_input(rng, "usb", False, {"size": 100})
    ok("usb 100 bytes", "usb", False, rep, exp)
    rep, exp = make_input(rng, "bluetooth", True, {"size": 547})
    ok("bluetooth 547 bytes", "bluetooth", True, rep, exp)
    # Named values from the layout tables.
    for bat in (0x05, 0x19, 0x1A, 0x20, 0xA3, 0xB0, 0x33, 0x00, 0x09, 0x0F):
        rep, exp = make_input(rng, "usb", False, {"battery": bat})
        ok(f"battery 0x{bat:02X}", "usb", False, rep, exp)
    for b9 in (0xF0, 0x17):
        for edge in (False, True):
            rep, exp = make_input(rng, "bluetooth", edge, {"b9": b9})
            ok(f"byte 9 0x{b9:02X} edge {edge}", "bluetooth", edge, rep, exp)
    for nib in range(16):
        rep, exp = make_input(rng, "usb", True, {"b7": (rng.randrange(16) << 4) | nib})
        ok(f"hat nibble {nib}", "usb", True, rep, exp)

    # Reports the decoder turns away.
    rep, _ = make_input(rng, "usb", False, {"size": 63})
    bad("usb 63 bytes", "usb", False, rep, "input report too short: expected at least 64 bytes, got 63")
    bad("usb empty", "usb", False, b"", "input report too short: expected at least 64 bytes, got 0")
    rep, _ = make_input(rng, "usb", False)
    rep[0] = 0x31
    bad("usb id 0x31", "usb", False, rep, "unexpected report id 0x31")
    rep, _ = make_input(rng, "bluetooth", False)
    rep[0] = 0x01
    bad("bluetooth minimal", "bluetooth", False, rep,
        "bluetooth input report is in minimal 0x01 mode; query feature report 0x05 to activate 0x31")
    bad("bluetooth minimal short", "bluetooth", False, bytes([0x01] + [0x80] * 9),
        "bluetooth input report is in minimal 0x01 mode; query feature report 0x05 to activate 0x31")
    rep, _ = make_input(rng, "bluetooth", False)
    rep[0] = 0x0A
    bad("bluetooth id 0x0A", "bluetooth", False, rep, "unexpected report id 0x0A")
    rep, _ = make_input(rng, "bluetooth", False, {"size": 77})
    bad("bluetooth 77 bytes", "bluetooth", False, rep, "input report too short: expected at least 78 bytes, got 77")
    rep, _ = make_input(rng, "bluetooth", False, {"bt_flags": 0x02})
    struct.pack_into("<I", rep, 74, crc(INPUT_SEED, rep[:74]))
    bad("bluetooth audio flag", "bluetooth", False, rep,
        "bluetooth 0x31 report carries microphone Opus audio rather than controller state")
    for bit in (0, 13, 31):
        rep, _ = make_input(rng, "bluetooth", True)
        good = crc(INPUT_SEED, rep[:74])
        stored = good ^ (1 << bit)
        struct.pack_into("<I", rep, 74, stored)
        bad(f"bluetooth crc bit {bit}", "bluetooth", True, rep,
            f"invalid bluetooth CRC-32: expected 0x{good:08X}, got 0x{stored:08X}")
    rep, _ = make_input(rng, "bluetooth", False)
    rep[40] ^= 0x01  # a covered byte changed after the CRC was stored
    bad("bluetooth covered byte changed", "bluetooth", False, rep,
        f"invalid bluetooth CRC-32: expected 0x{crc(INPUT_SEED, rep[:74]):08X}, "
        f"got 0x{struct.unpack_from('<I', rep, 74)[0]:08X}")
    return cases


# ---------------------------------------------------------------------------------------------
# Calibration report 0x05

FIXED = bytes.fromhex("05000000000000302AD0D5302AD0D5302AD0D51C021C020020 00E0002000E0002000E0000000000000".replace(" ", ""))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def sat32(v):
    return max(-(1 << 31), min((1 << 31) - 1, v))


def calibration_cases():
    rng = random.Random(7)
    cases = []

    def case(name, fields, report_id=0x05, raws=None):
        # fields: pitch/yaw/roll bias, pitch+,-, yaw+,-, roll+,-, speed+,-, acc x+,-, y+,-, z+,-
        rep = bytearray(41)
        rep[0] = report_id
        struct.pack_into("<17h", rep, 1, *fields)
        for i in range(35, 41):
            rep[i] = rng.randrange(256)
        c = {"name": name, "report": rep.hex()}
        (pb, yb, rb, pp, pm, yp, ym, rp, rm, sp, sm, axp, axm, ayp, aym, azp, azm) = fields
        if report_id != 0x05:
            c["error"] = f"unexpected report id 0x{report_id:02X}"
        else:
            speed2x = sp + sm
            axes = []
            for bias, plus, minus in ((pb, pp, pm), (yb, yp, ym), (rb, rp, rm)):
                rng_ = abs(plus - bias) + abs(minus - bias)
                if rng_ == 0 or speed2x == 0:
                    axes.append([0, 0x200000, 0x7FFF])
                else:
                    axes.append([0, speed2x * 1024, rng_])
            c["axes"] = axes
            raws = raws or [[rng.randrange(-32768, 32768) for _ in range(3)] for _ in range(4)]
            c["gyro"] = [{"raw": r, "calibrated": [sat32(trunc_div((r[i] - axes[i][0]) * axes[i][1], axes[i][2]))
                                                   for i in range(3)]} for r in raws]
        sound = (report_id == 0x05 and sp + sm != 0 and pp != pm and yp != ym and rp != rm
                 and axp != axm and ayp != aym and azp != azm)
        c["served"] = (bytes(rep) if sound else FIXED).hex()
        cases.append(c)

    typical = [-3, 5, 2, 8600, -8620, 8610, -8590, 8605, -8601, 540, 540, 8200, -8180, 8190, -8210, 8170, -8230]
    case("typical", typical)
    case("fixed report values", list(struct.unpack_from("<17h", FIXED, 1)))
    case("speed sum zero", typical[:9] + [540, -540] + typical[11:])
    yaw_at_bias = list(typical)
    yaw_at_bias[5] = yaw_at_bias[6] = yaw_at_bias[1]
    case("yaw plus and minus at the bias", yaw_at_bias)
    roll_equal = list(typical)
    roll_equal[8] = roll_equal[7]
    case("roll plus equals minus", roll_equal)
    acc_equal = list(typical)
    acc_equal[14] = acc_equal[13]
    case("accelerometer y plus equals minus", acc_equal)
    case("negative speed", typical[:9] + [-600, -500] + typical[11:])
    case("extremes", [32767, -32768, 0, -32768, 32767, 32767, 32767, 1, -1, 32767, 32767, 1, 2, 3, 4, 5, 6],
         raws=[[32767, -32768, 1], [-32768, 32767, -1]])
    case("tiny range saturates", [0, 0, 0, 1, 0, 1, 0, 1, 0, 32767, 32767, 1, 2, 3, 4, 5, 6],
         raws=[[32767, -32768, 0], [100, -100, 1]])
    case("wrong id", typical, report_id=0x09)
    for i in range(10):
        case(f"random {i}", [rng.randrange(-32768, 32768) for _ in range(17)])
    return cases


# ---------------------------------------------------------------------------------------------
# Trigger effects

def s3(x):
    return 0 if x == 0 else min(x - 1, 7)


def zones(a, b):
    return sum(1 << z for z in range(a, b + 1))


def word(mask, v):
    return sum((v & 7) << (3 * z) for z in range(10) if mask >> z & 1)


def endz(end, a, cap):
    return min(end, cap) if end > a else a + 1


def encode_effect(kind, p):
    b = [0] * 11

    def mask(m):
        b[1], b[2] = m & 0xFF, m >> 8

    def wordb(w):
        b[3:7] = list(struct.pack("<I", w))

    if kind == 1:  # Feedback
        m = zones(min(p[0], 9), 9)
        b[0] = 0x21; mask(m); wordb(word(m, s3(p[1])))
    elif kind == 2:  # Weapon
        a = min(max(p[0], 2), 7)
        z = endz(p[1], a, 8)
        b[0] = 0x25; mask(1 << a | 1 << z); b[3] = s3(p[2])
    elif kind == 3:  # Vibration
        m = zones(min(p[0], 9), 9)
        b[0] = 0x26; mask(m); wordb(word(m, s3(p[1]))); b[9] = max(p[2], 1)
    elif kind == 4:  # Slope
        a = min(p[0], 8)
        z_end = endz(p[1], a, 9)
        t = s3(p[2])
        d = s3(p[3]) - t
        m, w = 0, 0
        for z in range(a, z_end + 1):
            v = f32(f32(f32(float(z - a)) / f32(float(z_end - a))) * f32(float(d)))
            v = f32(v + f32(float(t)))
            v = min(max(round_half_away(v), 0), 7)
            m |= 1 << z
            w |= v << (3 * z)
        b[0] = 0x21; b[1], b[2] = m & 0xFF, (m >> 8) & 0x03; wordb(w)
    elif kind == 5:  # Bow
        a = min(p[0], 7)
        z = endz(p[1], a, 8)
        b[0] = 0x22; mask(1 << a | 1 << z); b[3] = s3(p[2]) + 8 * s3(p[3])
    elif kind == 6:  # Galloping
        a = min(p[0], 8)
        z = endz(p[1], a, 9)
        f1 = min(p[2], 6)
        f2 = min(p[3], 7) if p[3] > f1 else f1 + 1
        b[0] = 0x23; mask(1 << a | 1 << z); b[3] = f1 + 8 * f2; b[4] = max(p[4], 1)
    elif kind == 7:  # Machine
        a = 1 if p[0] == 0 else min(p[0], 8)
        z = endz(p[1], a, 9)
        b[0] = 0x27; mask(1 << a | 1 << z); b[3] = min(p[2], 7) + 8 * min(p[3], 7); b[4] = max(p[4], 1); b[5] = p[5]
    elif kind == 8:  # Raw
        b = list(p)
    else:  # Off
        b[0] = 0x05
    return bytes(b)


PARAMS = {0: 0, 1: 2, 2: 3, 3: 3, 4: 4, 5: 4, 6: 5, 7: 6, 8: 11}


def trigger_cases():
    rng = random.Random(99)
    cases = []
    for kind in range(9):
        for _ in range(30):
            n = PARAMS[kind]
            small = rng.random() < 0.7  # mostly values near the meaningful ranges
            p = [rng.randrange(12) if small else rng.randrange(256) for _ in range(n)] + [0] * (11 - n)
            cases.append({"kind": kind, "params": p, "block": encode_effect(kind, p).hex()})
    return cases


# ---------------------------------------------------------------------------------------------
# Output reports

FLAG_FIELDS = ["motors_valid", "headphone_volume_valid", "speaker_volume_valid", "mic_volume_valid",
               "audio_control_valid", "power_save_valid", "mute_led_valid", "lightbar_setup_fade",
               "lightbar_setup_on", "lightbar_valid", "player_leds_valid", "led_brightness_valid",
               "right_trigger_valid", "left_trigger_valid", "player_leds_flag"]
BYTE_FIELDS = ["mute_led", "led_brightness", "left_motor", "right_motor", "headphone_volume", "speaker_volume",
               "mic_volume", "audio_control", "lightbar_red", "lightbar_green", "lightbar_blue", "player_leds"]


def payload(s):
    p = [0] * 47
    f0 = 0
    if s["motors_valid"]: f0 |= 0x03
    if s["right_trigger_valid"]: f0 |= 0x04
    if s["left_trigger_valid"]: f0 |= 0x08
    if s["headphone_volume_valid"]: f0 |= 0x10
    if s["speaker_volume_valid"]: f0 |= 0x20
    if s["mic_volume_valid"]: f0 |= 0x40
    if s["audio_control_valid"]: f0 |= 0x80
    f1 = 0
    if s["mute_led_valid"]: f1 |= 0x01
    if s["power_save_valid"]: f1 |= 0x02
    if s["lightbar_valid"]: f1 |= 0x04
    if s["player_leds_valid"]: f1 |= 0x10
    p[0], p[1] = f0, f1
    if s["motors_valid"]:
        p[2], p[3] = s["right_motor"], s["left_motor"]
    if s["headphone_volume_valid"]: p[4] = min(s["headphone_volume"], 127)
    if s["speaker_volume_valid"]: p[5] = s["speaker_volume"]
    if s["mic_volume_valid"]: p[6] = min(s["mic_volume"], 64)
    if s["audio_control_valid"]: p[7] = s["audio_control"]
    if s["mute_led_valid"]: p[8] = s["mute_led"]
    if s["right_trigger_valid"]:
        p[10:21] = encode_effect(s["right_trigger"]["kind"], s["right_trigger"]["params"])
    if s["left_trigger_valid"]:
        p[21:32] = encode_effect(s["left_trigger"]["kind"], s["left_trigger"]["params"])
    setup = s["lightbar_setup_on"] or s["lightbar_setup_fade"]
    p[38] = (0x01 if s["led_brightness_valid"] else 0) | (0x02 if setup else 0) | (0x04 if s["motors_valid"] else 0)
    if setup:
        p[41] = 1 if s["lightbar_setup_on"] else 2
    if s["led_brightness_valid"]: p[42] = s["led_brightness"]
    if s["player_leds_valid"]: p[43] = (s["player_leds"] & 0x1F) + (0x20 if s["player_leds_flag"] else 0)
    if s["lightbar_valid"]:
        p[44:47] = [s["lightbar_red"], s["lightbar_green"], s["lightbar_blue"]]
    return bytes(p)


def output_cases():
    rng = random.Random(31337)
    cases = []
    for i in range(40):
        s = {f: rng.random() < 0.5 for f in FLAG_FIELDS}
        s.update({f: rng.randrange(256) for f in BYTE_FIELDS})
        for side in ("left_trigger", "right_trigger"):
            kind = rng.randrange(9)
            n = PARAMS[kind]
            s[side] = {"kind": kind, "params": [rng.randrange(12) for _ in range(n)] + [0] * (11 - n)}
        seq = rng.randrange(16)
        length = rng.choice([48, 64, 78, 80])
        usb = bytearray(max(length, 48))
        usb[0] = 0x02
        usb[1:48] = payload(s)
        bt_len = max(length, 78)
        bt = bytearray(bt_len)
        bt[0], bt[1], bt[2] = 0x31, seq << 4, 0x10
        bt[3:50] = payload(s)
        struct.pack_into("<I", bt, 74, crc(OUTPUT_SEED, bt[:74]))
        cases.append({"state": s, "sequence": seq, "usb": usb.hex(), "bluetooth": bt.hex()})
    return cases


# ---------------------------------------------------------------------------------------------
# Bluetooth audio reports

def stream_head(rid, byte1, mic, counter):
    r = [0] * 11
    r[0], r[1], r[2], r[3], r[4], r[9], r[10] = rid, byte1, 0x91, 0x07, 0xFF if mic else 0xFE, 0x30, counter
    return r


def bt_audio_cases():
    """A scripted run of reports in one buffer length, with the counters they must carry."""
    rng = random.Random(4242)
    length = 547
    setup_seq = audio_seq = counter = 0
    steps = []

    def finish(rep, crc_at):
        rep = bytearray(rep) + bytearray(length - len(rep))
        struct.pack_into("<I", rep, crc_at, crc(OUTPUT_SEED, rep[:crc_at]))
        return rep.hex()

    for i in range(40):
        kind = rng.choice(["setup", "haptics", "keepalive_active", "keepalive_idle", "audio", "audio_haptics"])
        mic = rng.random() < 0.5
        headphones = rng.random() < 0.5
        step = {"kind": kind, "mic_stream": mic, "headphones": headphones}
        if kind == "setup":
            vol = rng.choice([0.0, 0.0005, 0.001, 0.0011, 0.25, 0.5, 0.75, 1.0, 1.5, -1.0, rng.random()])
            vol = f32(vol)
            mic_route = rng.randrange(3)
            v = min(max(vol, 0.0), 1.0)
            if v <= f32(0.001):
                hp = sp = 0
            elif headphones:
                hp, sp = round_half_away(f32(f32(v * 63.0) + 64.0)), 0
            else:
                hp, sp = 0, round_half_away(f32(f32(v * 39.0) + 61.0))
            control = mic_route + (0 if headphones else 0x30)
            rep = [0] * 78
            rep[0], rep[1], rep[2] = 0x31, (setup_seq & 15) << 4, 0x10
            rep[3], rep[4] = 0xF0, 0x02
            rep[7], rep[8], rep[9], rep[10] = hp, sp, 0x40, control
            step.update({"volume": vol, "mic_route": mic_route, "report": finish(rep, 74)})
            setup_seq = (setup_seq + 1) & 0xFF
        elif kind in ("haptics", "keepalive_active", "keepalive_idle"):
            keep = kind != "haptics"
            hap = [0] * 64 if keep else [rng.randrange(-128, 128) for _ in range(64)]
            rep = stream_head(0x32, 0 if keep else (audio_seq & 15) << 4, mic, counter)
            rep += [0x92, 0x40] + [h & 0xFF for h in hap]
            step.update({"haptics": hap, "report": finish(rep, 138)})
            if kind != "keepalive_idle":
                audio_seq = (audio_seq + 1) & 0xFF
            counter = (counter + 1) & 0xFF
        else:
            n = rng.choice([0, 1, 120, 199, 200, 201, 216])
            opus = [rng.randrange(256) for _ in range(n)]
            head = 0x96 if headphones else 0x93
            rep = stream_head(0x35, (audio_seq & 15) << 4, mic, counter)
            if kind == "audio_haptics":
                hap = [rng.randrange(-128, 128) for _ in range(64)]
                rep += [0x92, 0x40] + [h & 0xFF for h in hap]
                step["haptics"] = hap
            rep += [head, 0xC8] + opus[:200]
            step.update({"opus": bytes(opus).hex(), "report": finish(rep, 330)})
            audio_seq = (audio_seq + 1) & 0xFF
            counter = (counter + 1) & 0xFF
        steps.append(step)
    return {"buffer_len": length, "steps": steps}


# ---------------------------------------------------------------------------------------------
# CRC on random data

def crc_cases():
    rng = random.Random(1)
    cases = []
    for n in [0, 1, 2, 3, 7, 73, 74, 137, 329, 1000, 4096] + [rng.randrange(600) for _ in range(20)]:
        data = bytes(rng.randrange(256) for _ in range(n))
        seed = rng.choice([0xA1, 0xA2, rng.randrange(256)])
        cases.append({"seed": seed, "data": data.hex(), "crc": crc(seed, data)})
    return cases


def build():
    return {
        "input_reports.json": input_cases(),
        "calibration.json": calibration_cases(),
        "trigger_effects.json": trigger_cases(),
        "output_reports.json": output_cases(),
        "bt_audio_reports.json": bt_audio_cases(),
        "crc.json": crc_cases(),
    }


def render(obj):
    # One case per line: readable diffs without a line per number.
    def lines(items):
        return "[\n" + ",\n".join(json.dumps(i, sort_keys=True) for i in items) + "\n]"
    if isinstance(obj, list):
        return lines(obj) + "\n"
    return "{\"buffer_len\": %d, \"steps\": %s}\n" % (obj["buffer_len"], lines(obj["steps"]))


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        stale = []
        for name, obj in build().items():
            path = os.path.join(argv[2], name)
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() == render(obj):
                        continue
            except OSError:
                pass
            stale.append(name)
        if stale:
            print("fixtures differ from a fresh run:", ", ".join(stale), file=sys.stderr)
            return 1
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, obj in build().items():
        with open(os.path.join(argv[1], name), "w", encoding="utf-8", newline="\n") as f:
            f.write(render(obj))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
