#!/bin/sh
# Builds the Debian packages (libdoslayer1, libdoslayer-dev, doslayer) as a distribution does:
# dpkg-buildpackage over debian/ in a copy of the source tree, so that the tree itself stays
# clean. The copy is OUTPUT/doslayer-VERSION (its build folder, obj-*, stays for a look after);
# the packages and the build's log (OUTPUT/build.log) land in OUTPUT.
#
#   build-debs.sh SOURCE_FOLDER OUTPUT_FOLDER [JOBS]    (JOBS: DOSLAYER_JOBS, else 2)
set -eu
source=$(cd "$1" && pwd)
mkdir -p "$2"
output=$(cd "$2" && pwd)
jobs=${3:-${DOSLAYER_JOBS:-2}}
version=$(sed -n 's/^#define DOSLAYER_VERSION_STRING "\(.*\)"/\1/p' "$source/include/doslayer/doslayer.h")
changelog_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
  echo "debian/changelog is at $changelog_version, the header at $version: add a changelog entry" >&2
  exit 1
fi

tree="$output/doslayer-$version"
rm -rf "$tree" "$output"/*.deb "$output"/*.ddeb "$output"/*.buildinfo "$output"/*.changes
mkdir -p "$tree"
# The files of the source tree: git's list in a checkout (tracked and new, not ignored), else
# everything but the build folders.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for file; do [ -e "$file" ] && printf "%s\n" "$file"; done' sh |
    tar -cf - --no-recursion -T -) | tar -xf - -C "$tree"
else
  (cd "$source" && tar -cf - --exclude=./build --exclude=./.git --exclude=./.cache .) |
    tar -xf - -C "$tree"
fi

# No debug symbol packages: the tests and the users need the three packages only.
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs noautodbgsym" \
  dpkg-buildpackage --build=binary --no-sign) >"$output/build.log" 2>&1; then
  tail -n 60 "$output/build.log"
  echo "the package build failed; its log is $output/build.log" >&2
  exit 1
fi
ls "$output"/*.deb
