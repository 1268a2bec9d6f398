#!/usr/bin/env bash
# Sets everything up on Debian 12 and runs every test: Linux unit and program tests, a short fuzz
# run, the Windows builds (both checked; 64-bit tested under wine64, 32-bit under 32-bit Wine
# through qemu), and the end-to-end tests of the programs in a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n==== %s (%d s in) ====\n' "$*" "$SECONDS"; }

# The steps that start Wine run with a time limit each, in seconds (each can be set in the
# environment): 32-bit Wine under qemu has been seen to hang for good. A step past its limit is
# ended, with its Wine prefixes (saying what still ran in them), and the run fails. A single boot
# or program run has a shorter limit of its own (cmake/wine-run.sh: a boot ends within two of its
# limits and their clean-ups, and one that hangs idle within minutes), so these only catch what a
# whole step adds up to. The two background boots are limited from their start.
BootsLimit=${MIRVADO_BOOTS_TIMEOUT:-2700}
Win64TestsLimit=${MIRVADO_WIN64_TESTS_TIMEOUT:-1200}
Win32TestsLimit=${MIRVADO_WIN32_TESTS_TIMEOUT:-2400}
E2eLinuxLimit=${MIRVADO_E2E_LINUX_TIMEOUT:-900}
E2eWin64Limit=${MIRVADO_E2E_WIN64_TIMEOUT:-900}
E2eWin32Limit=${MIRVADO_E2E_WIN32_TIMEOUT:-1200}
# The end-to-end scenario that times each redraw against the turn of the second.
TimingScenario=scenario_ticks_on_the_second

# start_job, finish_job, run_limited; end_jobs ends whatever still runs when the run ends early.
source scripts/jobs.sh
trap end_jobs EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

Win64Prefix="win64 build/win64/wineprefix"
Win32Prefix="win32 build/win32/wineprefix32"

step "Setting up"
bash scripts/setup-debian.sh
bash scripts/setup-wine32.sh

# The test tooling itself. The jobs below: a job that ended long ago is never signalled. The Wine
# runner, with a stand-in for Wine's loader that hangs and tiny limits: a boot that hangs is ended,
# booted once more and fails the run saying what hung. About a minute, mostly waiting on those
# limits, so in the background while the Linux program builds.
step "Test tooling: the test command's jobs, the Wine runner's time limits (in the background)"
bash tests/test-command/jobs.sh
start_job limits 600 "the Wine runner's time limits (tests/wine-run/limits.sh)" "" log bash tests/wine-run/limits.sh

# Booting a Wine prefix takes minutes, most of them spent waiting on Wine's own services under
# qemu: both test prefixes boot in the background while the Linux program builds. A boot that
# fails (twice: cmake/wine-run.sh boots a prefix once more when the first one fails or hangs)
# fails the run once its result is collected.
step "Wine: the test prefixes of win64 and win32, booted in the background"
start_job boot64 "$BootsLimit" "booting the win64 test prefix (cmake/wine-run.sh --boot)" "$Win64Prefix" log \
  cmake/wine-run.sh --prefix build/win64/wineprefix --boot
start_job boot32 "$BootsLimit" "booting the win32 test prefix under qemu (cmake/wine-run.sh --arch win32 --boot)" \
  "$Win32Prefix" log cmake/wine-run.sh --arch win32 --prefix build/win32/wineprefix32 --boot

# The builds run at a lower priority than everything beside them: the boots (a 32-bit boot under
# qemu starts many emulated processes, each translating Wine's code afresh; left only what two
# compilers spared, one took 17 minutes), the fuzz run and the Linux end-to-end tests, whose ticks
# must still keep to the second.
step "Linux: build"
cmake --preset linux
nice -n 10 cmake --build --preset linux -j2

step "Test tooling: the Wine runner's time limits, their result"
finish_job limits

step "Linux: unit and program tests"
# In a virtual display, so that the information box is tested as a real dialog too.
xvfb-run -a ctest --preset linux

# Beside the Windows builds and the 32-bit tests: the fuzz run (each target for a fixed time on
# one processor) and the Linux end-to-end tests, which mostly wait on windows (their ticks keep to
# the second on a busy machine as a person's desktop would be).
step "Fuzzing (short run) and the Linux end-to-end tests under Xvfb, in the background"
start_job fuzz 900 "the fuzz run (tests/fuzz/run.sh)" "" log bash tests/fuzz/run.sh
start_job e2elinux "$E2eLinuxLimit" "the Linux end-to-end tests (tests/e2e/run-linux.sh build/linux)" "" log \
  env E2E_SKIP="$TimingScenario" bash tests/e2e/run-linux.sh build/linux

step "Windows 32-bit: build, check the executables and their resources"
nice -n 10 bash scripts/windows-tests.sh build-win32

step "Wine: the background boot of the win32 test prefix, its result"
finish_job boot32 || { echo "FAIL: booting the win32 test prefix (build/win32/wineprefix32), see above" >&2; exit 1; }

# The 32-bit chain: its unit and program tests, then its end-to-end tests, each minutes long in
# emulation, one after the other (they would compete for the processors under qemu). It starts as
# soon as the 32-bit program is built, beside the 64-bit build and everything after it. Its unit
# tests run at the builds' priority, sharing the processors evenly with the 64-bit build that the
# steps after it wait for; its end-to-end tests, which wait on windows, are not held back. The
# end-to-end suite copies its booted base prefix afresh for each run; the base is made first, from
# the booted test prefix, so that the suite never touches the prefix the unit tests run in. A
# failure further on, or the chain's limit, ends it as a whole.
step "Windows 32-bit: the end-to-end base prefix; unit and program tests under qemu, then the end-to-end tests (a subset: every start takes seconds under qemu), in the background"
bash tests/e2e/run-wine.sh build/win32 --base
start_job win32 "$((Win32TestsLimit + E2eWin32Limit))" \
  "the 32-bit unit and program tests and end-to-end tests (scripts/windows-tests.sh win32, tests/e2e/run-wine.sh build/win32)" \
  "$Win32Prefix win32 build/win32/e2e-wine/prefix win32 build/win32/e2e-wine/base" log \
  bash -c 'nice -n 10 bash scripts/windows-tests.sh win32 && bash tests/e2e/run-wine.sh build/win32 "$@"' win32 \
  scenario_exe_resources scenario_caption_languages scenario_f12_freeze scenario_size_400 \
  scenario_drag_centre_lock_restore
echo "output in ${JobDir[win32]}/log"

step "Windows 64-bit: build, check the executables and their resources"
nice -n 10 bash scripts/windows-tests.sh build-win64

step "Fuzzing: its result"
finish_job fuzz

step "Wine: the background boot of the win64 test prefix, its result"
finish_job boot64 || { echo "FAIL: booting the win64 test prefix (build/win64/wineprefix), see above" >&2; exit 1; }

step "Wine: the wine64 end-to-end suite's base prefix, copied from the booted test prefix"
bash tests/e2e/run-wine.sh build/win64 --base

step "Windows 64-bit: unit and program tests under wine64"
run_limited win64tests "$Win64TestsLimit" "the 64-bit unit and program tests (scripts/windows-tests.sh win64)" \
  "$Win64Prefix" bash scripts/windows-tests.sh win64

# The wine64 suite mostly waits on windows: beside the package checks.
step "End-to-end: the Windows program under wine64 and Xvfb, in the background"
start_job e2e64 "$E2eWin64Limit" "the end-to-end tests under wine64 (tests/e2e/run-wine.sh build/win64)" \
  "win64 build/win64/e2e-wine/prefix win64 build/win64/e2e-wine/base" log \
  env E2E_SKIP="$TimingScenario" bash tests/e2e/run-wine.sh build/win64

step "Packages: the Debian package and the Windows ZIP, built and checked"
bash scripts/package-tests.sh

step "End-to-end: the Linux program under Xvfb, its result"
finish_job e2elinux || { echo "FAIL: the Linux end-to-end tests (tests/e2e/run-linux.sh build/linux), see above" >&2; exit 1; }

step "End-to-end: the Windows program under wine64, its result"
finish_job e2e64 || { echo "FAIL: the end-to-end tests under wine64 (tests/e2e/run-wine.sh build/win64), see above" >&2; exit 1; }

# Each redraw within 50 ms of its second: timed with only the 32-bit chain beside, not two builds.
# The two clocks side by side: each costs a millisecond or two a second, and mostly sleeps.
step "End-to-end: the redraws on the second, Linux and wine64 side by side"
start_job e2e64timing "$E2eWin64Limit" "the wine64 redraws on the second (tests/e2e/run-wine.sh build/win64)" \
  "win64 build/win64/e2e-wine/prefix win64 build/win64/e2e-wine/base" log \
  bash tests/e2e/run-wine.sh build/win64 "$TimingScenario"
bash tests/e2e/run-linux.sh build/linux "$TimingScenario"
finish_job e2e64timing || { echo "FAIL: the wine64 redraws on the second (tests/e2e/run-wine.sh build/win64 $TimingScenario), see above" >&2; exit 1; }

step "Windows 32-bit: unit and program tests under qemu, then the end-to-end tests, their result"
finish_job win32 || { echo "FAIL: the 32-bit unit and program tests or end-to-end tests, see above" >&2; exit 1; }

step "All tests passed"
