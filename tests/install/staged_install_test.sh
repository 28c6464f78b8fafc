#!/bin/sh
# The install as a user gets it: `cmake --install` of the staging tree (build_staging.sh) into a staging folder
# (DESTDIR), then, against that staged tree only:
#  - the C host of examples/c, built with nothing but `pkg-config --cflags --libs doslayer`,
#    maps a drive, changes into it, locks a real file, draws a box, types a key and reads it
#    back through INT 16h, reads the screen and writes a PNG; and the same linked statically;
#  - the CMake consumer of examples/cmake finds the package (find_package(doslayer));
#  - the installed program runs the first Lua script of examples/lua;
#  - the installed demo and manager find the UI kit installed beside them, started from
#    another folder;
#  - the man page names every option of `doslayer --help`.
#
#   staged_install_test.sh SOURCE_FOLDER WORK_FOLDER
set -eu
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
DESTDIR="$work/stage" cmake --install "$source/build/staging" --prefix /usr >"$work/install.log"
prefix="$work/stage/usr"
pc=$(find "$prefix" -name doslayer.pc)
[ -n "$pc" ] || { echo "no doslayer.pc was installed"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
for file in "$prefix/bin/doslayer" "$prefix/include/doslayer/doslayer.h" "$libdir/libdoslayer.a" \
  "$libdir/cmake/doslayer/doslayerConfig.cmake" "$prefix/share/man/man1/doslayer.1" \
  "$prefix/share/doc/doslayer/host-interface.md" "$prefix/share/doslayer/demo/main.lua" \
  "$prefix/share/doslayer/demo/files" "$prefix/share/doslayer/examples/c/box_host.c" \
  "$prefix/share/doslayer/manager/main.lua" "$prefix/share/doslayer/uikit/ui.lua"; do
  [ -e "$file" ] || { echo "not installed: $file"; exit 1; }
done
soname=$(objdump -p "$libdir/libdoslayer.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libdoslayer.so.1" ] || { echo "the soname is '$soname'"; exit 1; }

# A file area with a file to lock.
mkdir -p "$work/files"
printf 'notes of the file area\n' >"$work/files/NOTES.TXT"

# The C host, built with pkg-config alone.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/box_host" "$prefix/share/doslayer/examples/c/box_host.c" \
  $(pkg-config --cflags --libs doslayer)
check_run() {
  name=$1
  shift
  if ! "$@" "$work/files" "$work/$name.png" >"$work/$name.out" 2>&1; then
    echo "$name failed:"
    cat "$work/$name.out"
    exit 1
  fi
  for expected in "DOSLOCK(5, 0, 0, 16) = 0" "the host sees the region locked" \
    "INT 16h read 2D78" "Hello from a C host" "the corner is C9 in 1E"; do
    grep -qF "$expected" "$work/$name.out" || {
      echo "$name did not print: $expected"
      cat "$work/$name.out"
      exit 1
    }
  done
  [ "$(head -c 4 "$work/$name.png" | tail -c 3)" = "PNG" ] || { echo "$name wrote no PNG"; exit 1; }
}
LD_LIBRARY_PATH="$libdir" check_run box_host "$work/box_host"

# Linked statically: the archive, and what pkg-config --static names besides it.
static_libraries=$(pkg-config --static --libs-only-l doslayer | sed 's/-ldoslayer//')
# shellcheck disable=SC2046,SC2086
cc -std=c99 -o "$work/box_host_static" "$prefix/share/doslayer/examples/c/box_host.c" \
  $(pkg-config --cflags doslayer) "$libdir/libdoslayer.a" $static_libraries
if ldd "$work/box_host_static" | grep -q libdoslayer; then
  echo "the static build links libdoslayer.so"
  exit 1
fi
check_run box_host_static "$work/box_host_static"

# The CMake consumer.
cmake -S "$prefix/share/doslayer/examples/cmake" -B "$work/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log"
cmake --build "$work/consumer" >>"$work/consumer.log"
LD_LIBRARY_PATH="$libdir" check_run consumer "$work/consumer/box_host"
check_run consumer_static "$work/consumer/box_host_static"

# The installed program and the first Lua script.
"$prefix/bin/doslayer" run --frontend=headless "$prefix/share/doslayer/examples/lua/hello.lua" \
  >"$work/hello.out"
grep -qF "Hello from doslayer vga" "$work/hello.out" || { echo "hello.lua:"; cat "$work/hello.out"; exit 1; }

# The manager's sample board copies out of the installed tree.
"$prefix/share/doslayer/manager/copy-sample.sh" "$work/board"
[ -f "$work/board/BBS/AREAS.CFG" ] || { echo "copy-sample.sh copied no board"; ls -R "$work/board"; exit 1; }

# The installed demo draws its main menu, and the manager the files of the board's first area,
# both on the UI kit installed beside them, started from a folder that is neither's.
(cd "$work" && "$prefix/bin/doslayer" run --frontend=headless --screenshot="$work/menu.txt" \
  "$prefix/share/doslayer/demo/main.lua" --menu >"$work/menu.out" 2>&1) ||
  { echo "the installed demo failed:"; cat "$work/menu.out"; exit 1; }
grep -qF "Box gallery" "$work/menu.txt" || { echo "the installed demo drew:"; cat "$work/menu.txt"; exit 1; }
(cd "$work" && "$prefix/bin/doslayer" run --frontend=headless --drive=C:"$work/board" \
  --screenshot="$work/files.txt" "$prefix/share/doslayer/manager/screens.lua" 'C:\BBS\AREAS.CFG' \
  --show-area=1 >"$work/files.out" 2>&1) ||
  { echo "the installed manager failed:"; cat "$work/files.out"; exit 1; }
grep -qF "LISTER.ZIP" "$work/files.txt" || { echo "the installed manager drew:"; cat "$work/files.txt"; exit 1; }

# The man page tells of every option the program has.
for option in $("$prefix/bin/doslayer" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$prefix/share/man/man1/doslayer.1" ||
    { echo "the man page does not tell of $option"; exit 1; }
done
echo "the staged install works"
