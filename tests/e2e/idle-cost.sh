#!/usr/bin/env bash
# Idle cost of the running clock beside xclock's at the same size, in one private Xvfb display:
# CPU time per minute of the client and of the X server, and the client's resident memory.
#   tests/e2e/idle-cost.sh BUILD_DIR [SECONDS]     (default 60 seconds per program)
set -u
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${1:?usage: idle-cost.sh BUILD_DIR [SECONDS]}")
seconds=${2:-60}
source "$here/lib.sh"

work=$(mktemp -d /tmp/mirvado-idle.XXXXXX)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; e2e_stop_display; rm -rf "$work"; }
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
# User plus system CPU time of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/{print $2}' "/proc/$1/status"; }

# measure NAME: samples the running client $pid and the X server over $seconds.
measure() {
  local name=$1 c0 x0 c1 x1
  sleep 5  # past start-up
  c0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$E2E_XVFB_PID")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$E2E_XVFB_PID")
  awk -v n="$name" -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v t="$ticks" -v s="$seconds" -v rss="$(rss_kib "$pid")" 'BEGIN {
    cm = c * 1000 / t * 60 / s; xm = x * 1000 / t * 60 / s
    printf "%-8s client %7.0f ms/min  X server %7.0f ms/min  together %6.2f ms per second  RSS %6.1f MiB\n",
      n, cm, xm, (cm + xm) / 60, rss / 1024 }'
}

e2e_start_display || exit 1
echo "idle cost over $seconds s each, 448 x 448 client area, Xvfb $DISPLAY with openbox"

mkdir -p "$work/mirvado"
cp "$build/app/mirvado" "$work/mirvado/"
printf '[Main]\nSize=400\n' >"$work/mirvado/mirvado.INI"
( cd "$work/mirvado" && exec env LANG=C.UTF-8 ./mirvado ) &
pid=$!
e2e_wait_window "Tockvane 1.20" 15 >/dev/null || { echo "mirvado did not start"; exit 1; }
measure mirvado
kill "$pid"; wait "$pid" 2>/dev/null; pid=""

xclock -analog -update 1 -render -geometry 448x448 2>/dev/null &
pid=$!
e2e_wait_window xclock 15 >/dev/null || { echo "xclock did not start"; exit 1; }
measure xclock
