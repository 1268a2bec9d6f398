#!/usr/bin/env bash
# Idle cost of the running Windows clock under wine64, in a private Xvfb display with openbox:
# CPU time per minute of the program, of wineserver, of Wine's other processes of the prefix
# (explorer, services...) and of the X server, and the program's resident memory.
#   tests/e2e/wine/idle-cost-wine.sh BUILD_DIR [SECONDS]     (default 60 seconds per size)
set -u
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${1:?usage: idle-cost-wine.sh BUILD_DIR [SECONDS]}")
seconds=${2:-60}
source "$here/lib-wine.sh"
source "$here/wine.sh"

work=$(mktemp -d "$build/e2e-idle.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  wine_teardown
  e2e_stop_display
  rm -rf "$work"
}
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
# User plus system CPU time of processes, in clock ticks.
cpu_ticks() { local p t=0; for p in "$@"; do t=$(( t + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0) )); done; echo $t; }
rss_kib() { awk '/^VmRSS:/{print $2}' "/proc/$1/status"; }
# Processes running in this prefix (Wine passes WINEPREFIX on to all of them).
prefix_pids() {
  local p
  for p in $(pgrep -u "$(id -u)" -f 'wine|\.exe'); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
server_pids() { local p; for p in $(prefix_pids); do grep -q wineserver "/proc/$p/comm" 2>/dev/null && echo "$p"; done; }
other_pids() {
  local p
  for p in $(prefix_pids); do
    [ "$p" = "$pid" ] && continue
    grep -q wineserver "/proc/$p/comm" 2>/dev/null && continue
    echo "$p"
  done
}

# measure SIZE: samples the running program over $seconds.
measure() {
  local size=$1 servers others p0 s0 o0 x0 p1 s1 o1 x1
  sleep 5  # past start-up
  servers=$(server_pids); others=$(other_pids)
  p0=$(cpu_ticks "$pid"); s0=$(cpu_ticks $servers); o0=$(cpu_ticks $others); x0=$(cpu_ticks "$E2E_XVFB_PID")
  sleep "$seconds"
  p1=$(cpu_ticks "$pid"); s1=$(cpu_ticks $servers); o1=$(cpu_ticks $others); x1=$(cpu_ticks "$E2E_XVFB_PID")
  awk -v n="size $size" -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v o=$((o1 - o0)) -v x=$((x1 - x0)) \
      -v t="$ticks" -v sec="$seconds" -v rss="$(rss_kib "$pid")" 'BEGIN {
    f = 1000 / t * 60 / sec
    printf "%-9s Mirvado.exe %6.0f ms/min  wineserver %5.0f ms/min  other Wine %5.0f ms/min  X server %5.0f ms/min  together %6.2f ms per second  RSS %6.1f MiB\n",
      n, p * f, s * f, o * f, x * f, (p + s + o + x) * f / 60, rss / 1024 }'
}

e2e_start_display || exit 1
wine_setup "$build/e2e-wine" || exit 1
echo "idle cost under wine64 over $seconds s per size, Xvfb $DISPLAY with openbox"
for size in 200 400; do
  mkdir -p "$work/$size"
  cp "$build/app/Mirvado.exe" "$work/$size/"
  printf '[Main]\r\nSize=%s\r\n' "$size" >"$work/$size/Mirvado.INI"
  ( cd "$work/$size" && exec env LC_ALL=C "$(wine_loader)" ./Mirvado.exe >/dev/null 2>&1 ) &
  pid=$!
  e2e_wait_window "Tockvane 1.20" 20 >/dev/null || { echo "Mirvado.exe did not start"; exit 1; }
  measure "$size"
  kill "$pid"; wait "$pid" 2>/dev/null; pid=""
done
