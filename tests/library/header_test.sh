#!/bin/sh
# The header compiles alone, with every warning as an error, in each C standard from C89 and
# each C++ standard from C++98, with GCC and with Clang.
#
#   header_test.sh INCLUDE_FOLDER
set -eu
include=$1
failed=0
check() {
  compiler=$1 language=$2 standard=$3
  if ! printf '#include <doslayer/doslayer.h>\n' |
    "$compiler" -x "$language" "-std=$standard" -Wall -Wextra -Wpedantic -Werror -fsyntax-only \
      -I"$include" - 2>"${TMPDIR:-/tmp}/doslayer-header.$$"; then
    echo "$compiler -std=$standard:"
    cat "${TMPDIR:-/tmp}/doslayer-header.$$"
    failed=1
  fi
}
for compiler in gcc clang-14; do
  for standard in c89 c99 c11 c17; do check "$compiler" c "$standard"; done
done
for compiler in g++ clang++-14; do
  for standard in c++98 c++11 c++14 c++17 c++20; do check "$compiler" c++ "$standard"; done
done
rm -f "${TMPDIR:-/tmp}/doslayer-header.$$"
[ "$failed" -eq 0 ] && echo "the header compiles alone in C89-C17 and C++98-C++20"
exit "$failed"
