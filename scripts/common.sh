# Shared by scripts/run and scripts/test: install what a fresh Debian 12
# machine lacks, then configure and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache
  qt6-base-dev libasound2-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-mono fonts-dejavu-core
  xvfb xdotool xclip x11-apps xterm
  dpkg-dev desktop-file-utils lintian man-db
  python3 dbus-daemon at-spi2-core python3-dbus
  python3-pyte tmux bash procps htop dialog nano vim-tiny less
  gcc-arm-none-eabi qemu-system-arm
)

# The 32-bit x86 build: a cross compiler, Debian's i386 libraries installed
# beside the native ones, and qemu-i386 to run its tests on kernels that do
# not run 32-bit programs themselves.
I386_PACKAGES=(
  g++-i686-linux-gnu qemu-user
  qt6-base-dev:i386 libasound2-dev:i386 libx11-dev:i386 libgtest-dev:i386
)

install_missing() {
  # One query for all packages: a query per package costs seconds on a busy
  # machine, and scripts/run pays it at every start. Both name forms are
  # listed so that "name:i386" matches an installed foreign package.
  local installed missing=()
  installed=" $({ dpkg-query -W -f='${db:Status-Status}:${Package} ${db:Status-Status}:${binary:Package} ' "$@" 2>/dev/null || true; } | tr ' ' '\n' |
    sed -n 's/^installed://p' | tr '\n' ' ') "
  for p in "$@"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The build folders are configured from the presets of CMakePresets.json:
# native (build/), i386 (build-i386/), fuzz (build-fuzz/), tsan (build-tsan/).
# Warnings are errors in all of them.

# configure PRESET [DIR]: DIR replaces the preset's folder.
configure() {
  local preset=$1 dir=${2:-}
  (cd "$ROOT" && cmake --preset "$preset" ${dir:+-B "$dir"} >/dev/null)
}

# build PRESET [TARGET...]: configure the preset's folder, then build what is
# named (everything when nothing is).
build() {
  local preset=$1
  shift
  configure "$preset"
  (cd "$ROOT" && cmake --build --preset "$preset" --parallel "$(nproc)" ${1:+--target "$@"})
}

# build_targets DIR TARGET...: only what is named (the program and the demo
# board build in a fraction of the time the whole test suite takes), in DIR,
# a folder of the native preset.
build_targets() {
  local dir=$1
  shift
  # A configured folder reconfigures itself when a CMakeLists.txt changes.
  [ -f "$dir/build.ninja" ] || configure native "$dir"
  cmake --build "$dir" --parallel "$(nproc)" --target "$@"
}

# Stages of a long command, each timed. `stage NAME COMMAND...` runs one;
# `beside NAME COMMAND...` starts one in the background, its output kept
# until `join NAME` prints it and returns its status; `stage_times`
# (scripts/test's exit trap) prints when each stage started and how long it
# took, and ends the background stages still running.
STAGE_DIR=""
STAGES_STARTED=$SECONDS
declare -A STAGE_PIDS=()

# note_stage NAME STARTED TOOK ("-" while it runs)
note_stage() {
  [ -n "$STAGE_DIR" ] || STAGE_DIR=$(mktemp -d)
  echo "$1 $(($2 - STAGES_STARTED)) $3" >>"$STAGE_DIR/times"
}

stage() {
  local name=$1 started=$SECONDS status=0
  shift
  echo "== $name"
  note_stage "$name" "$started" -
  "$@" || status=$?
  [ $status -ne 0 ] || note_stage "$name" "$started" $((SECONDS - started))
  return $status
}

beside() {
  local name=$1
  shift
  [ -n "$STAGE_DIR" ] || STAGE_DIR=$(mktemp -d)
  # A process group of its own (job control), so that it can be ended
  # whole: ctest, the tests and their X servers.
  set -m
  "$@" >"$STAGE_DIR/$name.log" 2>&1 &
  STAGE_PIDS[$name]=$!
  set +m
}

join() {
  local name=$1 status=0
  wait "${STAGE_PIDS[$name]}" || status=$?
  unset "STAGE_PIDS[$name]"
  cat "$STAGE_DIR/$name.log"
  [ $status -eq 0 ] || echo "== $name failed (exit status $status)"
  return $status
}

stage_times() {
  local pid name
  for name in "${!STAGE_PIDS[@]}"; do
    pid=${STAGE_PIDS[$name]}
    kill -TERM -- "-$pid" 2>/dev/null && echo "== $name: ended unfinished; its output:" && cat "$STAGE_DIR/$name.log"
  done
  [ -n "$STAGE_DIR" ] || return 0
  if [ -f "$STAGE_DIR/times" ]; then
    echo "== times (stage, started after, took)"
    # A stage's second line holds its time; one with only its first failed
    # or was ended.
    awk '{ took[$1] = $3; start[$1] = $2; if (!($1 in seen)) { seen[$1] = 1; order[n++] = $1 } }
         END { for (i = 0; i < n; i++) printf "%-12s %5d s %7s\n", order[i], start[order[i]],
                 took[order[i]] == "-" ? "failed" : took[order[i]] " s" }' "$STAGE_DIR/times"
  fi
  printf '%-12s %15d s\n' total $((SECONDS - STAGES_STARTED))
  rm -rf "$STAGE_DIR"
}

# The demo board: tools/demo-device on a pseudo-terminal, published as a
# symbolic link. start_demo_device BINARY LINK LOG starts it, waits for the
# link and sets DEMO_PID; stop_demo_device ends it (the board removes its
# link as it goes).
DEMO_PID=""

start_demo_device() {
  local binary=$1 link=$2 log=$3
  "$binary" "$link" >"$log" 2>&1 &
  DEMO_PID=$!
  local tries=0
  until [ -L "$link" ]; do
    if ! kill -0 "$DEMO_PID" 2>/dev/null || [ $tries -ge 100 ]; then
      echo "The demo board did not start:" >&2
      cat "$log" >&2
      stop_demo_device
      return 1
    fi
    sleep 0.05
    tries=$((tries + 1))
  done
}

stop_demo_device() {
  [ -n "$DEMO_PID" ] || return 0
  kill -TERM "$DEMO_PID" 2>/dev/null || true
  wait "$DEMO_PID" 2>/dev/null || true
  DEMO_PID=""
}

# write_demo_settings FILE PORT: a settings file that names PORT at 115200 as
# the last port, so Ctrl+Space connects at once. The other lines of an earlier
# file are kept, so font, colour and volume chosen in the demo stay.
write_demo_settings() {
  local file=$1 port=$2
  mkdir -p "$(dirname "$file")"
  if [ "$(head -n 1 "$file" 2>/dev/null)" = "v4b" ] && [ "$(wc -l <"$file")" -eq 24 ]; then
    local kept
    kept=$(awk -v port="$port" 'NR == 2 { print port; next } NR == 3 { print 115200; next } { print }' "$file")
    printf '%s\n' "$kept" >"$file"
    return 0
  fi
  printf '%s\n' v4b "$port" 115200 Monospace 12 7 0 50 \
    0x000000 0x000080 0x008000 0x008080 0x800000 0x800080 0x808000 0xC0C0C0 \
    0x808080 0x0000FF 0x00FF00 0x00FFFF 0xFF0000 0xFF00FF 0xFFFF00 0xFFFFFF >"$file"
}
