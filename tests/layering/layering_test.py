#!/usr/bin/env python3
"""Checks every #include of the C++ tree against the levels of docs/architecture.md.

A file may include files of its own folder and of folders of lower levels; an include of a
folder of the same or a higher level, or of a folder the table does not name, is an error.
Tests (tests/) and benchmarks (bench/) may include anything and are not read.

  layering_test.py ROOT           checks the tree at ROOT; exit 1 with a line per fault
  layering_test.py --self-test    plants an upward and a sideways include in a copy of the
                                  tree (ROOT given after it) and fails unless both are caught
"""
import os
import re
import shutil
import sys
import tempfile

SOURCE_ROOTS = ("src", "hosts", "frontends", "cli", "manager")
EXTENSIONS = (".cpp", ".hpp", ".c", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
TABLE_ROW = re.compile(r"^\|\s*(\d+)\s*\|([^|]*)\|")


def read_levels(root):
    """Folder -> level, from the table under '## Levels' in docs/architecture.md."""
    levels = {}
    in_section = False
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as document:
        for line in document:
            if line.startswith("## "):
                in_section = line.strip() == "## Levels"
                continue
            match = TABLE_ROW.match(line) if in_section else None
            if match:
                for folder in re.findall(r"`([^`]+)`", match.group(2)):
                    levels[folder.strip("/")] = int(match.group(1))
    if not levels:
        sys.exit("docs/architecture.md has no '## Levels' table")
    return levels


def folder_of(path, levels):
    """The table's folder that holds `path` (relative to the root), the longest that fits."""
    best = None
    for folder in levels:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(root, including, name):
    """The repository path an include names: beside the including file, under src/, or under
    the root, as the build's include paths find it; None for a generated or system file."""
    for candidate in (os.path.join(os.path.dirname(including), name), os.path.join("src", name),
                      name):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def faults(root):
    levels = read_levels(root)
    found = []
    for top in SOURCE_ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file_name in sorted(files):
                if not file_name.endswith(EXTENSIONS):
                    continue
                path = os.path.relpath(os.path.join(folder, file_name), root)
                home = folder_of(path, levels)
                if home is None:
                    found.append(f"{path}: its folder is not in the levels table")
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for name in INCLUDE.findall(text):
                    target = resolve(root, path, name)
                    if target is None:
                        continue
                    there = folder_of(target, levels)
                    if there is None:
                        found.append(f'{path}: includes "{name}", whose folder is not in the table')
                    elif there != home and levels[there] >= levels[home]:
                        way = "up" if levels[there] > levels[home] else "sideways"
                        found.append(f'{path}: includes "{name}" {way}: {home} (level '
                                     f"{levels[home]}) -> {there} (level {levels[there]})")
    return found


def self_test(root):
    planted = {
        "src/pc/core/clock.cpp": '#include "pc/machine/machine.hpp"\n',
        "src/layer/video/cells.cpp": '#include "layer/interrupt/interrupt.hpp"\n',
    }
    with tempfile.TemporaryDirectory() as copy:
        for top in SOURCE_ROOTS + ("docs",):
            shutil.copytree(os.path.join(root, top), os.path.join(copy, top),
                            ignore=shutil.ignore_patterns("*.png", "sample", "*.lua"))
        if faults(copy):
            print("the copy has faults before anything is planted:", *faults(copy), sep="\n  ")
            return 1
        for path, line in planted.items():
            with open(os.path.join(copy, path), "a", encoding="utf-8") as source:
                source.write(line)
        caught = faults(copy)
    missed = [path for path in planted if not any(fault.startswith(path + ":") for fault in caught)]
    for path in missed:
        print(f"a planted include in {path} was not caught")
    return 1 if missed or len(caught) != len(planted) else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        return self_test(sys.argv[2])
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = faults(sys.argv[1])
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
