#!/usr/bin/env bash
# Sets everything up on Debian 12 and runs every test: Linux unit and program tests, a short fuzz
# run, the Windows builds (both checked; 64-bit tested under wine64, 32-bit under 32-bit Wine
# through qemu), and the end-to-end tests of the programs in a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n==== %s (%d s in) ====\n' "$*" "$SECONDS"; }

# The steps that start Wine run with a time limit each, in seconds (each can be set in the
# environment): 32-bit Wine under qemu has been seen to hang for good. A step past its limit is
# ended, its session and its Wine prefixes, what still ran is shown, and the run fails. A single
# boot or program run has a shorter limit of its own (cmake/wine-run.sh: a boot ends within two
# of its limits and their clean-ups, and one that hangs idle within minutes), so these only catch
# what a whole step adds up to. The two background boots are limited from their start.
BootsLimit=${MIRVADO_BOOTS_TIMEOUT:-2700}
Win64TestsLimit=${MIRVADO_WIN64_TESTS_TIMEOUT:-1200}
Win32TestsLimit=${MIRVADO_WIN32_TESTS_TIMEOUT:-2400}
E2eWin64Limit=${MIRVADO_E2E_WIN64_TIMEOUT:-900}
E2eWin32Limit=${MIRVADO_E2E_WIN32_TIMEOUT:-1200}

# Jobs under a limit, by name: the process (leader of a session of its own), its deadline (in
# SECONDS), its output file ("" when it writes to ours), and the Wine prefixes it uses ("ARCH DIR"
# pairs).
declare -A JobPid JobLimit JobDeadline JobLog JobPrefixes JobStatus

# start_job NAME LIMIT LOG PREFIXES COMMAND...: starts COMMAND in the background, in a session of
# its own, so that it can be ended as a whole.
start_job() {
  local Name=$1 Limit=$2 Log=$3 Prefixes=$4
  shift 4
  # The job writes down its own status too: bash may have forgotten that of a child that ended
  # long before it is waited for (wait then says 127, "not a child of this shell").
  local Status
  Status=$(mktemp /tmp/mirvado-job-status.XXXXXX)
  if [ -n "$Log" ]; then
    setsid bash -c '"$@"; S=$?; echo $S >"$0"; exit $S' "$Status" "$@" >"$Log" 2>&1 </dev/null &
  else
    setsid bash -c '"$@"; S=$?; echo $S >"$0"; exit $S' "$Status" "$@" </dev/null &
  fi
  JobPid[$Name]=$!
  JobStatus[$Name]=$Status
  JobLimit[$Name]=$Limit
  JobDeadline[$Name]=$((SECONDS + Limit))
  JobLog[$Name]=$Log
  JobPrefixes[$Name]=$Prefixes
}

# The processes of a session: one line each, its id and command line.
session_processes() {
  local Stat Line Fields
  for Stat in /proc/[0-9]*/stat; do
    read -r Line 2>/dev/null <"$Stat" || continue
    # After the command name: state, parent, process group, session.
    read -r -a Fields <<<"${Line##*) }"
    [ "${Fields[3]}" = "$1" ] || continue
    Stat=${Stat%/stat}
    echo "  process ${Stat#/proc/}: $(tr '\0' ' ' <"$Stat/cmdline" 2>/dev/null)"
  done
}

# end_job NAME: ends the job's session and every process of its Wine prefixes.
end_job() {
  local Pid=${JobPid[$1]} Arch Dir
  kill -TERM -- "-$Pid" 2>/dev/null || true
  # shellcheck disable=SC2086  # the pairs, one word each
  set -- ${JobPrefixes[$1]}
  while [ $# -ge 2 ]; do
    Arch=$1 Dir=$2
    shift 2
    cmake/wine-run.sh --arch "$Arch" --prefix "$Dir" --end || true
  done
  sleep 1
  kill -KILL -- "-$Pid" 2>/dev/null || true
  wait "$Pid" 2>/dev/null || true
}

# finish_job NAME WHAT: waits for the job until its deadline, shows its output file, and returns
# its status. Past the deadline it is ended, with what still ran in it, and the run fails.
finish_job() {
  local Name=$1 What=$2 Pid=${JobPid[$1]} Status=0 Running
  while kill -0 "$Pid" 2>/dev/null && [ "$SECONDS" -lt "${JobDeadline[$Name]}" ]; do sleep 1; done
  if kill -0 "$Pid" 2>/dev/null; then
    Running=$(session_processes "$Pid")
    echo "FAIL: $What: not done after ${JobLimit[$Name]} s, ended; still running in it:" >&2
    echo "${Running:-  (nothing)}" >&2
    end_job "$Name"
    [ -z "${JobLog[$Name]}" ] || { echo "-- its output:"; cat "${JobLog[$Name]}"; } >&2
    unset "JobPid[$Name]"
    exit 1
  fi
  wait "$Pid" || Status=$?
  if [ "$Status" -eq 127 ] && [ -s "${JobStatus[$Name]}" ]; then Status=$(cat "${JobStatus[$Name]}"); fi
  rm -f "${JobStatus[$Name]}"
  unset "JobPid[$Name]"
  if [ -n "${JobLog[$Name]}" ]; then
    cat "${JobLog[$Name]}"
    [ "$Status" -ne 0 ] || rm -f "${JobLog[$Name]}"
  fi
  return "$Status"
}

# run_limited NAME LIMIT WHAT PREFIXES COMMAND...: a step of the foreground under a limit.
run_limited() {
  local Name=$1 Limit=$2 What=$3 Prefixes=$4
  shift 4
  start_job "$Name" "$Limit" "" "$Prefixes" "$@"
  finish_job "$Name" "$What"
}

# Whatever still runs in the background when the run ends early goes with it.
end_jobs() {
  local Name
  for Name in "${!JobPid[@]}"; do end_job "$Name"; done
}
trap end_jobs EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

Win64Prefix="win64 build/win64/wineprefix"
Win32Prefix="win32 build/win32/wineprefix32"

step "Setting up"
bash scripts/setup-debian.sh
bash scripts/setup-wine32.sh

# With a stand-in for Wine's loader that hangs, tiny limits: a boot that hangs is ended, booted
# once more and fails the run saying what hung. Under a minute, no Wine program.
step "Wine: time limits of the runner, with a loader that hangs"
bash tests/wine-run/limits.sh

# Booting a Wine prefix takes minutes, most of them spent waiting on Wine's own services under
# qemu: both test prefixes boot in the background while the Linux program builds. A boot that
# fails (twice: cmake/wine-run.sh boots a prefix once more when the first one fails or hangs)
# fails the run once its result is collected.
step "Wine: the test prefixes of win64 and win32, booted in the background"
start_job boot64 "$BootsLimit" "$(mktemp /tmp/mirvado-boot64.XXXXXX)" "$Win64Prefix" \
  cmake/wine-run.sh --prefix build/win64/wineprefix --boot
start_job boot32 "$BootsLimit" "$(mktemp /tmp/mirvado-boot32.XXXXXX)" "$Win32Prefix" \
  cmake/wine-run.sh --arch win32 --prefix build/win32/wineprefix32 --boot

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

step "Wine: the background boots of the test prefixes, their result"
finish_job boot64 "booting the win64 test prefix (cmake/wine-run.sh --boot)" ||
  { echo "FAIL: booting the win64 test prefix (build/win64/wineprefix), see above" >&2; exit 1; }
finish_job boot32 "booting the win32 test prefix under qemu (cmake/wine-run.sh --arch win32 --boot)" ||
  { echo "FAIL: booting the win32 test prefix (build/win32/wineprefix32), see above" >&2; exit 1; }

# The 32-bit tests spend minutes in emulation, so they run in the background while the steps
# below (mostly waiting on windows) go on; the result is collected before the 32-bit end-to-end
# tests, which take over that build's Wine prefix. In a session of its own, so that a failure
# further on, or its limit, ends it as a whole.
step "Windows 32-bit: unit and program tests under qemu, started in the background"
Win32Log=$(mktemp /tmp/mirvado-win32-tests.XXXXXX)
start_job win32tests "$Win32TestsLimit" "$Win32Log" "$Win32Prefix" bash scripts/windows-tests.sh win32
echo "running as process ${JobPid[win32tests]}, output in $Win32Log"

step "Windows 64-bit: unit and program tests under wine64"
run_limited win64tests "$Win64TestsLimit" "the 64-bit unit and program tests (scripts/windows-tests.sh win64)" \
  "$Win64Prefix" bash scripts/windows-tests.sh win64

step "Packages: the Debian package and the Windows ZIP, built and checked"
bash scripts/package-tests.sh

step "End-to-end: Linux program under Xvfb"
bash tests/e2e/run-linux.sh build/linux

step "End-to-end: Windows program under wine64 and Xvfb"
run_limited e2e64 "$E2eWin64Limit" "the end-to-end tests under wine64 (tests/e2e/run-wine.sh build/win64)" \
  "$Win64Prefix win64 build/win64/e2e-wine/prefix win64 build/win64/e2e-wine/base" \
  bash tests/e2e/run-wine.sh build/win64

step "Windows 32-bit: unit and program tests under qemu, their result"
Win32Status=0
finish_job win32tests "the 32-bit unit and program tests (scripts/windows-tests.sh win32)" || Win32Status=$?
if [ "$Win32Status" -ne 0 ]; then
  echo "FAIL: the 32-bit unit and program tests (scripts/windows-tests.sh win32) ended with status $Win32Status" >&2
  exit 1
fi

step "End-to-end: the 32-bit program under 32-bit Wine (a subset: every start takes seconds under qemu)"
run_limited e2e32 "$E2eWin32Limit" "the 32-bit end-to-end tests (tests/e2e/run-wine.sh build/win32)" \
  "$Win32Prefix win32 build/win32/e2e-wine/prefix win32 build/win32/e2e-wine/base" \
  bash tests/e2e/run-wine.sh build/win32 scenario_exe_resources scenario_caption_languages \
  scenario_f12_freeze scenario_size_400 scenario_drag_centre_lock_restore

step "All tests passed"
