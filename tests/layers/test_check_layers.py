#!/usr/bin/env python3
"""The layering checker on small trees made here: each case plants one break
of a two-layer rule (search below ui) and expects its line; the clean tree
passes."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).with_name("check_layers.py")
RULE = "layer search\nlayer ui\n"
CLEAN = {
    "search/engine.h": "#pragma once\n",
    "search/engine.cpp": '#include "search/engine.h"\n#include <vector>\n#include "local.h"\n',
    "ui/panel.h": '#pragma once\n#include "search/engine.h"\n',
    "search/CMakeLists.txt": "add_library(corvane_search STATIC engine.cpp)\n",
    "ui/CMakeLists.txt": "add_library(corvane_ui STATIC panel.cpp)\n"
                         "target_link_libraries(corvane_ui PUBLIC corvane_search)\n",
}


def run(files, rule=RULE):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        (root / "layers.txt").write_text(rule)
        done = subprocess.run([sys.executable, str(CHECKER), str(root), str(root / "layers.txt")],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_the_clean_tree_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)

    def test_each_break_is_named(self):
        cases = [
            ("an upward include", {"search/engine.cpp": '#include "ui/panel.h"\n'}, RULE,
             "search/engine.cpp includes ui/panel.h: ui is in a higher layer than search"),
            ("an include of a folder without a layer", {"ui/panel.h": '#include "tests/helper.h"\n'}, RULE,
             "ui/panel.h includes tests/helper.h: tests has no layer in the rule"),
            ("a source folder without a layer", {"book/book.cpp": "int x;\n"}, RULE,
             "book/book.cpp: its folder book/ has no layer in the rule"),
            ("an upward link", {"search/CMakeLists.txt": "add_library(corvane_search STATIC engine.cpp)\n"
                                "target_link_libraries(corvane_search\n  PUBLIC corvane_ui)\n"}, RULE,
             "corvane_search (search) links corvane_ui (ui), which is not below it"),
            ("an exception no longer needed", {}, RULE + "exception ui/panel.h search/engine.h\n",
             "the exception ui/panel.h -> search/engine.h is no longer needed"),
            ("a line the rule does not know", {}, RULE + "layr book\n",
             "not a line of the rule: layr book"),
        ]
        for name, change, rule, expected in cases:
            with self.subTest(name):
                code, out = run({**CLEAN, **change}, rule)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_a_listed_exception_lets_the_include_pass(self):
        code, out = run({**CLEAN, "search/engine.cpp": '#include "ui/panel.h"\n'},
                        RULE + "exception search/engine.cpp ui/panel.h\n")
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
