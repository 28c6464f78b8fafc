#!/bin/sh
# Runs a command as on a machine where some shared libraries are not installed: in a private
# mount namespace (unshare), every path the dynamic loader's cache gives for each named
# library is covered by an empty file, so that loading it (at start or with dlopen) fails as it
# would if it were missing. Nothing outside the command's own namespace changes. The command
# first checks that each library really cannot be loaded there.
#
#   without_libraries.sh SONAME... -- COMMAND [ARGUMENTS...]
#
# Exits 77 (skipped) when this host gives no mount namespace to this user.
set -eu
if [ "${DOSLAYER_WITHOUT_LIBRARIES_INSIDE:-}" != 1 ]; then
  command -v unshare >/dev/null 2>&1 || { echo "unshare is not installed: skipped"; exit 77; }
  unshare -r -m true 2>/dev/null || { echo "no mount namespace for this user: skipped"; exit 77; }
  DOSLAYER_WITHOUT_LIBRARIES_INSIDE=1 exec unshare -r -m sh "$0" "$@"
fi
unset DOSLAYER_WITHOUT_LIBRARIES_INSIDE
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
hidden=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  found=$(ldconfig -p | awk -v name="$1" '$1 == name { print $NF }')
  [ -n "$found" ] || { echo "without_libraries: $1 is not installed here to hide"; exit 1; }
  for path in $found; do mount --bind "$empty" "$path"; done
  hidden="$hidden $1"
  shift
done
[ $# -gt 0 ] && shift
for name in $hidden; do
  if python3 -c "import ctypes, sys; ctypes.CDLL(sys.argv[1])" "$name" 2>/dev/null; then
    echo "without_libraries: $name still loads"
    exit 1
  fi
done
"$@"
