#!/usr/bin/env bash
# Makes the Debian package from a build folder, unpacks it into a scratch root
# (dpkg -x) and checks what an install puts on the machine: the program, its
# desktop entry and icon, and the package's fields.
#
#   tests/package/test_deb.sh BUILD_DIR [CPACK]
set -euo pipefail

build=${1:?usage: test_deb.sh BUILD_DIR [CPACK]}
cpack=${2:-cpack}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "PASS $what"
    passed=$((passed + 1))
  else
    echo "FAIL $what"
    failed=$((failed + 1))
  fi
}

if ! (cd "$build" && "$cpack" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL cpack -G DEB"
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/kestrix64_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL expected one kestrix64 package, found: ${debs[*]:-none}"
  exit 1
fi
deb=${debs[0]}
root=$work/root
dpkg -x "$deb" "$root"

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
# A package named as a whole in Depends, with or without a version.
depends_on() { [[ ", $depends," =~ ,\ $1(\ \([^\)]*\))?, ]]; }
is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; }
libraries_resolve() { ldd "$1" >"$work/ldd.txt" 2>&1 && ! grep -q "not found" "$work/ldd.txt"; }
has_line() { grep -qxF "$2" "$1"; }
well_formed_svg() { python3 -c 'import sys, xml.etree.ElementTree as E; sys.exit(E.parse(sys.argv[1]).getroot().tag != "{http://www.w3.org/2000/svg}svg")' "$1"; }
files_are() {
  local listed
  listed=$(cd "$root" && find . -type f | sort | tr '\n' ' ')
  [ "$listed" = "$1" ] || { echo "  files: $listed"; return 1; }
}

check "package name is kestrix64" [ "$(field Package)" = kestrix64 ]
check "package has a maintainer" [ -n "$(field Maintainer)" ]
check "package has a description" [ -n "$(field Description)" ]
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libasound2; do
  check "Depends names $lib" depends_on "$lib"
done

program=$root/usr/bin/Kestrix64
check "program installed as usr/bin/Kestrix64, executable" [ -f "$program" -a -x "$program" ]
check "program is an ELF file" is_elf "$program"
check "every library of the program is found" libraries_resolve "$program"

desktop=$root/usr/share/applications/kestrix64.desktop
check "desktop entry starts Kestrix64" has_line "$desktop" "Exec=Kestrix64"
check "desktop entry is not a terminal program" has_line "$desktop" "Terminal=false"
check "desktop entry categories" has_line "$desktop" "Categories=Development;Electronics;"
check "desktop entry names the icon" has_line "$desktop" "Icon=kestrix64"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry validates" desktop-file-validate "$desktop"
fi

icon=$root/usr/share/icons/hicolor/scalable/apps/kestrix64.svg
check "icon is a well-formed SVG" well_formed_svg "$icon"

check "nothing else is installed" files_are \
  "./usr/bin/Kestrix64 ./usr/share/applications/kestrix64.desktop ./usr/share/icons/hicolor/scalable/apps/kestrix64.svg "

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
