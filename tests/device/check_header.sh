#!/bin/sh
# check_header.sh SOURCE_DIR COMPILER LANGUAGE [FLAGS...]
# Compiles the device header through header_check.c as C99 or C++ with every
# warning an error. With NM set, the object must also leave nothing
# undefined: the library needs no C library, no libgcc helper and no
# floating point.
set -eu
src=$1 compiler=$2 language=$3
shift 3
obj=$(mktemp /tmp/k64-header-check.XXXXXX)
trap 'rm -f "$obj"' EXIT
case $language in
  c99) std="-x c -std=c99" ;;
  c++) std="-x c++ -std=c++11" ;;
  *) echo "check_header.sh: unknown language '$language'" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
"$compiler" $std -Wall -Wextra -Werror -pedantic -Wconversion -Wshadow -O2 -I "$src/device" "$@" \
  -c "$src/tests/device/header_check.c" -o "$obj"
if [ -n "${NM:-}" ]; then
  undefined=$("$NM" -u "$obj")
  if [ -n "$undefined" ]; then
    echo "the header needs symbols a bare board does not have:" >&2
    echo "$undefined" >&2
    exit 1
  fi
fi
echo "$compiler $language $*: clean"
