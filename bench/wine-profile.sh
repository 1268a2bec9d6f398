#!/usr/bin/env bash
# Where Mirvado.exe's own process spends its processor time under wine64 while it ticks, by
# module (our program, Wine's DLLs, its Unix side, the kernel) and by our own functions, sampled
# with perf at Size 200 and 400 in a private Xvfb display. The X server and wineserver are other
# processes and not in it (bench/idle-cost.sh measures them).
#
#   bench/wine-profile.sh [--wine BUILD] [--exe FILE] [--seconds S] [--top N]
#
# Defaults: --wine build/win64 (its Wine prefix is used), --exe BUILD/app/Mirvado.exe, 30 s of
# samples (20000 a second of the process's CPU time) after 4 s to settle, the 15 busiest of our functions. Needs perf and
# x86_64-w64-mingw32-nm; the program keeps its symbols (the build does not strip them).
set -u
here=$(dirname "$(readlink -f "$0")")
root=$(readlink -f "$here/..")
wine_build=$root/build/win64
exe=""
seconds=30
top=15
while [ $# -gt 0 ]; do
  case $1 in
    --wine) wine_build=$(readlink -f "$2"); shift 2 ;;
    --exe) exe=$(readlink -f "$2"); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "usage: bench/wine-profile.sh [--wine BUILD] [--exe FILE] [--seconds S] [--top N]" >&2; exit 2 ;;
  esac
done
[ -n "$exe" ] || exe=$wine_build/app/Mirvado.exe
[ -f "$exe" ] || { echo "no $exe: build the win64 preset first" >&2; exit 1; }

source "$root/tests/e2e/lib.sh"
source "$root/tests/e2e/wine/wine.sh"
work=$(mktemp -d /tmp/mirvado-wine-profile.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  wine_teardown
  e2e_stop_display
  rm -rf "$work"
}
trap cleanup EXIT
e2e_start_display || exit 1
wine_setup "$wine_build/e2e-wine" || exit 1

# Our functions by address: the program is loaded at its preferred base.
x86_64-w64-mingw32-nm -C --defined-only "$exe" | awk '$2 ~ /^[Tt]$/ { $2 = ""; sub(/^ +/, "", $0); print }' |
  sed 's/^\([0-9a-f]*\)  */\1 /' | sort >"$work/symbols"

cpu_ns() {
  local f t=0 v
  for f in /proc/"$1"/task/*/schedstat; do read -r v _ <"$f" 2>/dev/null && t=$((t + v)); done
  echo "$t"
}

for size in 200 400; do
  mkdir -p "$work/$size"
  cp "$exe" "$work/$size/Mirvado.exe"
  printf '[Main]\r\nSize=%s\r\n' "$size" >"$work/$size/Mirvado.INI"
  ( cd "$work/$size" && exec env LC_ALL=C "$(wine_loader)" ./Mirvado.exe >/dev/null 2>&1 ) &
  pid=$!
  e2e_wait_window "Tockvane 1.20" 30 >/dev/null || { echo "Size $size: no window" >&2; exit 1; }
  sleep 4
  c0=$(cpu_ns "$pid")
  perf record -q -F 20000 -p "$pid" -o "$work/perf.$size" -- sleep "$seconds" >/dev/null 2>&1
  c1=$(cpu_ns "$pid")
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""
  printf 'Size %s: the process used %.2f ms of CPU a second\n' "$size" "$(echo "($c1 - $c0) / $seconds / 1000000" | bc -l)"
  perf script -i "$work/perf.$size" -F ip,dso 2>/dev/null | awk -v symbols="$work/symbols" -v top="$top" '
    # Addresses as 16 hex digits compare as strings (mawk has no hexadecimal numbers).
    function pad(h) { h = tolower(h); while (length(h) < 16) h = "0" h; return h }
    BEGIN {
      while ((getline line < symbols) > 0) { n++; addr[n] = pad(substr(line, 1, index(line, " ") - 1)); name[n] = substr(line, index(line, " ") + 1) }
    }
    function ours(a,   lo, hi, mid) {
      if (n == 0 || a < addr[1]) return "?"
      lo = 1; hi = n
      while (lo < hi) { mid = int((lo + hi + 1) / 2); if (addr[mid] <= a) lo = mid; else hi = mid - 1 }
      return name[lo]
    }
    {
      ip = pad($1); dso = $2; gsub(/[()]/, "", dso); sub(/.*\//, "", dso)
      # Wine maps the program without a file name: perf names such code after its own map.
      if (dso == "" || dso == "[unknown]" || dso ~ /^perf-[0-9]+\.map$/)
        dso = (ip >= "0000000140000000" && ip < "0000000150000000") ? "Mirvado.exe" : "[unknown]"
      total++; mod[dso]++
      if (dso == "Mirvado.exe") fn[ours(ip)]++
    }
    END {
      printf "  %d samples, by module:\n", total
      for (m in mod) printf "%7.1f %%  %s\n", 100 * mod[m] / total, m | "sort -rn | head -20"
      close("sort -rn | head -20")
      printf "  our functions:\n"
      for (f in fn) printf "%7.1f %%  %s\n", 100 * fn[f] / total, f | "sort -rn | head -" top
      close("sort -rn | head -" top)
    }'
done
