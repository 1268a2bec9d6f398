#!/usr/bin/env bash
# Two builds of the clock side by side: both programs run at once in one private Xvfb display with
# openbox, at the same size, so each draws the same seconds (the same hands, the same text) beside
# the same load; the CPU each process used is compared round by round. For before-and-after
# figures on a shared, noisy machine: bench/idle-cost.sh samples programs one after another, and
# which seconds a sample holds (a minute turning, a hand crossing a dot) and what else the machine
# did meanwhile move its figures by more than a small change does.
#
#   bench/pair-cost.sh --linux BUILD_A BUILD_B [--size N] [--rounds N] [--seconds S]
#   bench/pair-cost.sh --wine BUILD_A BUILD_B [--size N] [--rounds N] [--seconds S]
#
# BUILD is a build folder (app/mirvado or app/Mirvado.exe in it) or the program itself. Defaults:
# size 400, 4 rounds of 30 s; the two start in turn first. Prints each round's CPU of both
# processes (ms a second of running: client only, the X server and wineserver serve both) and the
# median of the ratio B / A. Under Wine both run in a copy of build/win64's booted prefix (booted
# on first use, as bench/idle-cost.sh does).
set -u
here=$(dirname "$(readlink -f "$0")")
root=$(readlink -f "$here/..")
usage="usage: bench/pair-cost.sh --linux|--wine BUILD_A BUILD_B [--size N] [--rounds N] [--seconds S]"
kind="" a="" b=""
size=400
rounds=4
seconds=30
while [ $# -gt 0 ]; do
  case $1 in
    --linux | --wine) [ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
      kind=${1#--}; a=$(readlink -f "$2"); b=$(readlink -f "$3"); shift 3 ;;
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[ -n "$kind" ] || { echo "$usage" >&2; exit 2; }
program_of() {  # program_of BUILD: the program a build folder holds, or BUILD itself
  local p=$1
  if [ -d "$p" ]; then
    if [ "$kind" = linux ]; then p=$p/app/mirvado; else p=$p/app/Mirvado.exe; fi
  fi
  [ -f "$p" ] || { echo "no program at $1" >&2; exit 1; }
  echo "$p"
}
prog_a=$(program_of "$a") || exit 1
prog_b=$(program_of "$b") || exit 1

source "$root/tests/e2e/lib.sh"
work=$(mktemp -d /tmp/mirvado-pair.XXXXXX)
pids=()
wine_started=0
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  [ "$wine_started" = 1 ] && wine_teardown
  e2e_stop_display
  rm -rf "$work"
}
trap cleanup EXIT
e2e_start_display || exit 1
if [ "$kind" = wine ]; then
  source "$root/tests/e2e/wine/wine.sh"
  wine_setup "$root/build/win64/e2e-wine" || exit 1
  wine_started=1
fi

cpu_ns() {
  local f t=0 v
  for f in /proc/"$1"/task/*/schedstat; do read -r v _ <"$f" 2>/dev/null && t=$((t + v)); done
  echo "$t"
}
# start DIR PROGRAM: the program with its settings file in DIR, started there; its pid in pids.
start() {
  mkdir -p "$1"
  if [ "$kind" = linux ]; then
    cp "$2" "$1/mirvado"
    printf '[Main]\nSize=%s\n' "$size" >"$1/mirvado.INI"
    ( cd "$1" && exec env LANG=C.UTF-8 ./mirvado >/dev/null 2>&1 ) &
  else
    cp "$2" "$1/Mirvado.exe"
    printf '[Main]\r\nSize=%s\r\n' "$size" >"$1/Mirvado.INI"
    ( cd "$1" && exec env LC_ALL=C "$(wine_loader)" ./Mirvado.exe >/dev/null 2>&1 ) &
  fi
  pids+=($!)
}

echo "pair cost at Size $size ($kind): A = $prog_a, B = $prog_b; $rounds rounds of $seconds s" >&2
results=$work/results
for round in $(seq "$rounds"); do
  pids=()
  # The one started first may settle differently: they take turns.
  if [ $((round % 2)) = 1 ]; then
    start "$work/$round-a" "$prog_a"; start "$work/$round-b" "$prog_b"; ia=0; ib=1
  else
    start "$work/$round-b" "$prog_b"; start "$work/$round-a" "$prog_a"; ia=1; ib=0
  fi
  deadline=$((SECONDS + 60))
  until [ "$(xdotool search --onlyvisible --name '^Tockvane 1.20$' 2>/dev/null | wc -l)" -ge 2 ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "round $round: the two windows did not come" >&2; exit 1; }
    sleep 0.2
  done
  sleep 3  # past start-up
  a0=$(cpu_ns "${pids[$ia]}"); b0=$(cpu_ns "${pids[$ib]}")
  sleep "$seconds"
  a1=$(cpu_ns "${pids[$ia]}"); b1=$(cpu_ns "${pids[$ib]}")
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  pids=()
  awk -v r="$round" -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v s="$seconds" \
    'BEGIN { printf "round %d: A %.3f ms/s  B %.3f ms/s  B/A %.3f\n", r, a / s / 1e6, b / s / 1e6, b / a }' |
    tee -a "$results"
  sleep 1
done
awk '{ print $NF }' "$results" | sort -n |
  awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
         printf "median B/A over %d rounds: %.3f\n", NR, m }'
