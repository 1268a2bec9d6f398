#!/usr/bin/env bash
# Runs a Windows executable under Wine, quietly and without any dialog:
#   wine-run.sh [--arch win32|win64] --prefix DIR -- PROGRAM.exe [ARGS...]
#   wine-run.sh [--arch win32|win64] --prefix DIR --boot      (only makes the prefix ready)
# win64 (the default) uses wine64; win32 the 32-bit loader through qemu user-mode emulation (set
# up by scripts/setup-wine32.sh), in a 32-bit prefix of its own.
# DIR is a Wine prefix of the build's own; it is booted on first use, once, even when several
# tests start at the same moment. Works without a display: no X server is needed or started.
set -euo pipefail

Prefix=""
Arch=win64
BootOnly=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) Prefix="$2"; shift 2 ;;
    --arch) Arch="$2"; shift 2 ;;
    --boot) BootOnly=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ -z "$Prefix" ] || { [ $# -lt 1 ] && [ $BootOnly = 0 ]; }; then
  echo "usage: $0 --prefix DIR -- PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

if [ "$Arch" = win32 ]; then
  Loader=/usr/lib/wine/wine
  if [ ! -x "$Loader" ] || [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    echo "wine-run.sh: no 32-bit Wine through qemu here (run scripts/setup-wine32.sh as root)" >&2
    exit 2
  fi
  # Room qemu keeps for the 32-bit address space; without it Wine cannot map its shared data.
  # Larger values make every start much slower.
  export QEMU_RESERVED_VA=0x81000000
else
  # Debian puts the 64-bit loader outside PATH; `wine` itself picks the 32-bit one when present.
  Loader="$(command -v wine64 || true)"
  [ -n "$Loader" ] || Loader=/usr/lib/wine/wine64
  if [ ! -x "$Loader" ]; then
    echo "wine-run.sh: wine64 not found (install the wine and wine64 packages)" >&2
    exit 2
  fi
fi
Server="$(command -v wineserver || true)"
[ -n "$Server" ] || Server=/usr/lib/wine/wineserver

export WINEPREFIX="$(mkdir -p "$Prefix" && cd "$Prefix" && pwd)"
export WINELOADER="$Loader"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH="$Arch"
# Under qemu, Wine's debugger hangs once it attaches to a crashed process (a driver host while
# a prefix boots, the 32-bit half of a 64-bit prefix included, or a test), and the boot or the
# test then waits on it for good: there a crash ends the process instead. Nor are menu entries
# made for the prefix's programs. A 64-bit test run keeps the debugger's backtrace.
NoDebugger="$WINEDLLOVERRIDES;winedbg.exe,winemenubuilder.exe=d"
[ "$Arch" != win32 ] || WINEDLLOVERRIDES="$NoDebugger"

# Under qemu the driver hosts of the 32-bit prefix (mount manager, network) crash at start, and
# every later start of a program then waits for them to time out. No test needs them.
wine32_without_drivers() {
  sed -i '/^\[System\\\\CurrentControlSet\\\\Services\\\\\(MountMgr\|NDIS\|nsiproxy\)\]/,/^$/ s/"Start"=dword:0000000[0-3]/"Start"=dword:00000004/' "$1/system.reg"
}

# Boot the prefix once: concurrent callers wait on the lock, and the stamp file tells later ones
# that the prefix is ready.
Stamp="$WINEPREFIX/.mirvado-booted"
if [ ! -f "$Stamp" ]; then
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$Stamp" ]; then
    {
      WINEDLLOVERRIDES="$NoDebugger" "$Loader" wineboot -i
      if [ "$Arch" = win32 ]; then
        # Each start of the emulated loader costs minutes here: the registry is edited directly.
        "$Server" -w
        wine32_without_drivers "$WINEPREFIX"
        printf '\n[Software\\\\Wine\\\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n' >>"$WINEPREFIX/user.reg"
      else
        # A crashing test must end with its exit code, never wait on a crash dialog.
        "$Loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
        "$Server" -w
      fi
    } >/dev/null 2>&1 || { echo "wine-run.sh: booting $WINEPREFIX failed" >&2; exit 2; }
    touch "$Stamp"
  fi
  flock -u 9
  exec 9>&-
fi
[ $BootOnly = 0 ] || exit 0

# Keep the server up for a while between the programs of one test run: a Wine program then starts
# in a fraction of a second instead of about two. It ends on its own once idle that long; when a
# server already runs, this one just leaves.
"$Server" -p$([ "$Arch" = win32 ] && echo 120 || echo 20) >/dev/null 2>&1 </dev/null || true

# Wine's own background processes (services, explorer) inherit the program's output and live as
# long as the server does; a caller reading our output through a pipe would wait for them too. So
# the output goes through files, passed on once the program itself has ended.
Out="$(mktemp)"
Err="$(mktemp)"
trap 'rm -f "$Out" "$Err"' EXIT
set +e
"$Loader" "$@" >"$Out" 2>"$Err"
Status=$?
set -e
# The test list is read by CMake, which expects plain line ends.
case " $* " in
  *" --gtest_list_tests "*) tr -d '\r' <"$Out" ;;
  *) cat "$Out" ;;
esac
cat "$Err" >&2
exit "$Status"
