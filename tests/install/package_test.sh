#!/bin/sh
# The Debian package: CPack makes doslayer_VERSION_amd64.deb from the staging tree; its
# control fields name the libraries it needs and recommend those it opens when first needed; dpkg installs it into a scratch root (its own
# database, so the machine's is never touched); and the program it installed runs a script.
#
#   package_test.sh SOURCE_FOLDER WORK_FOLDER
set -eu
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cpack --config "$source/build/staging/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
version=$(sed -n 's/^#define DOSLAYER_VERSION_STRING "\(.*\)"/\1/p' "$source/include/doslayer/doslayer.h")
deb="$work/doslayer_${version}_amd64.deb"
[ -f "$deb" ] || { echo "no $deb:"; ls "$work"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in console-data libc6 libstdc++6 zlib1g; do
  printf '%s' "$depends" | grep -q "$needed" || { echo "Depends lacks $needed"; exit 1; }
done
# The libraries opened at run time when first needed are recommended, never depended on.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
for wanted in libsdl2-2.0-0 libpng16-16 libarchive13; do
  printf '%s' "$recommends" | grep -q "$wanted" || { echo "Recommends lacks $wanted"; exit 1; }
  printf '%s' "$depends" | grep -q "$wanted" && { echo "Depends names $wanted"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = "doslayer" ] || { echo "the package is not named doslayer"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "the package's version is not $version"; exit 1; }

# dpkg -i into a scratch root. The dependencies are this machine's, which the scratch root
# does not have, so they are checked above and forced here.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null \
  -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" -s doslayer | grep -q "^Status: install ok installed" ||
  { echo "dpkg does not see the package installed"; exit 1; }
for file in usr/bin/doslayer usr/include/doslayer/doslayer.h usr/share/man/man1/doslayer.1 \
  usr/share/doslayer/demo/main.lua usr/share/doslayer/uikit/ui.lua \
  usr/share/doc/doslayer/host-interface.md; do
  [ -e "$root/$file" ] || { echo "the package does not install /$file"; exit 1; }
done
ls "$root"/usr/lib*/libdoslayer.so.1 "$root"/usr/lib*/*/libdoslayer.so.1 2>/dev/null | grep -q . ||
  { echo "the package does not install libdoslayer.so.1"; exit 1; }

# `doslayer run` from the installed package.
cat >"$work/check.lua" <<'END'
VID_INIT()
ABOX(0, 0, 4, 30)
ATSAY(2, 2, "from the package")
print(pc.text(2))
END
"$root/usr/bin/doslayer" run --frontend=headless "$work/check.lua" >"$work/run.out"
grep -q "from the package" "$work/run.out" || { echo "doslayer run printed:"; cat "$work/run.out"; exit 1; }
"$root/usr/bin/doslayer" --version | grep -qF "doslayer $version"
echo "the package installs and runs"
