#!/usr/bin/env python3
"""The layer check against small source trees: each case writes one include into a file and expects
the check to pass or to name the file."""

import importlib.util
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check_layers", ROOT / "scripts" / "check_layers.py")
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# The engine's folders as the tree has them, plus the modules the cases include.
ENGINE_FILES = [
    "engine/engine.h",
    "engine/session/session.h",
    "engine/bt_audio/bt_audio_worker.h",
    "engine/bridges/dsu.h",
]


def make_tree(root, includer, target):
    src = root / "src"
    for module in check_layers.ALLOWED:
        (src / module).mkdir(parents=True, exist_ok=True)
    for rel in ENGINE_FILES:
        path = src / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("#pragma once\n")
    (src / includer).write_text(f'#pragma once\n#include "{target}"\n')


class InnerFolders(unittest.TestCase):
    CASES = [
        # (file, include, passes)
        ("engine/session/session.h", "engine/bridges/dsu.h", False),
        ("engine/session/session.h", "engine/bt_audio/bt_audio_worker.h", False),
        ("engine/session/session.h", "engine/engine.h", False),
        ("engine/bridges/dsu.h", "engine/engine.h", False),
        ("engine/bt_audio/bt_audio_worker.h", "engine/bridges/dsu.h", False),
        ("engine/bridges/dsu.h", "engine/session/session.h", True),
        ("engine/bt_audio/bt_audio_worker.h", "engine/session/session.h", True),
        ("engine/engine.h", "engine/bridges/dsu.h", True),
        ("engine/session/session.h", "engine/session/snapshot.h", True),
        # Another module's folders are its own affair.
        ("ui/page.h", "engine/bridges/dsu.h", True),
    ]

    def test_cases(self):
        for includer, target, passes in self.CASES:
            with self.subTest(includer=includer, target=target), tempfile.TemporaryDirectory() as tmp:
                root = pathlib.Path(tmp)
                (root / "src" / pathlib.Path(includer).parent).mkdir(parents=True, exist_ok=True)
                make_tree(root, includer, target)
                problems = check_layers.check_sources(root)
                if passes:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith(f"src/{includer}:2: "), problems[0])

    def test_a_new_inner_folder_needs_a_row(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            make_tree(root, "engine/engine.h", "engine/session/session.h")
            (root / "src" / "engine" / "extras").mkdir()
            self.assertEqual(check_layers.check_sources(root),
                             ["src/engine/extras: no row in the inner table of engine"])

    def test_tables_have_no_cycle(self):
        self.assertEqual(check_layers.check_table(), [])
        self.assertEqual(check_layers.find_table_problems("t", {"": {"a"}, "a": {"b"}, "b": {"a"}}),
                         ["t: cycle (top) -> a -> b -> a"])


if __name__ == "__main__":
    sys.exit(unittest.main())
