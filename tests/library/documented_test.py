#!/usr/bin/env python3
"""Every function the header declares is named in each of the documents given (the C
interface's page in docs/, the libdoslayer(3) manual page), as a whole word.

    documented_test.py HEADER DOCUMENT...
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from header_functions import declared_functions  # noqa: E402

header, documents = sys.argv[1], sys.argv[2:]
declared = declared_functions(header)
problems = []
for document in documents:
    with open(document, encoding="utf-8") as source:
        text = source.read()
    for name in sorted(declared):
        if not re.search(r"(?<!\w)" + re.escape(name) + r"(?!\w)", text):
            problems.append(f"{document} does not tell of {name}")
for problem in problems:
    print(problem)
print(f"{len(declared)} functions, {len(documents)} documents")
sys.exit(1 if problems else 0)
