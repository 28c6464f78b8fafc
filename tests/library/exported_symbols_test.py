#!/usr/bin/env python3
"""The shared library exports exactly the functions its header declares, each under the
binary interface's version node; the static library defines no other global symbol either.
A build tree's static library may keep GCC's unique symbols ("u", the project's constants and
a few of the standard library's, which the linker merges by name); the shipped one
(--no-unique) has none. With --symbols, the Debian symbols file lists exactly those functions.

    exported_symbols_test.py SHARED_LIBRARY STATIC_LIBRARY HEADER ABI_VERSION
                             [--no-unique] [--symbols SYMBOLS_FILE]
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from header_functions import declared_functions  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("library")
parser.add_argument("archive")
parser.add_argument("header")
parser.add_argument("abi_version")
parser.add_argument("--no-unique", action="store_true")
parser.add_argument("--symbols")
arguments = parser.parse_args()

declared = declared_functions(arguments.header)
node = f"DOSLAYER_{arguments.abi_version}"

listing = subprocess.run(["nm", "-D", "--defined-only", arguments.library], check=True,
                         capture_output=True, text=True).stdout
exported = {}
for line in listing.splitlines():
    fields = line.split()
    if len(fields) < 3:
        continue
    name, _, version = fields[2].partition("@@")
    if fields[1] == "A":  # the version node itself
        continue
    exported[name] = version

problems = []
for name in sorted(declared - exported.keys()):
    problems.append(f"declared but not exported: {name}")
for name in sorted(exported.keys() - declared):
    problems.append(f"exported but not declared: {name}")
for name in sorted(declared & exported.keys()):
    if exported[name] != node:
        problems.append(f"{name} is exported as version '{exported[name]}'")
archive_listing = subprocess.run(["nm", "-g", "--defined-only", arguments.archive], check=True,
                                 capture_output=True, text=True).stdout
archive_globals = set()
for line in archive_listing.splitlines():
    fields = line.split()
    if len(fields) == 3 and (fields[1] != "u" or arguments.no_unique):
        archive_globals.add(fields[2])
for name in sorted(declared - archive_globals):
    problems.append(f"declared but not in the static library: {name}")
for name in sorted(archive_globals - declared):
    problems.append(f"global in the static library but not declared: {name}")
if arguments.symbols:
    with open(arguments.symbols, encoding="utf-8") as symbols:
        listed = set(re.findall(r"^ (doslayer_\w+)@" + node + r" ", symbols.read(), flags=re.M))
    for name in sorted(declared - listed):
        problems.append(f"declared but not in {arguments.symbols}: {name}")
    for name in sorted(listed - declared):
        problems.append(f"in {arguments.symbols} but not declared: {name}")
if not declared:
    problems.append("no function found in the header")
for problem in problems:
    print(problem)
print(f"{len(declared)} functions declared, {len(exported)} symbols exported, "
      f"{len(archive_globals)} global in the static library")
sys.exit(1 if problems else 0)
