#!/bin/sh
# The packages of build-debs.sh in the distribution's shape:
#  - lintian reports no error and no warning;
#  - each package is what its name says (the shared library alone; the development files; the
#    program with its data and documents), no file is in two, each has its copyright and
#    changelog, and the control fields tie them together (the exact version between the
#    development files and the library, shlibs and symbols allowing later versions, the
#    ldconfig trigger, the program's and the library's dependencies);
#  - the shared library and the program carry the hardening of dpkg-buildflags (stack
#    protector, fortified functions, read-only relocations bound at once, a position-
#    independent program);
#  - the shipped libraries export and define only the header's functions, and the static one
#    holds machine code.
#
#   package_shape_test.sh SOURCE_FOLDER DEBS_FOLDER WORK_FOLDER
set -eu
source=$1 debs=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
version=$(sed -n 's/^#define DOSLAYER_VERSION_STRING "\(.*\)"/\1/p' "$source/include/doslayer/doslayer.h")
abi=$(sed -n 's/^#define DOSLAYER_ABI_VERSION \([0-9]*\)/\1/p' "$source/include/doslayer/doslayer.h")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
architecture=$(dpkg-architecture -qDEB_HOST_ARCH)
fail() {
  echo "$*"
  exit 1
}
deb() { echo "$debs/${1}_${version}_$architecture.deb"; }
for package in libdoslayer$abi libdoslayer-dev doslayer; do
  [ -f "$(deb $package)" ] || fail "no $(deb $package)"
done

if ! lintian --fail-on error,warning "$(deb libdoslayer$abi)" "$(deb libdoslayer-dev)" \
  "$(deb doslayer)" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian found errors or warnings"
fi
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reported the above"

# Each package's files, and the files only it has.
library=usr/lib/$multiarch
contents() { dpkg-deb --fsys-tarfile "$(deb "$1")" | tar -t | sed 's|^\./||' | grep -v -e '/$' -e '^$' | sort; }
for package in libdoslayer$abi libdoslayer-dev doslayer; do contents $package >"$work/$package.files"; done
expect() {
  package=$1
  shift
  for pattern in "$@"; do
    grep -qx "$pattern" "$work/$package.files" || fail "$package lacks $pattern"
  done
}
expect libdoslayer$abi "$library/libdoslayer\.so\.$abi" "$library/libdoslayer\.so\.$abi\..*" \
  "usr/share/doc/libdoslayer$abi/copyright" "usr/share/doc/libdoslayer$abi/changelog\.gz"
grep -v "^usr/share/doc/" "$work/libdoslayer$abi.files" | grep -v "^$library/libdoslayer\.so\.$abi" &&
  fail "libdoslayer$abi holds more than the shared library"
expect libdoslayer-dev usr/include/doslayer/doslayer\.h "$library/libdoslayer\.so" \
  "$library/libdoslayer\.a" "$library/pkgconfig/doslayer\.pc" \
  "$library/cmake/doslayer/doslayerConfig\.cmake" usr/share/man/man3/libdoslayer\.3\.gz \
  usr/share/doc/libdoslayer-dev/copyright usr/share/doc/libdoslayer-dev/changelog\.gz
expect doslayer usr/bin/doslayer usr/share/man/man1/doslayer\.1\.gz \
  usr/share/doslayer/demo/main\.lua usr/share/doslayer/uikit/ui\.lua \
  usr/share/doslayer/manager/main\.lua usr/share/doslayer/manager/sample/BBS/AREAS\.CFG \
  usr/share/doslayer/examples/c/box_host\.c usr/share/doslayer/examples/c/value_host\.c \
  'usr/share/doc/doslayer/host-interface\.md.*' usr/share/doc/doslayer/copyright \
  usr/share/doc/doslayer/changelog\.gz
grep -q "libdoslayer" "$work/doslayer.files" && fail "the program's package holds the library"
sort "$work"/*.files | uniq -d | grep -v "^usr/share/doc/$" >"$work/shared.files" || true
[ -s "$work/shared.files" ] && fail "files in two packages: $(cat "$work/shared.files")"

# The copyright file is machine-readable, the changelog the release's.
dpkg-deb --fsys-tarfile "$(deb doslayer)" | tar -xO ./usr/share/doc/doslayer/copyright |
  head -1 | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
dpkg-deb --fsys-tarfile "$(deb doslayer)" | tar -xO ./usr/share/doc/doslayer/changelog.gz |
  gzip -dc | head -1 | grep -q "^doslayer ($version) " || fail "the changelog is not at $version"

# Control fields.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
[ "$(field libdoslayer$abi Multi-Arch)" = same ] || fail "libdoslayer$abi is not Multi-Arch: same"
[ "$(field libdoslayer-dev Multi-Arch)" = same ] || fail "libdoslayer-dev is not Multi-Arch: same"
[ "$(field libdoslayer-dev Depends)" = "libdoslayer$abi (= $version)" ] ||
  fail "libdoslayer-dev depends on '$(field libdoslayer-dev Depends)'"
field doslayer Maintainer | grep -qE '^[^<]+ <[^@ ]+@[^> ]+>$' || fail "the maintainer has no address"
# The program carries Lua and the C++ run time; SDL2, libpng and libarchive are opened when
# first needed, so they are recommended and never depended on (docs/host-interface.md).
for needed in console-data libc6 zlib1g; do
  field doslayer Depends | grep -q "$needed" || fail "doslayer does not depend on $needed"
done
for needed in libc6 libstdc++6 zlib1g; do
  field libdoslayer$abi Depends | grep -q "$needed" || fail "libdoslayer$abi does not depend on $needed"
done
for optional in libsdl2-2.0-0 libpng16-16 libarchive13; do
  field doslayer Recommends | grep -q "$optional" || fail "doslayer does not recommend $optional"
  field doslayer Depends | grep -q "$optional" && fail "doslayer depends on $optional"
done
for optional in libsdl2-2.0-0 libpng16-16; do
  field libdoslayer$abi Recommends | grep -q "$optional" ||
    fail "libdoslayer$abi does not recommend $optional"
  field libdoslayer$abi Depends | grep -q "$optional" && fail "libdoslayer$abi depends on $optional"
done
dpkg-deb -e "$(deb libdoslayer$abi)" "$work/control"
grep -qx "libdoslayer $abi libdoslayer$abi (>= $version)" "$work/control/shlibs" ||
  fail "shlibs: $(cat "$work/control/shlibs")"
grep -qx "libdoslayer.so.$abi libdoslayer$abi #MINVER#" "$work/control/symbols" ||
  fail "no symbols file for libdoslayer.so.$abi"
grep -qx "activate-noawait ldconfig" "$work/control/triggers" || fail "no ldconfig trigger"
for script in postinst postrm preinst prerm; do
  [ -e "$work/control/$script" ] && grep -q ldconfig "$work/control/$script" &&
    fail "the $script script calls ldconfig"
done

# Hardening, read from the binaries as shipped.
mkdir -p "$work/files"
for package in libdoslayer$abi libdoslayer-dev doslayer; do dpkg-deb -x "$(deb $package)" "$work/files"; done
shared=$(ls "$work/files/$library"/libdoslayer.so.$abi.*)
for binary in "$shared" "$work/files/usr/bin/doslayer"; do
  name=$(basename "$binary")
  readelf -d "$binary" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "$name: relocations not bound at once"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$name: no read-only relocations"
  nm -D "$binary" | grep -q ' U __stack_chk_fail' || fail "$name: no stack protector"
  nm -D "$binary" | grep -qE ' U __[a-z]+_chk@' || fail "$name: no fortified functions"
done
readelf -h "$work/files/usr/bin/doslayer" | grep -q 'Type: *DYN' || fail "the program is not PIE"

# The libraries' symbols, and code in the static one.
python3 "$source/tests/library/exported_symbols_test.py" "$shared" \
  "$work/files/$library/libdoslayer.a" "$source/include/doslayer/doslayer.h" "$abi" --no-unique \
  --symbols "$source/debian/libdoslayer$abi.symbols"
text=$(size "$work/files/$library/libdoslayer.a" | awk 'NR == 2 {print $1}')
[ "$text" -gt 100000 ] || fail "libdoslayer.a holds $text bytes of code"
objdump -h "$work/files/$library/libdoslayer.a" | grep -q '\.gnu\.lto' &&
  fail "libdoslayer.a holds link-time optimisation sections"
echo "the packages are in the distribution's shape"
