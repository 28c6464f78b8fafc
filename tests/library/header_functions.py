"""The functions include/doslayer/doslayer.h declares, for the tests that hold other files to
it (the exported symbols, the Debian symbols file, the manual pages and the documents)."""
import re


def declared_functions(header):
    with open(header, encoding="utf-8") as source:
        text = source.read()
    # Comments go first, so a name mentioned in one is no declaration.
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    # A declaration: a return type, then the name and "(". A pointer typedef's name follows "(*".
    declared = set(re.findall(r"(?<![(*\w])\s*\**\b(doslayer_\w+)\s*\(", text))
    declared -= set(re.findall(r"\(\s*\*\s*(doslayer_\w+)\s*\)", text))
    return declared
