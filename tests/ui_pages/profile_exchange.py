#!/usr/bin/env python3
"""Two helpers for the Profiles page tests.

read FILE: reads one exported profile with tomllib and prints its root keys in order, then
name=, linked_exe= (when present) and the settings' emulation and lightbar colour.
write FILE: writes a one-profile document the way another program would, from a Python dict."""

import json
import sys
import tomllib


def toml_value(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float)):
        return repr(v)
    if isinstance(v, list):
        return "[" + ", ".join(toml_value(x) for x in v) + "]"
    return json.dumps(v)  # a basic string


def write(path):
    doc = {"name": "  Race\t", "linked_exe": "Race.exe", "comment": "ignored"}
    settings = {"emulation": "DualShock4", "lightbar_rgb": [200, 10, 30], "enable_rumble": False}
    lines = [f"{k} = {toml_value(v)}" for k, v in doc.items()]
    lines.append("")
    lines.append("[settings]")
    lines += [f"{k} = {toml_value(v)}" for k, v in settings.items()]
    text = "\n".join(lines) + "\n"
    tomllib.loads(text)  # what is written is TOML
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read(path):
    with open(path, "rb") as f:
        data = tomllib.load(f)
    print("keys=" + ",".join(data.keys()))
    print("name=" + data["name"])
    if "linked_exe" in data:
        print("linked_exe=" + data["linked_exe"])
    s = data["settings"]
    print("emulation=" + str(s.get("emulation")))
    print("lightbar_rgb=" + str(s.get("lightbar_rgb")))
    print("settings_keys=" + str(len(s)))


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2])
