#!/usr/bin/env python3
"""Reads a settings file with tomllib and prints the active profile's settings as key=value lines
(Python's own spelling of the values), for the page tests to compare."""

import sys
import tomllib

with open(sys.argv[1], "rb") as f:
    data = tomllib.load(f)
active = data.get("active_profile")
profiles = data.get("profiles", [])
chosen = next((p for p in profiles if p.get("name") == active), profiles[0] if profiles else None)
if chosen is None:
    sys.exit("no profile")
settings = chosen.get("settings", chosen)
for key, value in settings.items():
    if not isinstance(value, dict):
        print(f"{key}={value}")
