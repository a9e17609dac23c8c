#!/usr/bin/env python3
"""Independent check of the settings writer.

Runs config_gen, which writes random configurations with the program's TOML writer together with
a JSON dump of each model, then parses every TOML file with Python's tomllib and checks that it
holds exactly the dumped values: every key in the stated order, enumeration names from the tables
below, floats equal to the single-precision values widened to double, None actions left out and
linked_exe present only when set.
"""

import argparse
import json
import math
import pathlib
import shutil
import struct
import subprocess
import sys
import tomllib

ENUMS = {
    "emulation": ["None", "Xbox360", "DualShock4", "DualSense"],
    "lightbar_mode": ["Static", "Breathing", "Rainbow", "BatteryIndicator", "TriggerReactive"],
    "player_led_brightness": ["High", "Medium", "Low"],
    "mic_mute_led": ["Native", "Off", "Solid", "Pulse"],
    "trigger_preset": ["Off", "Soft", "Rigid", "Weapon", "Bow", "Slope", "Pulse", "Machine", "Galloping", "Custom"],
    "custom_mode": ["Feedback", "Weapon", "Bow", "Slope", "Vibration", "Machine", "Galloping"],
    "shape": ["Radial", "Axial", "Passthrough"],
    "curve": ["Linear", "Quadratic", "Cubic", "Aggressive"],
    "pad_button": ["None", "Cross", "Circle", "Square", "Triangle", "L1", "R1", "L2", "R2", "L3", "R3", "Options",
                   "Create", "Touchpad", "MicMute", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"],
    "media": ["VolumeUp", "VolumeDown", "VolumeMute", "PlayPause", "NextTrack", "PrevTrack"],
    "gyro_mode": ["Off", "HoldL2", "HoldL1", "HoldR2", "HoldR1", "TouchpadTouch", "AlwaysOn"],
    "gyro_output": ["Mouse", "RightStick"],
    "bt_audio_route": ["Auto", "Speaker", "Headphones"],
    "bt_mic_route": ["Auto", "Internal", "Headset"],
}

BUTTONS = ["cross", "circle", "square", "triangle", "l1", "r1", "l2", "r2", "l3", "r3", "options", "create",
           "touchpad", "mic_mute", "dpad_up", "dpad_down", "dpad_left", "dpad_right"]

ROOT_KEYS = ["active_profile", "cloak_physical", "auto_switch_profiles", "work_in_background", "start_minimized",
             "auto_check_updates", "notifications_enabled", "notify_connect_disconnect", "notify_low_battery",
             "bt_idle_disconnect_mins", "dsu_enabled", "dsu_port", "dsx_udp_enabled", "dsx_udp_port", "profiles"]

# (key, kind) in key order; kind names how the value is written.
PROFILE_KEYS = [
    ("emulation", "enum:emulation"), ("override_lightbar", "bool"), ("lightbar_rgb", "rgb"),
    ("lightbar_mode", "enum:lightbar_mode"), ("lightbar_brightness", "f32"), ("lightbar_speed", "f32"),
    ("player_leds", "int"), ("player_led_brightness", "enum:player_led_brightness"),
    ("mic_mute_led", "enum:mic_mute_led"), ("low_battery_alert", "bool"), ("low_battery_threshold", "int"),
    ("idle_dim_secs", "int"), ("enable_rumble", "bool"), ("rumble_strength", "f32"), ("override_triggers", "bool"),
    ("left_trigger_preset", "enum:trigger_preset"), ("right_trigger_preset", "enum:trigger_preset"),
    ("left_custom_trigger", "custom"), ("right_custom_trigger", "custom"), ("link_triggers", "bool"),
    ("left_stick", "stick"), ("right_stick", "stick"), ("swap_sticks", "bool"), ("triggers", "trigger"),
    ("right_trigger_tuning", "trigger"), ("button_map", "button_map"), ("action_map", "action_map"),
    ("mic_button_controls_windows_mic", "bool"), ("touchpad_mouse", "bool"), ("touchpad_sensitivity", "f32"),
    ("touchpad_scroll", "bool"), ("touchpad_tap_to_click", "bool"), ("touchpad_split_click", "bool"),
    ("gyro_mode", "enum:gyro_mode"), ("gyro_output", "enum:gyro_output"), ("gyro_sensitivity", "f32"),
    ("gyro_deadzone", "f32"), ("gyro_use_yaw", "bool"), ("gyro_use_roll", "bool"), ("gyro_invert_x", "bool"),
    ("gyro_invert_y", "bool"), ("flick_stick_enabled", "bool"), ("flick_stick_pixels_per_turn", "f32"),
    ("flick_stick_threshold", "f32"), ("flick_stick_flick_ms", "int"), ("turbo", "turbo"),
    ("bt_speaker_enabled", "bool"), ("bt_speaker_volume", "f32"), ("bt_audio_route", "enum:bt_audio_route"),
    ("bt_haptics_enabled", "bool"), ("bt_haptics_gain", "f32"), ("virtual_audio_device", "bool"),
    ("virtual_speaker_device", "bool"), ("virtual_mic_device", "bool"), ("bt_mic_enabled", "bool"),
    ("bt_mic_gain", "f32"), ("bt_mic_route", "enum:bt_mic_route"),
]
assert len(PROFILE_KEYS) == 57

STICK_KEYS = [("deadzone", "f32"), ("anti_deadzone", "f32"), ("outer_deadzone", "f32"), ("shape", "enum:shape"),
              ("invert_x", "bool"), ("invert_y", "bool"), ("curve", "enum:curve")]
CUSTOM_KEYS = [("mode", "enum:custom_mode"), ("start_position", "int"), ("end_position", "int"), ("strength", "int"),
               ("secondary_strength", "int"), ("frequency", "int")]
TRIGGER_KEYS = [("deadzone", "int"), ("hair_trigger", "int")]
TURBO_KEYS = [("enabled", "bool"), ("target", "enum:pad_button"), ("rate_hz", "int")]


class Mismatch(Exception):
    pass


def expect(cond, where, what):
    if not cond:
        raise Mismatch(f"{where}: {what}")


def widen(bits_text):
    return struct.unpack("<f", struct.pack("<I", int(bits_text, 16)))[0]


def check_f32(value, bits_text, where):
    want = widen(bits_text)
    expect(isinstance(value, float), where, f"not a float: {value!r}")
    if math.isnan(want):
        expect(math.isnan(value), where, f"{value!r} != nan")
        return
    # bit-for-bit: keeps the sign of zero and the exact widened value
    expect(struct.pack("<d", value) == struct.pack("<d", want), where, f"{value!r} != {want!r}")


def check_value(value, model, kind, where):
    if kind == "bool":
        expect(value is model, where, f"{value!r} != {model!r}")
    elif kind == "int":
        expect(type(value) is int and value == model, where, f"{value!r} != {model!r}")
    elif kind == "f32":
        check_f32(value, model, where)
    elif kind.startswith("enum:"):
        expect(value == ENUMS[kind[5:]][model], where, f"{value!r} != {ENUMS[kind[5:]][model]!r}")
    elif kind == "rgb":
        expect(value == model, where, f"{value!r} != {model!r}")
    elif kind == "stick":
        check_record(value, model, STICK_KEYS, where)
    elif kind == "custom":
        check_record(value, model, CUSTOM_KEYS, where)
    elif kind == "trigger":
        check_record(value, model, TRIGGER_KEYS, where)
    elif kind == "turbo":
        check_record(value, model, TURBO_KEYS, where)
    elif kind == "button_map":
        expect(list(value) == BUTTONS, where, f"keys {list(value)}")
        for key, target in zip(BUTTONS, model):
            expect(value[key] == ENUMS["pad_button"][target], f"{where}.{key}", f"{value[key]!r}")
    elif kind == "action_map":
        check_actions(value, model, where)
    else:
        raise AssertionError(kind)


TABLE_KINDS = {"stick", "custom", "trigger", "turbo", "button_map", "action_map"}


def layout_order(keys):
    """The text holds a table's plain values first and its sub-tables after, each in key order."""
    return [k for k, kind in keys if kind not in TABLE_KINDS] + [k for k, kind in keys if kind in TABLE_KINDS]


def check_record(table, model, keys, where):
    expect(isinstance(table, dict), where, "not a table")
    expect(list(table) == layout_order(keys), where, f"keys {list(table)}")
    for key, kind in keys:
        check_value(table[key], model[key], kind, f"{where}.{key}")


def check_actions(table, actions, where):
    written = [b for b, a in zip(BUTTONS, actions) if a["kind"] != 0]
    expect(list(table) == written, where, f"keys {list(table)} != {written}")
    for button, action in zip(BUTTONS, actions):
        if action["kind"] == 0:
            continue
        entry = table[button]
        at = f"{where}.{button}"
        expect(len(entry) == 1, at, f"{entry!r}")
        if action["kind"] == 1:
            check_record(entry["Key"], action, [("vk", "int"), ("modifiers", "int"), ("hold", "bool")], f"{at}.Key")
        elif action["kind"] == 2:
            expect(entry == {"Media": ENUMS["media"][action["media"]]}, at, f"{entry!r}")
        else:
            macro = entry["Macro"]
            # len is a plain value, so it stands before the sections of the steps
            expect(list(macro) == ["len", "steps"], at, f"keys {list(macro)}")
            expect(macro["len"] == action["len"], at, "len")
            expect(len(macro["steps"]) == 8, at, "step count")
            for n, (step, want) in enumerate(zip(macro["steps"], action["steps"])):
                check_record(step, want, [("vk", "int"), ("modifiers", "int"), ("delay_ms", "int")], f"{at}.steps[{n}]")


def check_config(doc, model, where):
    expect(list(doc) == ROOT_KEYS, where, f"root keys {list(doc)}")
    expect(doc["active_profile"] == model["active_profile"], where, "active_profile")
    for key in ROOT_KEYS[1:-1]:
        kind = "int" if key in ("bt_idle_disconnect_mins", "dsu_port", "dsx_udp_port") else "bool"
        check_value(doc[key], model[key], kind, f"{where}.{key}")
    expect(len(doc["profiles"]) == len(model["profiles"]), where, "profile count")
    for n, (table, profile) in enumerate(zip(doc["profiles"], model["profiles"])):
        at = f"{where}.profiles[{n}]"
        keys = ["name"] + (["linked_exe"] if profile["linked_exe"] is not None else []) + ["settings"]
        expect(list(table) == keys, at, f"keys {list(table)}")
        expect(table["name"] == profile["name"], at, f"name {table['name']!r} != {profile['name']!r}")
        if profile["linked_exe"] is not None:
            expect(table["linked_exe"] == profile["linked_exe"], at, "linked_exe")
        check_record(table["settings"], profile["settings"], PROFILE_KEYS, f"{at}.settings")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--generator", required=True)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--seed", type=int, default=20240611)
    args = parser.parse_args()

    work = pathlib.Path(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    run = subprocess.run([args.generator, str(args.count), str(work), str(args.seed)], capture_output=True, text=True)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        print("config_gen reported round-trip failures", file=sys.stderr)
        return 1

    failures = 0
    checked = 0
    for toml_path in sorted(work.glob("config_*.toml")):
        raw = toml_path.read_bytes()
        model = json.loads(toml_path.with_suffix(".json").read_text(encoding="utf-8"))
        try:
            expect(b"\r" not in raw and raw.endswith(b"\n") and not raw.startswith(b"\xef\xbb\xbf"), toml_path.name,
                   "line endings or byte-order mark")
            check_config(tomllib.loads(raw.decode("utf-8")), model, toml_path.name)
        except (Mismatch, tomllib.TOMLDecodeError, KeyError, TypeError) as e:
            failures += 1
            print(f"MISMATCH {e}", file=sys.stderr)
        checked += 1
    expect_count = args.count
    if checked != expect_count:
        print(f"expected {expect_count} files, found {checked}", file=sys.stderr)
        return 1
    print(f"{checked} settings files checked with tomllib, {failures} mismatches")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
