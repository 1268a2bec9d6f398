#!/usr/bin/env bash
# Sets everything up on Debian 12 and runs every test: Linux unit and program tests, a short fuzz
# run, the Windows builds (both checked; 64-bit tested under wine64, 32-bit under 32-bit Wine
# through qemu), and the end-to-end tests of the programs in a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n==== %s (%d s in) ====\n' "$*" "$SECONDS"; }

step "Setting up"
bash scripts/setup-debian.sh
bash scripts/setup-wine32.sh

# Booting a Wine prefix takes minutes, most of them spent waiting on Wine's own services under
# qemu: both test prefixes boot in the background while the Linux program builds. The Windows
# tests boot them themselves when that failed, and wait for a boot still under way.
step "Wine: the test prefixes of win64 and win32, booted in the background"
cmake/wine-run.sh --prefix build/win64/wineprefix --boot &
Boot64=$!
cmake/wine-run.sh --arch win32 --prefix build/win32/wineprefix32 --boot &
Boot32=$!

step "Linux: build"
cmake --preset linux
cmake --build --preset linux -j2

step "Linux: unit and program tests"
# In a virtual display, so that the information box is tested as a real dialog too.
xvfb-run -a ctest --preset linux

step "Fuzzing (short run)"
bash tests/fuzz/run.sh

step "Windows: build win32 and win64, check the executables and their resources"
bash scripts/windows-tests.sh build
wait "$Boot64" || echo "(booting the win64 prefix in the background failed; the tests try again)"
wait "$Boot32" || echo "(booting the win32 prefix in the background failed; the tests try again)"

# The 32-bit tests spend minutes in emulation, so they run in the background while the steps
# below (mostly waiting on windows) go on; the result is collected before the 32-bit end-to-end
# tests, which take over that build's Wine prefix. In a session of its own, so that a failure
# further on ends it as a whole.
step "Windows 32-bit: unit and program tests under qemu, started in the background"
Win32Log=$(mktemp /tmp/mirvado-win32-tests.XXXXXX)
setsid bash scripts/windows-tests.sh win32 >"$Win32Log" 2>&1 </dev/null &
Win32Tests=$!
trap 'kill -- -"$Win32Tests" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
echo "running as process $Win32Tests, output in $Win32Log"

step "Windows 64-bit: unit and program tests under wine64"
bash scripts/windows-tests.sh win64

step "Packages: the Debian package and the Windows ZIP, built and checked"
bash scripts/package-tests.sh

step "End-to-end: Linux program under Xvfb"
bash tests/e2e/run-linux.sh build/linux

step "End-to-end: Windows program under wine64 and Xvfb"
bash tests/e2e/run-wine.sh build/win64

step "Windows 32-bit: unit and program tests under qemu, their result"
Win32Status=0
wait "$Win32Tests" || Win32Status=$?
trap - EXIT
cat "$Win32Log"
if [ "$Win32Status" -ne 0 ]; then
  echo "FAIL: the 32-bit unit and program tests (scripts/windows-tests.sh win32) ended with status $Win32Status" >&2
  exit 1
fi
rm -f "$Win32Log"

step "End-to-end: the 32-bit program under 32-bit Wine (a subset: every start takes seconds under qemu)"
bash tests/e2e/run-wine.sh build/win32 scenario_exe_resources scenario_caption_languages \
  scenario_f12_freeze scenario_size_400 scenario_drag_centre_lock_restore

step "All tests passed"
