#!/usr/bin/env bash
# Makes the Debian package from a build folder, unpacks it into a scratch root
# (dpkg -x) and checks what an install puts on the machine: the program, the
# demo board, the renderer, their manual pages, the desktop entry and icon, the copyright
# file, the changelog and the README, the device library with its examples, and the package's fields; then lintian
# must find no errors (its warnings are listed).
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
# gzip -9n, as Debian keeps manual pages and changelogs: no file name and no
# time stamp in the header (flags 0, mtime 0), best compression (XFL 2).
gzip_9n() {
  gzip -t "$1" 2>/dev/null &&
    [ "$(head -c 10 "$1" | od -An -tx1 | tr -d ' \n')" = 1f8b0800000000000203 ]
}
# A manual page that man renders without a warning and whose whatis entry (the
# NAME line that man -k and apropos show) names the page and says what it is.
man_page_renders() {
  local page=$1 name=$2 whatis
  MANWIDTH=1000 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" && [ ! -s "$work/man.err" ] ||
    { cat "$work/man.err"; return 1; }
  whatis=$(lexgrog "$page" | sed -n 's/^[^:]*: "\(.*\)"$/\1/p')
  [[ "$whatis" == "$name - "?* ]] || { echo "  whatis: $whatis"; return 1; }
}
rendered_names() { grep -qF -- "$1" "$work/man.txt"; }
# The copyright file in Debian's machine-readable format: the format line,
# and a Files paragraph with a copyright holder and a licence whose text
# follows.
machine_readable_copyright() {
  [ -f "$1" ] && python3 - "$1" <<'PY'
import sys
paragraphs = [p for p in open(sys.argv[1], encoding="utf-8").read().split("\n\n") if p.strip()]
fields = []
for p in paragraphs:
    f, key = {}, None
    for line in p.splitlines():
        if line.startswith((" ", "\t")) and key:
            f[key] += "\n" + line.strip()
        else:
            key, _, value = line.partition(":")
            f[key] = value.strip()
    fields.append(f)
header, files = fields[0], [f for f in fields if "Files" in f]
ok = (header.get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
      and any(f.get("Files") == "*" and f.get("Copyright") and f.get("License", "").count("\n") > 3 for f in files))
sys.exit(0 if ok else 1)
PY
}
# The changelog's newest entry is this package at this version.
changelog_matches_package() {
  gzip -dc "$1" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = "$(field Package)" ] &&
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ]
}
# The installed demo board starts, publishes its link and greets a terminal
# that opens it; SIGTERM ends it and takes the link away.
demo_board_answers() {
  local link=$work/demo-link pid banner
  "$1" "$link" >"$work/demo.out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
  banner=$(timeout 10 python3 - "$link" <<'PY'
import os, select, sys, termios, tty, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
termios.tcflush(fd, termios.TCIOFLUSH)
got, end = b"", time.monotonic() + 5
while b"demo> " not in got and time.monotonic() < end:
    if select.select([fd], [], [], 0.1)[0]:
        got += os.read(fd, 1024)
print(got.decode("latin-1"))
PY
  )
  kill -TERM "$pid" && wait "$pid" && [ ! -e "$link" ] && [[ "$banner" == *"Kestrix demo board"*"demo> "* ]]
}
# The installed renderer, without a display, draws a stream into a PNG and
# prints the screen's text.
renderer_draws() {
  local out=$work/render
  mkdir -p "$out"
  printf 'Hello, board\r\n\020INK 0 255 0 1\r\020LINE 0 0 100 100\r' |
    env -u DISPLAY -u WAYLAND_DISPLAY "$1" -o "$out/screen.png" --text >"$out/text.txt" 2>"$out/err.txt" &&
    [ ! -s "$out/err.txt" ] && [ "$(head -n 1 "$out/text.txt")" = "Hello, board" ] &&
    [ "$(head -c 8 "$out/screen.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    { cat "$out/err.txt"; return 1; }
}
# The device library as installed: the host example compiles from there with
# the header beside it, and its output draws through the renderer.
host_example_builds() {
  cc -std=c99 -Wall -Wextra -Werror -pedantic -I "$1" -o "$work/host_demo" "$1/examples/host/host_demo.c"
}
host_example_renders() {
  "$work/host_demo" | env -u DISPLAY -u WAYLAND_DISPLAY "$1" --text >"$work/host.txt" &&
    grep -q "Kestrix64 device library" "$work/host.txt"
}
lintian_finds_no_errors() {
  lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1
  local status=$?
  sed 's/^/  lintian: /' "$work/lintian.txt"
  [ $status -eq 0 ] && ! grep -q '^E: ' "$work/lintian.txt"
}
files_are() {
  local listed
  listed=$(cd "$root" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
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
check "desktop entry offers the Linux console action" has_line "$desktop" "Exec=Kestrix64 --linux-console"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry validates" desktop-file-validate "$desktop"
fi

icon=$root/usr/share/icons/hicolor/scalable/apps/kestrix64.svg
check "icon is a well-formed SVG" well_formed_svg "$icon"

demo=$root/usr/bin/kestrix64-demo-board
check "demo board installed as usr/bin/kestrix64-demo-board, executable" [ -f "$demo" -a -x "$demo" ]
check "demo board is an ELF file" is_elf "$demo"
check "every library of the demo board is found" libraries_resolve "$demo"
check "the installed demo board greets a terminal and ends on SIGTERM" demo_board_answers "$demo"

renderer=$root/usr/bin/kestrix64-render
check "renderer installed as usr/bin/kestrix64-render, executable" [ -f "$renderer" -a -x "$renderer" ]
check "renderer is an ELF file" is_elf "$renderer"
check "every library of the renderer is found" libraries_resolve "$renderer"
check "the installed renderer draws a PNG and prints the text without a display" renderer_draws "$renderer"

man1=$root/usr/share/man/man1
doc=$root/usr/share/doc/kestrix64
check "manual page Kestrix64(1) compressed with gzip -9n" gzip_9n "$man1/Kestrix64.1.gz"
check "Kestrix64(1) renders; its NAME says what Kestrix64 is" man_page_renders "$man1/Kestrix64.1.gz" Kestrix64
for named in Kestrix64.cfg Kestrix64.pal /sys/class/tty Ctrl+Space Alt+P --version -platform kestrix64-demo-board \
  /usr/share/doc/kestrix64/README.md.gz; do
  check "Kestrix64(1) names $named" rendered_names "$named"
done
check "the README that Kestrix64(1) names is installed" gzip -t "$doc/README.md.gz"
check "manual page kestrix64-demo-board(1) compressed with gzip -9n" gzip_9n "$man1/kestrix64-demo-board.1.gz"
check "kestrix64-demo-board(1) renders; its NAME says what the board is" \
  man_page_renders "$man1/kestrix64-demo-board.1.gz" kestrix64-demo-board
for named in /tmp/kestrix-demo HELP MOUSE QUIT --version "Kestrix64(1)"; do
  check "kestrix64-demo-board(1) names $named" rendered_names "$named"
done

check "manual page kestrix64-render(1) compressed with gzip -9n" gzip_9n "$man1/kestrix64-render.1.gz"
check "kestrix64-render(1) renders; its NAME says what the renderer is" \
  man_page_renders "$man1/kestrix64-render.1.gz" kestrix64-render
for named in --output --text --cursor --replies --font-size --palette --settings --version DISPLAY "Kestrix64(1)"; do
  check "kestrix64-render(1) names $named" rendered_names "$named"
done

check "copyright file in the machine-readable format" machine_readable_copyright "$doc/copyright"
check "changelog.gz (a native package's) compressed with gzip -9n" gzip_9n "$doc/changelog.gz"
check "changelog's newest entry is this package and version" changelog_matches_package "$doc/changelog.gz"

device=$root/usr/share/kestrix64/device
check "the installed device header and host example build where they are installed" \
  host_example_builds "$device"
check "the installed host example's picture comes out of the installed renderer" \
  host_example_renders "$renderer"
for named in /usr/share/kestrix64/device/kestrix64.h /usr/share/kestrix64/device/examples/ mps2-an385; do
  check "kestrix64-render(1) names $named" rendered_names "$named"
done

check "nothing else is installed" files_are \
  "./usr/bin/Kestrix64 ./usr/bin/kestrix64-demo-board ./usr/bin/kestrix64-render ./usr/share/applications/kestrix64.desktop ./usr/share/doc/kestrix64/README.md.gz ./usr/share/doc/kestrix64/changelog.gz ./usr/share/doc/kestrix64/copyright ./usr/share/icons/hicolor/scalable/apps/kestrix64.svg \
./usr/share/kestrix64/device/examples/arduino/kestrix64_demo/kestrix64_demo.ino ./usr/share/kestrix64/device/examples/demo_scene.h ./usr/share/kestrix64/device/examples/host/host_demo.c ./usr/share/kestrix64/device/examples/micropython/demo_scene.py ./usr/share/kestrix64/device/examples/micropython/kestrix64.py ./usr/share/kestrix64/device/examples/micropython/main.py ./usr/share/kestrix64/device/examples/qemu-mps2-an385/Makefile ./usr/share/kestrix64/device/examples/qemu-mps2-an385/board.h ./usr/share/kestrix64/device/examples/qemu-mps2-an385/main.c ./usr/share/kestrix64/device/examples/qemu-mps2-an385/mps2-an385.ld ./usr/share/kestrix64/device/examples/qemu-mps2-an385/startup.c ./usr/share/kestrix64/device/kestrix64.h \
./usr/share/man/man1/Kestrix64.1.gz ./usr/share/man/man1/kestrix64-demo-board.1.gz ./usr/share/man/man1/kestrix64-render.1.gz "

if command -v lintian >/dev/null; then
  check "lintian finds no errors" lintian_finds_no_errors
else
  echo "FAIL lintian is not installed (apt-get install lintian; scripts/test installs it)"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
