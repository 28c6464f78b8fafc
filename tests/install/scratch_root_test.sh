#!/bin/sh
# The packages of build-debs.sh installed with dpkg -i into a scratch root (its own dpkg
# database, so the machine's is never touched), and used from there as a user would:
#  - pkg-config, seeing no .pc file but the root's, gives the header's folder alone and the
#    library, so the C hosts of examples/c build with `cc $(pkg-config --cflags --libs
#    doslayer)` and nothing else installed;
#  - the box host (its own host operations: a drive, CHDIR, DOSLOCK seen from the host as a real
#    lock, ABOX, a key through INT 16h, the screen, a PNG) runs linked with the shared library
#    and with the static one, each built by gcc, gcc -fno-lto and clang;
#  - the value host (doslayer_callv: SETCOLOR and a box in its colours, FCREATE, FWRITE, FREAD
#    by reference, DIRECTORY, PADR, INKEY) runs;
#  - the CMake consumer of examples/cmake finds the package (find_package(doslayer));
#  - the installed program runs the first Lua script of examples/lua, and the installed demo and
#    manager find the UI kit beside them, started from another folder;
#  - the man pages tell of every option of `doslayer --help` and every function of the header.
#
#   scratch_root_test.sh SOURCE_FOLDER DEBS_FOLDER WORK_FOLDER
set -eu
source=$1 debs=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
version=$(sed -n 's/^#define DOSLAYER_VERSION_STRING "\(.*\)"/\1/p' "$source/include/doslayer/doslayer.h")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
fail() {
  echo "$*"
  exit 1
}

# The packages' dependencies are this machine's, which the scratch root does not have: dpkg
# is told to go on without them.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null \
  -i "$debs"/libdoslayer*_"$version"_*.deb "$debs"/doslayer_"$version"_*.deb >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg could not install the packages"; }
for package in libdoslayer1 libdoslayer-dev doslayer; do
  dpkg --root="$root" -s $package | grep -q "^Status: install ok installed" ||
    fail "dpkg does not see $package installed"
done
prefix="$root/usr"
libdir="$prefix/lib/$multiarch"
examples="$prefix/share/doslayer/examples"

# pkg-config sees the root's .pc files alone.
export PKG_CONFIG_LIBDIR="$libdir/pkgconfig:$prefix/share/pkgconfig"
unset PKG_CONFIG_PATH
cflags=$(pkg-config --cflags doslayer) || fail "pkg-config --cflags doslayer failed"
# shellcheck disable=SC2086
set -- $cflags
[ $# -eq 1 ] && [ "$(realpath -m "${1#-I}")" = "$(realpath "$prefix/include")" ] ||
  fail "pkg-config --cflags gives '$cflags', not the header's folder alone"
pkg-config --libs doslayer >/dev/null || fail "pkg-config --libs doslayer failed"
static_libraries=$(pkg-config --static --libs-only-l doslayer | sed 's/-ldoslayer//')

# A file area with a file to lock.
mkdir -p "$work/files"
printf 'notes of the file area\n' >"$work/files/NOTES.TXT"
check_box_host() {
  name=$1
  shift
  if ! "$@" "$work/files" "$work/$name.png" >"$work/$name.out" 2>&1; then
    cat "$work/$name.out"
    fail "$name failed"
  fi
  for expected in "DOSLOCK(5, 0, 0, 16) = 0" "the host sees the region locked" \
    "INT 16h read 2D78" "Hello from a C host" "the corner is C9 in 1E"; do
    grep -qF "$expected" "$work/$name.out" || { cat "$work/$name.out"; fail "$name did not print: $expected"; }
  done
  [ "$(head -c 4 "$work/$name.png" | tail -c 3)" = "PNG" ] || fail "$name wrote no PNG"
}
for compiler in gcc "gcc -fno-lto" clang-14; do
  tag=$(printf '%s' "$compiler" | tr -c 'a-z0-9' '_')
  # shellcheck disable=SC2046,SC2086
  $compiler -std=c99 -Wall -Wextra -Werror -o "$work/box_shared_$tag" "$examples/c/box_host.c" \
    $(pkg-config --cflags --libs doslayer) || fail "$compiler could not build the shared box host"
  LD_LIBRARY_PATH="$libdir" check_box_host "box_shared_$tag" "$work/box_shared_$tag"
  # shellcheck disable=SC2046,SC2086
  $compiler -std=c99 -o "$work/box_static_$tag" "$examples/c/box_host.c" \
    $(pkg-config --cflags doslayer) "$libdir/libdoslayer.a" $static_libraries ||
    fail "$compiler could not link the static library"
  ldd "$work/box_static_$tag" | grep -q libdoslayer && fail "$compiler's static build links libdoslayer.so"
  check_box_host "box_static_$tag" "$work/box_static_$tag"
done

# The value host.
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/value_host" "$examples/c/value_host.c" \
  $(pkg-config --cflags --libs doslayer)
mkdir -p "$work/values"
LD_LIBRARY_PATH="$libdir" "$work/value_host" "$work/values" >"$work/value_host.out" 2>&1 ||
  { cat "$work/value_host.out"; fail "the value host failed"; }
for expected in "the colours were W/N,N/W,N/N,N/N,N/W" "the box is drawn in 1F" \
  "FWRITE wrote 30 bytes" 'FREAD read 30 bytes: "written through doslayer_callv"' \
  "DIRECTORY: LOG.TXT, 30 bytes" "PADR: [done......]" "INKEY: 121, then 13"; do
  grep -qF "$expected" "$work/value_host.out" || { cat "$work/value_host.out"; fail "the value host did not print: $expected"; }
done
[ "$(cat "$work/values/LOG.TXT")" = "written through doslayer_callv" ] || fail "the value host wrote no LOG.TXT"

# The CMake consumer, shared and static: the static target is there where pkg-config finds
# the libraries it needs, the development packages libdoslayer-dev recommends (this machine's).
env -u PKG_CONFIG_LIBDIR cmake -S "$examples/cmake" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "the CMake consumer did not build"; }
LD_LIBRARY_PATH="$libdir" check_box_host consumer "$work/consumer/box_host"
[ -x "$work/consumer/box_host_static" ] || fail "the CMake package gave no static target"
check_box_host consumer_static "$work/consumer/box_host_static"

# The installed program, its first Lua script, the demo and the manager.
"$prefix/bin/doslayer" --version | grep -qF "doslayer $version" || fail "doslayer --version"
"$prefix/bin/doslayer" run --frontend=headless "$examples/lua/hello.lua" >"$work/hello.out"
grep -qF "Hello from doslayer vga" "$work/hello.out" || { cat "$work/hello.out"; fail "hello.lua"; }
"$prefix/share/doslayer/manager/copy-sample.sh" "$work/board"
[ -f "$work/board/BBS/AREAS.CFG" ] || fail "copy-sample.sh copied no board"
(cd "$work" && "$prefix/bin/doslayer" run --frontend=headless --screenshot="$work/menu.txt" \
  "$prefix/share/doslayer/demo/main.lua" --menu >"$work/menu.out" 2>&1) ||
  { cat "$work/menu.out"; fail "the installed demo failed"; }
grep -qF "Box gallery" "$work/menu.txt" || { cat "$work/menu.txt"; fail "the installed demo drew no menu"; }
(cd "$work" && "$prefix/bin/doslayer" run --frontend=headless --drive=C:"$work/board" \
  --screenshot="$work/files.txt" "$prefix/share/doslayer/manager/screens.lua" 'C:\BBS\AREAS.CFG' \
  --show-area=1 >"$work/files.out" 2>&1) || { cat "$work/files.out"; fail "the installed manager failed"; }
grep -qF "LISTER.ZIP" "$work/files.txt" || { cat "$work/files.txt"; fail "the installed manager drew no files"; }

# The man pages.
gzip -dc "$prefix/share/man/man1/doslayer.1.gz" >"$work/doslayer.1"
for option in $("$prefix/bin/doslayer" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$work/doslayer.1" || fail "doslayer(1) does not tell of $option"
done
gzip -dc "$prefix/share/man/man3/libdoslayer.3.gz" >"$work/libdoslayer.3"
python3 "$source/tests/library/documented_test.py" "$prefix/include/doslayer/doslayer.h" "$work/libdoslayer.3"
echo "the packages install and work from a scratch root"
