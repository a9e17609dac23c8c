#!/usr/bin/env python3
"""Fails when a project include crosses the allowed edges between the modules under src/.

Every `#include "module/..."` in src/<module>/ must name the module itself or one it may use
(ALLOWED below). Inside a module whose folders are layered too (INNER below), an include of the
module's own files must follow that table as well. src/main.cpp may include anything; tests,
benchmarks, fuzzers and tools are not checked. The heavy library headers stay where they belong
(CONFINED below). A folder under src/ (or under a module with an INNER table) without a row fails
too, so a new module or folder has to say where it sits.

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

# module -> {inner folder -> the module's inner folders it may include (besides itself)}. "" is the
# files directly in the module's folder.
INNER = {
    "engine": {
        # The manager: sessions, bridges and the audio worker together.
        "": {"session", "bt_audio", "bridges"},
        # One controller's session and the records it shares with the worker and the bridges.
        "session": set(),
        # The Bluetooth audio worker runs against the session's contract.
        "bt_audio": {"session"},
        # The DSU and DSX servers read the sessions' snapshots and publish the mod override.
        "bridges": {"session"},
    },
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
    """The tables themselves must name only known modules and folders and have no cycle."""
    problems = find_table_problems("table", ALLOWED)
    for module, folders in INNER.items():
        if module not in ALLOWED:
            problems.append(f"table: inner folders of unknown module {module}")
        problems += find_table_problems(f"table of {module}", folders)
    return problems


def find_table_problems(name, table):
    problems = []
    for node, uses in table.items():
        for used in uses - table.keys():
            problems.append(f"{name}: {node or '(top)'} may use unknown {used}")
    state = {}

    def visit(node, path):
        if state.get(node) == "done":
            return
        if state.get(node) == "open":
            problems.append(f"{name}: cycle " + " -> ".join(n or "(top)" for n in path + [node]))
            return
        state[node] = "open"
        for used in sorted(table.get(node, ())):
            visit(used, path + [node])
        state[node] = "done"

    for node in sorted(table):
        visit(node, [])
    return problems


def check_sources(root):
    problems = []
    src = root / "src"
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in ALLOWED:
            problems.append(f"src/{folder.name}: no row in the layer table")
    for module, folders in INNER.items():
        for folder in sorted(p for p in (src / module).iterdir() if p.is_dir()):
            if folder.name not in folders:
                problems.append(f"src/{module}/{folder.name}: no row in the inner table of {module}")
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
                problems += check_inner(rel, number, parts, target)
                continue
            if used == "..":
                problems.append(f"{rel}:{number}: relative include {target} leaves its module")
            elif used not in ALLOWED:
                problems.append(f"{rel}:{number}: {target} names no module")
            elif used not in ALLOWED.get(module, set()):
                problems.append(f"{rel}:{number}: {module} may not include {target} ({module} -> {used})")
    return problems


def inner_folder(path_parts):
    """The folder inside the module of src/<module>/<folder>/<file>; "" for the module's own files."""
    return path_parts[1] if len(path_parts) > 2 else ""


def check_inner(rel, number, parts, target):
    """An include of the module's own files, against the module's inner table."""
    folders = INNER.get(parts[0])
    if folders is None:
        return []
    folder, used = inner_folder(parts), inner_folder(target.split("/"))
    if used == folder or used in folders.get(folder, set()):
        return []
    return [f"{rel}:{number}: {parts[0]}/{folder or '(top)'} may not include {target}"]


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
