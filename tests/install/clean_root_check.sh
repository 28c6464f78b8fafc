#!/bin/sh
# Run inside a new minimal root that holds only the doslayer packages and their dependencies
# (and a C compiler with pkg-config): the program runs a script and the demo's menu, and the two
# C hosts of the examples build with `cc $(pkg-config --cflags --libs doslayer)` alone, the
# development packages of the libraries libdoslayer.a needs being absent, and run.
set -eu
fail() {
  echo "$*"
  exit 1
}
for absent in libpng-dev libsdl2-dev zlib1g-dev liblua5.4-dev; do
  dpkg -s "$absent" >/dev/null 2>&1 && fail "$absent is installed: the root is not clean"
done
for present in libdoslayer1 libdoslayer-dev doslayer; do
  dpkg -s "$present" | grep -q "^Status: install ok installed" || fail "$present is not installed"
done
work=$(mktemp -d)
doslayer --version
doslayer run --frontend=headless /usr/share/doslayer/examples/lua/hello.lua >"$work/hello.out"
grep -qF "Hello from doslayer vga" "$work/hello.out" || { cat "$work/hello.out"; fail "hello.lua"; }
(cd "$work" && doslayer run --frontend=headless --screenshot="$work/menu.txt" \
  /usr/share/doslayer/demo/main.lua --menu >"$work/menu.out" 2>&1) || { cat "$work/menu.out"; fail "the demo"; }
grep -qF "Box gallery" "$work/menu.txt" || fail "the demo drew no menu"

# The header's folder alone (or nothing, the compiler's own).
for flag in $(pkg-config --cflags doslayer); do
  [ "$(realpath -m "${flag#-I}")" = /usr/include ] || fail "pkg-config --cflags doslayer gives $flag"
done
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/value_host" /usr/share/doslayer/examples/c/value_host.c \
  $(pkg-config --cflags --libs doslayer) || fail "the value host did not build"
mkdir "$work/values"
"$work/value_host" "$work/values" | tee "$work/value_host.out"
for expected in 'FREAD read 30 bytes: "written through doslayer_callv"' "INKEY: 121, then 13"; do
  grep -qF "$expected" "$work/value_host.out" || fail "the value host did not print: $expected"
done
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/box_host" /usr/share/doslayer/examples/c/box_host.c \
  $(pkg-config --cflags --libs doslayer) || fail "the box host did not build"
mkdir "$work/box"
printf 'notes\n' >"$work/box/NOTES.TXT"
# A text picture: libpng is only recommended, so a root of the packages' dependencies alone has
# none, and a PNG picture is refused saying so.
"$work/box_host" "$work/box" "$work/box.txt" >"$work/box.out" || { cat "$work/box.out"; fail "the box host"; }
grep -qF "the corner is C9 in 1E" "$work/box.out" || fail "the box host drew no box"
grep -qF "Hello from a C host" "$work/box.txt" || fail "the box host's picture holds no box"
if "$work/box_host" "$work/box" "$work/box.png" >"$work/box-png.out" 2>&1; then
  fail "a PNG picture was written with no libpng in the root"
fi
grep -qF "libpng cannot be loaded" "$work/box-png.out" || { cat "$work/box-png.out"; fail "the PNG refusal"; }
rm -rf "$work"
echo "the packages work in a root that holds only them and their dependencies"
