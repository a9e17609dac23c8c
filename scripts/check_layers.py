#!/usr/bin/env python3
"""Fails when a project include crosses the allowed edges between the modules under src/.

Every `#include "module/..."` in src/<module>/ must name the module itself or one it may use
(ALLOWED below). src/main.cpp may include anything; tests, benchmarks, fuzzers and tools are not
checked. The heavy library headers stay where they belong (CONFINED below). A folder under src/
without a row fails too, so a new module has to say where it sits.

Usage: check_layers.py [repository root]   (default: the parent of this script's folder)
"""

import pathlib
import re
import sys

DOMAIN = {"hid", "protocol", "config"}
BASE = {"platform", "common"}

# module -> the modules it may include (besides itself). Arrows point down only; modules on the
# service level may use one another only along the few edges named here.
ALLOWED = {
    "common": set(),
    "platform": {"common"},
    # Report formats: byte layouts only, no settings, no devices.
    "protocol": {"common"},
    # An opened controller builds and writes the output report, and reads the calibration.
    "hid": {"protocol"} | BASE,
    # The settings model, file and store (the store writes through platform).
    "config": BASE,
    # Services.
    "engine": DOMAIN | BASE,
    "emu": DOMAIN | BASE | {"engine", "vigem"},  # targets take the engine's PadState and feedback types
    "vigem": DOMAIN | BASE | {"engine"},
    "cloak": DOMAIN | BASE | {"engine"},  # the HidHide cloak is the engine's CloakControl
    "tray": DOMAIN | BASE | {"engine"},
    "updater": DOMAIN | BASE,
    "drivers": DOMAIN | BASE | {"updater"},  # installers download through the updater
    # The executable's icon, manifest, version information and load configuration.
    "resources": set(),
    # Start-up: the steps before the window and what they hand to it.
    "app": {"engine", "emu", "vigem", "cloak", "tray", "updater", "drivers"} | DOMAIN | BASE,
    # The UI framework knows nothing of the product.
    "gui": BASE,
    # The main window: everything below it.
    "ui": {"gui", "app", "engine", "emu", "vigem", "cloak", "tray", "updater", "drivers"} | DOMAIN | BASE,
}

# Library headers and the files that alone may include them.
CONFINED = [
    (re.compile(r"^toml\+\+/"), {"src/config/toml_reader.h"}),
    (re.compile(r"^spdlog/"), {"src/common/log.cpp"}),
    (re.compile(r"^opus"), {"src/engine/bt_audio/bt_audio_codec.cpp"}),
    (re.compile(r"^pulse/"), {"src/platform/posix/capture_volume.cpp", "src/platform/posix/loopback_capture.cpp",
                              "src/platform/posix/pulse_connection.h", "src/platform/posix/pulse_connection.cpp"}),
    # The toml++ wrapper is the config reader's own.
    (re.compile(r"^config/toml_reader\.h$"), {"src/config/reader.cpp"}),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl"}


def check_table():
    """The table itself must name only known modules and have no cycle."""
    problems = []
    for module, uses in ALLOWED.items():
        for used in uses - ALLOWED.keys():
            problems.append(f"table: {module} may use unknown module {used}")
    state = {}

    def visit(module, path):
        if state.get(module) == "done":
            return
        if state.get(module) == "open":
            problems.append("table: cycle " + " -> ".join(path + [module]))
            return
        state[module] = "open"
        for used in sorted(ALLOWED.get(module, ())):
            visit(used, path + [module])
        state[module] = "done"

    for module in sorted(ALLOWED):
        visit(module, [])
    return problems


def check_sources(root):
    problems = []
    src = root / "src"
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in ALLOWED:
            problems.append(f"src/{folder.name}: no row in the layer table")
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        parts = path.relative_to(src).parts
        module = parts[0] if len(parts) > 1 else None  # None: a file directly in src/ (main.cpp)
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            for pattern, owners in CONFINED:
                if pattern.search(target) and rel not in owners:
                    problems.append(f"{rel}:{number}: {target} may only be included by {', '.join(sorted(owners))}")
            if kind != '"' or "/" not in target or module is None:
                continue
            used = target.split("/", 1)[0]
            if used == module:
                continue
            if used == "..":
                problems.append(f"{rel}:{number}: relative include {target} leaves its module")
            elif used not in ALLOWED:
                problems.append(f"{rel}:{number}: {target} names no module")
            elif used not in ALLOWED.get(module, set()):
                problems.append(f"{rel}:{number}: {module} may not include {target} ({module} -> {used})")
    return problems


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check_table() + check_sources(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layer check: {len(problems)} problem(s)")
        return 1
    print("layer check: every include follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
