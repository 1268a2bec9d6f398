#!/usr/bin/env bash
# A whole day of the clock's ticks through the real window and drawing layer: the soak test
# (tests/soak/SoakTest.cpp) with 86400 simulated seconds instead of the test command's 10000, on
# Linux in an Xvfb display of its own and under wine64. Prints, for each, the process's memory and
# handles after the first 100 ticks, after drawing failed half way, and at the end, and how long
# the day took; fails when the test does.
#
#   bench/soak-day.sh [--linux BUILD] [--wine BUILD] [--ticks N] [--only linux|wine]
#
# Defaults: --linux build/linux, --wine build/win64 (its own prefix, booted on first use), a day
# of ticks. Build the test program first: cmake --build BUILD --target mirvado_soak_tests.
set -u
here=$(dirname "$(readlink -f "$0")")
root=$(readlink -f "$here/..")
linux_build=$root/build/linux
wine_build=$root/build/win64
ticks=86400
only=""
usage="usage: bench/soak-day.sh [--linux BUILD] [--wine BUILD] [--ticks N] [--only linux|wine]"
while [ $# -gt 0 ]; do
  case "$1" in
    --linux) linux_build=$(readlink -f "$2"); shift 2 ;;
    --wine) wine_build=$(readlink -f "$2"); shift 2 ;;
    --ticks) ticks=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

failures=0

# run NAME COMMAND...: the soak test's figures, the time it took and its result.
run() {
  local name=$1 start end status
  shift
  echo "== $name: $ticks ticks"
  start=$(date +%s.%N)
  MIRVADO_SOAK_TICKS=$ticks "$@" --gtest_color=no 2>&1 |
    grep -E '^(soak:|  [a-zA-Z])|Failure|^(Expected|Which|  Actual)|: [0-9]+, |FAILED|PASSED'
  status=${PIPESTATUS[0]}
  end=$(date +%s.%N)
  printf '%s: %s s for %s ticks, %s\n' "$name" "$(awk "BEGIN { printf \"%.1f\", $end - $start }")" "$ticks" \
    "$([ "$status" -eq 0 ] && echo passed || echo "FAILED (status $status)")"
  [ "$status" -eq 0 ] || failures=$((failures + 1))
}

if [ "$only" != wine ]; then
  exe=$linux_build/tests/mirvado_soak_tests
  if [ -x "$exe" ]; then
    # A limit of its own: a day takes about a minute on a busy machine.
    run linux timeout 1200 xvfb-run -a "$exe"
  else
    echo "no $exe" >&2
    failures=$((failures + 1))
  fi
fi

if [ "$only" != linux ]; then
  exe=$wine_build/tests/mirvado_soak_tests.exe
  if [ -x "$exe" ] || [ -f "$exe" ]; then
    # wine-run.sh limits the run (and a first boot of the prefix) itself.
    export MIRVADO_WINE_RUN_TIMEOUT=${MIRVADO_WINE_RUN_TIMEOUT:-1200}
    run wine64 "$root/cmake/wine-run.sh" --prefix "$wine_build/wineprefix" -- "$exe"
  else
    echo "no $exe" >&2
    failures=$((failures + 1))
  fi
fi

exit $((failures > 0))
