#!/bin/sh
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 10); fails on the
# first crash, leak or broken property. The corpus grows in the build folder between runs.
#   FUZZ_SECONDS=300 FUZZ_BUILD=/tmp/mirvado-fuzz tests/fuzz/run.sh [target...]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD:-${TMPDIR:-/tmp}/mirvado-fuzz}
seconds=${FUZZ_SECONDS:-10}
targets=${*:-IniEngineFuzz IniIntegerFuzz CommandLineFuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
    generator=
    command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
    CXX=${CXX:-clang++} cmake -S "$here" -B "$build" $generator >/dev/null
fi
cmake --build "$build" -j2 --target $targets

status=0
for target in $targets; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus" "$build/crashes"
    echo "== $target: $seconds s"
    if ! "$build/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "$corpus" \
        >"$build/$target.log" 2>&1; then
        echo "FAILED: $target (see $build/$target.log and $build/crashes/)"
        tail -n 40 "$build/$target.log"
        status=1
    else
        grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$build/$target.log" || true
    fi
done
exit $status
