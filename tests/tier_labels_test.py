#!/usr/bin/env python3
"""Every test of the build tree carries exactly one tier label, one of the tiers given, so that
a run by tiers (`./dev test --quick`) leaves no test out by accident.

    tier_labels_test.py BUILD_FOLDER TIER...
"""
import json
import subprocess
import sys

build, tiers = sys.argv[1], set(sys.argv[2:])

listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                         capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]

faults = []
for test in tests:
    labels = []
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            labels = prop["value"]
    given = [label for label in labels if label in tiers]
    others = [label for label in labels if label not in tiers]
    if len(given) != 1 or others:
        faults.append(f"{test['name']}: labels {labels or 'none'}")

if faults:
    print(f"tests without exactly one tier label of {sorted(tiers)}:")
    print("\n".join(faults))
    sys.exit(1)
print(f"{len(tests)} tests, each in one tier")
