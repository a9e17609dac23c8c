#!/usr/bin/env python3
"""The mark table the text bounds use, checked code point by code point against Python's
unicodedata: marks are non-starters and General_Category M, counted at both ends of each code
point's compatibility decomposition; a character that holds a letter leads with none."""

import pathlib
import re
import unicodedata
import unittest

TABLE = pathlib.Path(__file__).resolve().parents[2] / "src" / "gui" / "non_starter_table.inc"
ROW = re.compile(r"\{0x([0-9A-F]+), 0x([0-9A-F]+), (\d+), (\d+)\},")


def is_mark(c):
    return unicodedata.category(c)[0] == "M" or unicodedata.combining(c) > 0


def expected(code_point):
    chars = [is_mark(c) for c in unicodedata.normalize("NFKD", chr(code_point))]
    trailing = len(chars) - (max((i for i, m in enumerate(chars) if not m), default=-1) + 1)
    return (len(chars) if all(chars) else 0), trailing


class MarkTableTest(unittest.TestCase):
    def test_every_code_point(self):
        text = TABLE.read_text(encoding="utf-8")
        version = re.search(r"from Unicode ([\d.]+)", text).group(1)
        if version != unicodedata.unidata_version:
            self.skipTest(f"table from Unicode {version}, Python has {unicodedata.unidata_version}")
        table = {}
        previous_last = -1
        for first, last, leading, trailing in ROW.findall(text):
            first, last = int(first, 16), int(last, 16)
            self.assertGreater(first, previous_last, "ranges are sorted and apart")
            previous_last = last
            for code_point in range(first, last + 1):
                table[code_point] = (int(leading), int(trailing))
        for code_point in range(0x110000):
            if 0xD800 <= code_point <= 0xDFFF:
                continue
            self.assertEqual(table.get(code_point, (0, 0)), expected(code_point), hex(code_point))
        # The characters the bounds were made for.
        self.assertEqual(table[0x0E31], (1, 1))   # Thai vowel sign, combining class 0
        self.assertEqual(table[0x20DD], (1, 1))   # enclosing mark
        self.assertNotIn(0x0E33, table)           # Thai AM holds a letter after its mark
        self.assertNotIn(0xF6D1, table)           # private use: a mark only in some fonts


if __name__ == "__main__":
    unittest.main()
