#!/usr/bin/env python3
"""Checks the source tree against the dependency rule in cmake/layers.txt.

Every #include "folder/..." line of every source outside tests/, speed/ and
fuzz/ must point to the file's own unit or to a lower layer, and so must every
corvane_* link of a CMake target. Prints each break of the rule, one a line,
and exits 1 when there is any; exits 0 when the tree follows the rule.

Usage: check_layers.py <source root> [<rule file>]
(the rule file defaults to <source root>/cmake/layers.txt)
"""

import pathlib
import re
import sys

OUTSIDE_THE_RULE = {"tests", "speed", "fuzz", "training", "scripts", "cmake", "build"}
SOURCE_SUFFIXES = {".cpp", ".h", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
TARGET_DEFINITION = re.compile(r"\badd_(?:library|executable)\s*\(\s*([A-Za-z0-9_]+)")
TARGET_LINKS = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)", re.DOTALL)


class Rule:
    def __init__(self, path):
        self.layer_of = {}
        self.target_unit = {}
        self.exceptions = set()
        self.link_exceptions = set()
        self.problems = []
        layers = 0
        for number, line in enumerate(path.read_text().splitlines(), 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            kind, args = words[0], words[1:]
            if kind == "layer" and args:
                for unit in args:
                    self.layer_of[unit] = layers
                layers += 1
            elif kind == "target" and len(args) == 2:
                self.target_unit[args[0]] = args[1]
            elif kind == "exception" and len(args) == 2:
                self.exceptions.add((args[0], args[1]))
            elif kind == "link-exception" and len(args) == 2:
                self.link_exceptions.add((args[0], args[1]))
            else:
                self.problems.append(f"{path}:{number}: not a line of the rule: {line.strip()}")

    def allows(self, unit, target_unit):
        if unit == target_unit:
            return True
        if unit not in self.layer_of or target_unit not in self.layer_of:
            return False
        return self.layer_of[target_unit] < self.layer_of[unit]


def unit_of_file(relative, rule):
    """The unit a source file belongs to: the entry file itself, ui/qt, or its top folder."""
    text = relative.as_posix()
    if text in rule.layer_of:
        return text
    if text.startswith("ui/qt/"):
        return "ui/qt"
    return relative.parts[0]


def unit_of_header(header):
    if header.startswith("ui/qt/"):
        return "ui/qt"
    return header.split("/", 1)[0]


def source_folders(root):
    return sorted(p for p in root.iterdir()
                  if p.is_dir() and not p.name.startswith(".") and p.name not in OUTSIDE_THE_RULE
                  and not p.name.startswith("build"))


def check_includes(root, rule, broken, used_exceptions):
    for folder in source_folders(root):
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            unit = unit_of_file(relative, rule)
            if unit not in rule.layer_of:
                broken.append(f"{relative}: its folder {unit}/ has no layer in the rule")
                continue
            for header in INCLUDE.findall(path.read_text(errors="replace")):
                if "/" not in header:
                    continue
                target = unit_of_header(header)
                if rule.allows(unit, target):
                    continue
                key = (relative.as_posix(), header)
                if key in rule.exceptions:
                    used_exceptions.add(key)
                    continue
                if target not in rule.layer_of:
                    why = f"{target} has no layer in the rule"
                elif rule.layer_of[target] == rule.layer_of[unit]:
                    why = f"{target} is in the same layer as {unit}"
                else:
                    why = f"{target} is in a higher layer than {unit}"
                broken.append(f"{relative} includes {header}: {why}")


def cmake_targets(root):
    """Maps each target defined in a CMakeLists.txt under the rule to the folder defining it."""
    units = {}
    lists = []
    for folder in source_folders(root):
        for path in sorted(folder.rglob("CMakeLists.txt")):
            relative = path.parent.relative_to(root).as_posix()
            unit = "ui/qt" if relative.startswith("ui/qt") else relative.split("/", 1)[0]
            text = path.read_text()
            lists.append((path.relative_to(root), text))
            for name in TARGET_DEFINITION.findall(text):
                units[name] = unit
    return units, lists


def check_links(root, rule, broken, used_exceptions):
    units, lists = cmake_targets(root)
    units.update(rule.target_unit)
    for path, text in lists:
        for body in TARGET_LINKS.findall(text):
            words = body.split()
            if not words or words[0] not in units:
                continue
            user = words[0]
            for dependency in words[1:]:
                if dependency not in units:
                    continue
                if rule.allows(units[user], units[dependency]):
                    continue
                key = (user, dependency)
                if key in rule.link_exceptions:
                    used_exceptions.add(key)
                    continue
                broken.append(f"{path}: {user} ({units[user]}) links {dependency} ({units[dependency]}),"
                              f" which is not below it")


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    rule_path = pathlib.Path(argv[2]) if len(argv) == 3 else root / "cmake" / "layers.txt"
    if not rule_path.is_file():
        print(f"{rule_path}: the rule file is missing", file=sys.stderr)
        return 2
    rule = Rule(rule_path)
    broken = list(rule.problems)
    used_includes, used_links = set(), set()
    check_includes(root, rule, broken, used_includes)
    check_links(root, rule, broken, used_links)
    for file, header in sorted(rule.exceptions - used_includes):
        broken.append(f"{rule_path.name}: the exception {file} -> {header} is no longer needed: remove it")
    for user, dependency in sorted(rule.link_exceptions - used_links):
        broken.append(f"{rule_path.name}: the link exception {user} -> {dependency} is no longer needed: remove it")
    for line in broken:
        print(line)
    if broken:
        print(f"{len(broken)} break(s) of the dependency rule")
        return 1
    print("every include and link follows the dependency rule")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
