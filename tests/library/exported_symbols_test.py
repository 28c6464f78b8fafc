#!/usr/bin/env python3
"""The shared library exports exactly the functions its header declares, each under the
binary interface's version node; the static library defines no other global symbol either
(but the unique ones, "u", of C++ inline variables, which the linker merges by name).

    exported_symbols_test.py SHARED_LIBRARY STATIC_LIBRARY HEADER ABI_VERSION
"""
import re
import subprocess
import sys

library, archive, header, abi_version = sys.argv[1:5]

with open(header, encoding="utf-8") as source:
    text = source.read()
# Comments go first, so a name mentioned in one is no declaration.
text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
# A declaration: a return type, then the name and "(". A pointer typedef's name follows "(*".
declared = set(re.findall(r"(?<![(*\w])\s*\**\b(doslayer_\w+)\s*\(", text))
declared -= set(re.findall(r"\(\s*\*\s*(doslayer_\w+)\s*\)", text))

listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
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
    if exported[name] != f"DOSLAYER_{abi_version}":
        problems.append(f"{name} is exported as version '{exported[name]}'")
archive_listing = subprocess.run(["nm", "-g", "--defined-only", archive], check=True,
                                 capture_output=True, text=True).stdout
archive_globals = set()
for line in archive_listing.splitlines():
    fields = line.split()
    if len(fields) == 3 and fields[1] != "u":
        archive_globals.add(fields[2])
for name in sorted(declared - archive_globals):
    problems.append(f"declared but not in the static library: {name}")
for name in sorted(archive_globals - declared):
    problems.append(f"global in the static library but not declared: {name}")
if not declared:
    problems.append("no function found in the header")
for problem in problems:
    print(problem)
print(f"{len(declared)} functions declared, {len(exported)} symbols exported")
sys.exit(1 if problems else 0)
