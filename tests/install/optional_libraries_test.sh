#!/bin/sh
# The libraries only some runs need (SDL2 for the window and live sound, libpng for PNG
# screenshots, libarchive for archive listings) are opened when first needed, never linked:
#  - neither the program nor libdoslayer.so needs one of them, or any window-system, sound or
#    other library they bring (readelf's NEEDED and ldd's whole closure);
#  - on a machine without them (tests/support/without_libraries.sh covers them with empty files
#    in a private mount namespace) a headless run, a text screenshot and the manager's list
#    work; a window, a PNG screenshot and an archive listing fail with a message that names the
#    missing library; a C host linking libdoslayer.so runs headless without SDL2.
# Runs against the packages of packaging/build-debs.sh, unpacked into the work folder.
#
#   optional_libraries_test.sh SOURCE_FOLDER DEB_FOLDER WORK_FOLDER
set -u
source=$1 debs=$2 work=$3
rm -rf "$work"
mkdir -p "$work/root"
version=$(sed -n 's/^#define DOSLAYER_VERSION_STRING "\(.*\)"/\1/p' "$source/include/doslayer/doslayer.h")
for package in "$debs"/libdoslayer[0-9]*_"$version"_*.deb "$debs"/doslayer_"$version"_*.deb; do
  dpkg-deb -x "$package" "$work/root" || { echo "cannot unpack $package"; exit 1; }
done
program=$work/root/usr/bin/doslayer
library=$(find "$work/root" -name 'libdoslayer.so.[0-9]*' -type f | head -1)
[ -x "$program" ] && [ -n "$library" ] || { echo "the packages hold no program or library"; exit 1; }
without=$source/tests/support/without_libraries.sh
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

optional='SDL|X11|xcb|Xext|Xcursor|Xi\.|Xrandr|wayland|xkbcommon|decor|drm|gbm|pulse|asound|sndfile|archive|png|xml2|icu|lzma|zstd|bz2|nettle'
for file in "$program" "$library"; do
  needed=$(readelf -d "$file" | awk '/NEEDED/ { print $NF }' | tr -d '[]')
  echo "$file needs:" $needed
  if printf '%s\n' "$needed" | grep -Eq "$optional"; then fail "$file links an optional library"; fi
  loaded=$(ldd "$file" | awk '{ print $1 }' | grep -E "$optional")
  [ -z "$loaded" ] || fail "$file loads at start: $loaded"
done

# Each check runs under without_libraries.sh; 77 there means no mount namespace here.
hide() {
  "$without" libSDL2-2.0.so.0 libpng16.so.16 libarchive.so.13 -- "$@"
}
probe=$(hide true 2>&1)
status=$?
if [ "$status" -eq 77 ]; then
  echo "$probe"
  [ $failures -eq 0 ] || exit 1
  exit 77
fi
[ "$status" -eq 0 ] || fail "the libraries cannot be hidden: $probe"

hello=$source/examples/lua/hello.lua
hide "$program" run --frontend=headless --screenshot="$work/hello.txt" "$hello" \
  >"$work/headless.out" 2>&1 || fail "a headless run failed: $(cat "$work/headless.out")"
grep -qF "Hello from doslayer vga" "$work/headless.out" || fail "the headless run printed: $(cat "$work/headless.out")"
grep -qF "Hello from doslayer vga" "$work/hello.txt" || fail "the text screenshot lacks the greeting"

expect_refused() {
  what=$1 message=$2
  shift 2
  if hide "$@" >"$work/refused.out" 2>&1; then
    fail "$what worked without its library"
  elif ! grep -qF "$message" "$work/refused.out"; then
    fail "$what did not say '$message': $(cat "$work/refused.out")"
  fi
}
expect_refused "a window" "cannot open a window: SDL2 cannot be loaded" \
  "$program" run --frontend=window --sound=off "$hello"
expect_refused "a PNG screenshot" "libpng cannot be loaded" \
  "$program" run --frontend=headless --screenshot="$work/hello.png" "$hello"

# The manager on its sample board: the list works, an archive listing says why it cannot.
"$source/manager/copy-sample.sh" "$work/board"
manager() {
  hide "$program" run --frontend=headless --drive=C:"$work/board" "$source/manager/main.lua" \
    'C:\BBS\AREAS.CFG' "$@"
}
manager list 1 >"$work/list.out" 2>&1 || fail "the manager's list failed: $(cat "$work/list.out")"
grep -qF "LISTER.ZIP" "$work/list.out" || fail "the manager's list lacks LISTER.ZIP: $(cat "$work/list.out")"
if manager archive 1 LISTER.ZIP >"$work/archive.out" 2>&1; then
  fail "an archive listing worked without libarchive"
elif ! grep -qF "libarchive cannot be loaded" "$work/archive.out"; then
  fail "the archive listing did not say why: $(cat "$work/archive.out")"
fi

# A C host of libdoslayer.so, headless, where SDL2 alone is missing (it writes a PNG).
mkdir -p "$work/files"
printf 'notes of the file area\n' >"$work/files/NOTES.TXT"
cc -std=c99 -o "$work/box_host" "$source/examples/c/box_host.c" -I"$source/include" "$library"
LD_LIBRARY_PATH=$(dirname "$library") "$without" libSDL2-2.0.so.0 -- \
  "$work/box_host" "$work/files" "$work/box.png" >"$work/box.out" 2>&1 ||
  fail "the C host failed without SDL2: $(cat "$work/box.out")"
grep -qF "Hello from a C host" "$work/box.out" || fail "the C host printed: $(cat "$work/box.out")"

[ $failures -eq 0 ] || exit 1
echo "nothing links the optional libraries, and runs that do not need them work without them"
