#!/bin/sh
# Copies the sample board (manager/sample) to a writable folder, for `./dev run` and the tests:
# the repository's copy is never changed. Every file gets the same stamp, 20 December 2026
# 09:30, so the board looks the same wherever it was checked out.
#
#   copy-sample.sh DESTINATION
set -eu
source=$(cd "$(dirname "$0")" && pwd)/sample
destination=$1
rm -rf "$destination"
mkdir -p "$destination"
cp -R "$source"/. "$destination"/
find "$destination" -type f -exec touch -t 202612200930 {} +
