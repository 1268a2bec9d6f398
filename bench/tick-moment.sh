#!/usr/bin/env bash
# When each redraw of the clock reaches the screen, after the wall-clock second turns, as the X
# server sees it (DAMAGE events, stamped by a watcher of our own, tests/e2e/damage-watch.c): the
# Linux program beside `xclock -update 1` in one private Xvfb display with openbox, then under
# wine64 Mirvado.exe beside xclock again.
#
#   bench/tick-moment.sh [--linux BUILD] [--wine BUILD] [--size N] [--seconds S] [--only linux|wine]
#
# Defaults: --linux build/linux (else build/linux-app), --wine build/win64 (left out when it holds
# no Mirvado.exe), --size 200, 20 s of redraws per pair, after 2 s of settling.
#   median, worst   ms from the turn of the second to the redraw's last damage; for mirvado the
#                   second is the one its face shows (the second hand read from the window's
#                   pixels), so a face that still shows the previous second counts a second late
#   drift           median change of that moment from one redraw to the next
#   skipped, repeated   seconds left out or shown twice, "face / wall": from the seconds the face
#                   shows (mirvado only) and from the wall-clock seconds the redraws came in
# The raw logs (one line per redraw: first and last damage in us, damage count, second shown) are
# kept with --keep DIR.
set -u
here=$(dirname "$(readlink -f "$0")")
root=$(readlink -f "$here/..")
linux_build=$root/build/linux
[ -x "$linux_build/app/mirvado" ] || linux_build=$root/build/linux-app
wine_build=$root/build/win64
size=200
seconds=20
settle=2
only=""
keep=""
usage="usage: bench/tick-moment.sh [--linux BUILD] [--wine BUILD] [--size N] [--seconds S] [--only linux|wine] [--keep DIR]"
while [ $# -gt 0 ]; do
  case $1 in
    --linux) linux_build=$(readlink -f "$2"); shift 2 ;;
    --wine) wine_build=$(readlink -f "$2"); shift 2 ;;
    --size) size=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --keep) keep=$(mkdir -p "$2" && readlink -f "$2"); shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
use_linux=1 use_wine=0
[ "$only" = wine ] && use_linux=0
[ -f "$wine_build/app/Mirvado.exe" ] && [ "$only" != linux ] && use_wine=1
[ "$only" = wine ] && [ "$use_wine" = 0 ] && { echo "no $wine_build/app/Mirvado.exe: build the win64 preset first" >&2; exit 1; }
[ "$use_linux" = 0 ] || [ -x "$linux_build/app/mirvado" ] ||
  { echo "no $linux_build/app/mirvado: build the linux or linux-app preset first" >&2; exit 1; }

source "$root/tests/e2e/lib.sh"
work=$(mktemp -d /tmp/mirvado-tick.XXXXXX)
pids=()
wine_started=0
stop_all() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  pids=()
}
cleanup() {
  stop_all
  [ "$wine_started" = 1 ] && wine_teardown
  e2e_stop_display
  rm -rf "$work"
}
trap cleanup EXIT

e2e_start_display || exit 1
watcher=$(e2e_build_damage_watch "$work") || { echo "cannot build the damage watcher" >&2; exit 1; }
rows=$work/rows
: >"$rows"

# start NAME TITLE DIR COMMAND...: starts a program in DIR and waits for its window; sets ID.
start() {
  local name=$1 title=$2 dir=$3
  shift 3
  ( cd "$dir" && exec "$@" >"$work/$name.out" 2>&1 ) &
  pids+=($!)
  ID=$(e2e_wait_window "$title" 30) || { echo "$name: no window" >&2; return 1; }
}

# measure NAME:ID[:hand]...: watches the windows together for the settling time and S seconds.
measure() {
  local window name id hand t0 t1 names=()
  for window in "$@"; do
    IFS=: read -r name id hand <<<"$window"
    # shellcheck disable=SC2046
    e2e_watch_redraws "$watcher" "$work/$name.log" $([ "$hand" = hand ] && echo --hand) "$id" ||
      { echo "$name: the watcher did not start: $(cat "$work/$name.log.err")" >&2; return 1; }
    pids+=("$E2E_WATCH_PID")
    names+=("$name")
  done
  t0=$(( $(e2e_now_us) + settle * 1000000 ))
  t1=$(( t0 + seconds * 1000000 ))
  echo "measuring ${names[*]} for $seconds s" >&2
  sleep "$(( settle + seconds ))"; sleep 0.1
  for name in "${names[@]}"; do
    python3 "$root/tests/e2e/redraws.py" row "$name" "$work/$name.log" --from "$t0" --to "$t1" >>"$rows"
    [ -n "$keep" ] && cp "$work/$name.log" "$keep/"
  done
  stop_all
}

# The pointer stays in a corner: a cursor over a window would be drawn over it.
xdotool mousemove 1279 1023

if [ "$use_linux" = 1 ]; then
  mkdir -p "$work/linux"
  cp "$linux_build/app/mirvado" "$work/linux/"
  printf '[Main]\nSize=%s\n' "$size" >"$work/linux/mirvado.INI"
  start xclock xclock "$work" xclock -analog -update 1 -geometry "${size}x${size}+0+0" && x=$ID &&
    start mirvado "Tockvane 1.20" "$work/linux" env LANG=C.UTF-8 XDG_CONFIG_HOME="$work/linux" ./mirvado &&
    m=$ID && measure "xclock -update 1:$x" "mirvado (size $size):$m:hand" || exit 1
fi

if [ "$use_wine" = 1 ]; then
  source "$root/tests/e2e/wine/wine.sh"
  # Boots the build's prefix once, with a time limit; wine_setup copies it.
  timeout 600 "$root/cmake/wine-run.sh" --prefix "$wine_build/wineprefix" --boot ||
    { echo "the Wine prefix did not boot" >&2; exit 1; }
  wine_started=1
  wine_setup "$wine_build/e2e-wine" "$wine_build/wineprefix" || exit 1
  mkdir -p "$work/wine"
  cp "$wine_build/app/Mirvado.exe" "$work/wine/"
  printf '[Main]\r\nSize=%s\r\n' "$size" >"$work/wine/Mirvado.INI"
  start xclock-wine xclock "$work" xclock -analog -update 1 -geometry "${size}x${size}+0+0" && x=$ID &&
    start Mirvado.exe "Tockvane 1.20" "$work/wine" \
      timeout $(( seconds + settle + 120 )) env LC_ALL=C "$(wine_loader)" ./Mirvado.exe &&
    m=$ID && measure "xclock -update 1 (beside wine64):$x" "Mirvado.exe (wine64, size $size):$m:hand" || exit 1
fi

echo "redraws after the wall-clock second turns, over $seconds s (bench/tick-moment.sh)"
echo "| program | median ms after the second | worst | drift ms/tick | redraws | skipped (face / wall) | repeated (face / wall) |"
echo "|---|---|---|---|---|---|---|"
cat "$rows"
