#!/usr/bin/env bash
# Sets everything up on Debian 12 and runs every test: Linux unit and program tests, a short fuzz
# run, the Windows builds (both checked; 64-bit tested under wine64, 32-bit under 32-bit Wine
# through qemu), and the end-to-end tests of the programs in a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n==== %s ====\n' "$*"; }

step "Setting up"
bash scripts/setup-debian.sh
bash scripts/setup-wine32.sh

step "Linux: build"
cmake --preset linux
cmake --build --preset linux -j2

step "Linux: unit and program tests"
# In a virtual display, so that the information box is tested as a real dialog too.
xvfb-run -a ctest --preset linux

step "Fuzzing (short run)"
bash tests/fuzz/run.sh

step "Windows: build win32 and win64, check the executables, unit and program tests under Wine"
bash scripts/windows-tests.sh

step "Packages: the Debian package and the Windows ZIP, built and checked"
bash scripts/package-tests.sh

step "End-to-end: Linux program under Xvfb"
bash tests/e2e/run-linux.sh build/linux

step "End-to-end: Windows program under wine64 and Xvfb"
bash tests/e2e/run-wine.sh build/win64

step "End-to-end: the 32-bit program under 32-bit Wine (a subset: every start takes seconds under qemu)"
bash tests/e2e/run-wine.sh build/win32 scenario_exe_resources scenario_caption_languages \
  scenario_f12_freeze scenario_size_400 scenario_drag_centre_lock_restore

step "All tests passed"
