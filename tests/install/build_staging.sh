#!/bin/sh
# Builds what is installed (the program and both libraries) in the staging tree (the preset of
# that name: no optimisation and no tests, so it builds quickly), configuring it first when
# needed. The install tests install and package this tree. DOSLAYER_JOBS sets the jobs.
#
#   build_staging.sh SOURCE_FOLDER
set -eu
cd "$1"
[ -f build/staging/CMakeCache.txt ] || cmake --preset staging >/dev/null
cmake --build build/staging -j "${DOSLAYER_JOBS:-2}" --target doslayer doslayer_shared doslayer_static
