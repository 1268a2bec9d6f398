#!/usr/bin/env bash
# What an ordinary tick of Mirvado.exe asks of Windows under wine64, at Size 200 and 400: the
# calls our own code makes into the system's DLLs (Wine's relay trace, each call whose return
# address lies in Mirvado.exe) and the requests its thread sends to the Wine server (the server's
# own trace), counted from one tick's SetTimer to the next over the ticks after start-up and
# divided by their number.
#
#   bench/gdi-calls.sh [--wine BUILD] [--exe FILE] [--ticks N] [--top N]
#
# Defaults: --wine build/win64 (its Wine prefix is used), --exe BUILD/app/Mirvado.exe (another
# build of the program, to compare), 8 ticks counted after 4 left to settle, the 40 most frequent
# calls listed. Calls into the C library (msvcrt, ucrtbase) are left out: they are no calls into
# the system. The relay trace slows the program down many times over: the counts are what it
# asks for, not what that costs (bench/idle-cost.sh measures the cost).
set -u
here=$(dirname "$(readlink -f "$0")")
root=$(readlink -f "$here/..")
wine_build=$root/build/win64
exe=""
ticks=8
top=40
while [ $# -gt 0 ]; do
  case $1 in
    --wine) wine_build=$(readlink -f "$2"); shift 2 ;;
    --exe) exe=$(readlink -f "$2"); shift 2 ;;
    --ticks) ticks=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "usage: bench/gdi-calls.sh [--wine BUILD] [--exe FILE] [--ticks N] [--top N]" >&2; exit 2 ;;
  esac
done
[ -n "$exe" ] || exe=$wine_build/app/Mirvado.exe
[ -f "$exe" ] || { echo "no $exe: build the win64 preset first" >&2; exit 1; }
settle=4

source "$root/tests/e2e/lib.sh"
source "$root/tests/e2e/wine/wine.sh"
work=$(mktemp -d /tmp/mirvado-gdi-calls.XXXXXX)
server_pid=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wine_end_server
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null
  wine_teardown
  e2e_stop_display
  rm -rf "$work"
}
trap cleanup EXIT

e2e_start_display || exit 1
wine_setup "$wine_build/e2e-wine" || exit 1
# A server of this prefix that traces every request, started afresh.
wine_end_server
WINEDEBUG=-all timeout -k 10 600 wineserver -f -d1 2>"$work/server.log" &
server_pid=$!
sleep 0.5

for size in 200 400; do
  mkdir -p "$work/$size"
  cp "$exe" "$work/$size/Mirvado.exe"
  printf '[Main]\r\nSize=%s\r\n' "$size" >"$work/$size/Mirvado.INI"
  : >"$work/server.log.$size"
  start_line=$(wc -l <"$work/server.log")
  (
    cd "$work/$size" &&
      WINEDEBUG=+relay LC_ALL=C timeout -k 5 $((30 + 3 * (settle + ticks))) \
        "$(wine_loader)" ./Mirvado.exe >/dev/null 2>"$work/relay.$size" &
    wait
  ) &
  runner=$!
  # Until enough ticks have been traced, then the program is closed.
  deadline=$(($(date +%s) + 30 + 3 * (settle + ticks)))
  until [ "$(grep -c ':Call user32.SetTimer(' "$work/relay.$size" 2>/dev/null)" -gt $((settle + ticks)) ]; do
    [ "$(date +%s)" -gt "$deadline" ] && break
    sleep 0.5
  done
  window=$(e2e_find_window "Tockvane 1.20")
  [ -n "$window" ] && wmctrl -i -c "$window" 2>/dev/null
  wait "$runner" 2>/dev/null
  tail -n +"$((start_line + 1))" "$work/server.log" >"$work/server.log.$size"

  awk -v size="$size" -v first="$settle" -v ticks="$ticks" -v top="$top" \
      -v server="$work/server.log.$size" '
    # The thread that runs the window is the first to set a timer: the trace holds the calls of
    # every process of the prefix.
    function tid(line) { return substr(line, 1, index(line, ":") - 1) }
    /:Call / {
      if (main == "" && index($0, ":Call user32.SetTimer(")) main = tid($0)
      if (tid($0) != main) next
      name = $0; sub(/^[^:]*:Call /, "", name); sub(/\(.*/, "", name)
      if (name == "user32.SetTimer") { ++seen; if (seen == first + 1) from = NR; if (seen == first + ticks + 1) to = NR }
      # Return address inside the program (loaded at its preferred base, 0x140000000).
      if (!match($0, / ret=14[0-9a-f]+$/) || name ~ /^(msvcrt|ucrtbase)\./) next
      if (seen > first && seen <= first + ticks) { calls[name]++; total++; if (name ~ /^gdi32\./) gdi++ }
    }
    END {
      if (seen <= first + ticks) { printf "Size %s: only %d ticks traced\n", size, seen; exit 1 }
      printf "Size %s: per ordinary tick (%d ticks), %.1f calls into the system, %.1f of them gdi32\n", size, ticks, total / ticks, gdi / ticks
      n = 0
      for (k in calls) list[++n] = sprintf("%9.1f  %s", calls[k] / ticks, k)
      # Most frequent first.
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (list[j] + 0 > list[i] + 0) { t = list[i]; list[i] = list[j]; list[j] = t }
      for (i = 1; i <= n && i <= top; ++i) print list[i]
      # The server trace: the same thread, SetTimer being its set_win_timer request.
      s = 0; req = 0
      while ((getline line < server) > 0) {
        if (substr(line, 1, length(main) + 2) != main ": ") continue
        r = substr(line, length(main) + 3); if (r !~ /^[a-z_]+\(/ || r ~ /\) = /) continue
        sub(/\(.*/, "", r)
        if (r == "set_win_timer") ++s
        if (s > first && s <= first + ticks) { reqs[r]++; ++req }
      }
      printf "  Wine server requests per tick: %.1f\n", req / ticks
      for (k in reqs) printf "%9.1f  %s\n", reqs[k] / ticks, k
    }' "$work/relay.$size"
done
