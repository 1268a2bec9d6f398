#!/usr/bin/env bash
# Runs a Windows executable under Wine, quietly and without any dialog:
#   wine-run.sh [--arch win32|win64] --prefix DIR -- PROGRAM.exe [ARGS...]
#   wine-run.sh [--arch win32|win64] --prefix DIR --boot      (only makes the prefix ready)
#   wine-run.sh --prefix DIR --end       (ends every process of the prefix, its server included)
# win64 (the default) uses wine64; win32 the 32-bit loader through qemu user-mode emulation (set
# up by scripts/setup-wine32.sh), in a 32-bit prefix of its own.
# DIR is a Wine prefix of the build's own; it is booted on first use, once, even when several
# tests start at the same moment. Works without a display: no X server is needed or started.
#
# Nothing here waits for good: a fresh 32-bit prefix booting under qemu has been seen to hang,
# every Wine process blocked on a pipe. Limits in seconds, each can be set in the environment:
#   MIRVADO_WINE_BOOT_TIMEOUT  one boot of a prefix (default 1200, for both: a 64-bit prefix boots
#                              its 32-bit half under qemu too, and both took up to 10 minutes on a
#                              busy machine). A boot past it is ended, its prefix removed and
#                              booted once more; when that fails too, so does this script, saying
#                              what was still running.
#   MIRVADO_WINE_STALL_TIMEOUT a boot none of whose processes has used the processor for this long
#                              is hung (as the one seen, every process blocked on a pipe), and is
#                              ended as one past its limit (default 180; a boot under way uses
#                              some every few seconds, however busy the machine)
#   MIRVADO_WINE_LOCK_TIMEOUT  waiting for another caller's boot of the same prefix (default: two
#                              boots and three minutes, what that caller may take at most)
#   MIRVADO_WINE_RUN_TIMEOUT   one program run (default 300 for win64, 840 for win32: CTest ends a
#                              32-bit test program at 900 s, this report of what hung comes first)
# MIRVADO_WINE_LOADER stands in for Wine's loader, for the tests of these limits only.
set -euo pipefail

Prefix=""
Arch=win64
Mode=run
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) Prefix="$2"; shift 2 ;;
    --arch) Arch="$2"; shift 2 ;;
    --boot) Mode=boot; shift ;;
    --end) Mode=end; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ -z "$Prefix" ] || { [ $# -lt 1 ] && [ $Mode = run ]; }; then
  echo "usage: $0 --prefix DIR -- PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
case "$Arch" in
  win32) RunLimit=${MIRVADO_WINE_RUN_TIMEOUT:-840} ;;
  win64) RunLimit=${MIRVADO_WINE_RUN_TIMEOUT:-300} ;;
  *) echo "wine-run.sh: unknown arch '$Arch' (win32 or win64)" >&2; exit 2 ;;
esac
BootLimit=${MIRVADO_WINE_BOOT_TIMEOUT:-1200}
StallLimit=${MIRVADO_WINE_STALL_TIMEOUT:-180}
LockLimit=${MIRVADO_WINE_LOCK_TIMEOUT:-$((2 * BootLimit + 180))}

if [ -n "${MIRVADO_WINE_LOADER:-}" ]; then
  Loader="$MIRVADO_WINE_LOADER"
elif [ "$Arch" = win32 ]; then
  Loader=/usr/lib/wine/wine
  if [ $Mode != end ] && { [ ! -x "$Loader" ] || [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; }; then
    echo "wine-run.sh: no 32-bit Wine through qemu here (run scripts/setup-wine32.sh as root)" >&2
    exit 2
  fi
else
  # Debian puts the 64-bit loader outside PATH; `wine` itself picks the 32-bit one when present.
  Loader="$(command -v wine64 || true)"
  [ -n "$Loader" ] || Loader=/usr/lib/wine/wine64
  if [ $Mode != end ] && [ ! -x "$Loader" ]; then
    echo "wine-run.sh: wine64 not found (install the wine and wine64 packages)" >&2
    exit 2
  fi
fi
# Room qemu keeps for the 32-bit address space; without it Wine cannot map its shared data.
# Larger values make every start much slower.
# A 64-bit prefix goes without its 32-bit half: no 64-bit test starts a 32-bit program, and
# setting that half up under qemu costs its boot two minutes of a processor (12 s without it).
# Given no room, qemu refuses Wine's 32-bit loader at once, and the boot goes on without it.
if [ "$Arch" = win32 ]; then
  export QEMU_RESERVED_VA=0x81000000
else
  export QEMU_RESERVED_VA=0x1000
fi
Server="$(command -v wineserver || true)"
[ -n "$Server" ] || Server=/usr/lib/wine/wineserver
# No folder, nothing to end.
[ $Mode != end ] || [ -d "$Prefix" ] || exit 0

# Only Wine's own commands are given the prefix, and Wine passes it on to every process it starts
# (its server included), however far they detach: so it tells the prefix's processes from all
# others, this script's helpers and a second caller waiting on the boot lock among them.
unset WINEPREFIX
WINEPREFIX="$(mkdir -p "$Prefix" && cd "$Prefix" && pwd)"
InPrefix=(env "WINEPREFIX=$WINEPREFIX")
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

# ---- The processes of a prefix ----

# This script and its callers: a caller started with WINEPREFIX set carries the prefix too, and
# must never be taken for one of its processes.
Callers=" "
Pid=$$
while [ "$Pid" -gt 1 ] 2>/dev/null; do
  Callers="$Callers$Pid "
  Pid=$(sed 's/.*) //' "/proc/$Pid/stat" 2>/dev/null | cut -d' ' -f2) || break
done

# The processes of this prefix: those whose environment names it (see InPrefix above).
prefix_pids() {
  local File Id
  { grep -lszxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ || true; } | while read -r File; do
    Id=${File#/proc/}
    Id=${Id%/environ}
    case "$Callers" in *" $Id "*) continue ;; esac
    echo "$Id"
  done
}

# One line per process (ids read one a line): its id, state, the kernel function it waits in, and
# its command line.
describe_pids() {
  local Id State Wait Line
  while read -r Id; do
    State=$(sed 's/.*) //; s/ .*//' "/proc/$Id/stat" 2>/dev/null) || continue
    Wait=$(cat "/proc/$Id/wchan" 2>/dev/null) || Wait="?"
    Line=$(tr '\0' ' ' <"/proc/$Id/cmdline" 2>/dev/null) || continue
    echo "  process $Id [state $State, waiting in ${Wait:-?}]: $Line"
  done
}

# What the prefix's processes have done: their ids and processor ticks, the same from one look to
# the next only while every one of them waits.
prefix_activity() {
  local Id Line
  prefix_pids | while read -r Id; do
    read -r Line 2>/dev/null <"/proc/$Id/stat" || continue
    # shellcheck disable=SC2086  # the fields after the command name, one a word
    set -- ${Line##*) }
    echo "$Id:$((${12} + ${13}))"
  done
}

# Ends every process of the prefix: its own server first, which ends its clients, then whatever
# is left (a loader that never reached the server, one that no longer answers).
end_prefix() {
  local Left
  timeout 30 "${InPrefix[@]}" "$Server" -k >/dev/null 2>&1 || true
  for _ in 1 2 3 4; do
    Left=$(prefix_pids)
    [ -n "$Left" ] || return 0
    sleep 0.5
  done
  # shellcheck disable=SC2086  # one id a word
  kill -TERM $Left 2>/dev/null || true
  sleep 1
  Left=$(prefix_pids)
  # shellcheck disable=SC2086
  [ -z "$Left" ] || kill -KILL $Left 2>/dev/null || true
}

if [ $Mode = end ]; then
  Running=$(prefix_pids | describe_pids)
  end_prefix
  if [ -n "$Running" ]; then
    printf 'wine-run.sh: ended the %s prefix %s; still running were:\n%s\n' "$Arch" "$WINEPREFIX" "$Running" >&2
  fi
  exit 0
fi

# ---- Booting ----

# Under qemu the driver hosts of the 32-bit prefix (mount manager, network) crash at start, and
# every later start of a program then waits for them to time out. No test needs them.
wine32_without_drivers() {
  sed -i '/^\[System\\\\CurrentControlSet\\\\Services\\\\\(MountMgr\|NDIS\|nsiproxy\)\]/,/^$/ s/"Start"=dword:0000000[0-3]/"Start"=dword:00000004/' "$1/system.reg"
}

# Each step is checked: the boot runs where a failing command does not end the script.
boot_steps() {
  WINEDLLOVERRIDES="$NoDebugger" "${InPrefix[@]}" "$Loader" wineboot -i || return
  if [ "$Arch" = win32 ]; then
    # Each start of the emulated loader costs minutes here: the registry is edited directly.
    "${InPrefix[@]}" "$Server" -w || return
    wine32_without_drivers "$WINEPREFIX" || return
    printf '\n[Software\\\\Wine\\\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n' >>"$WINEPREFIX/user.reg"
  else
    # A crashing test must end with its exit code, never wait on a crash dialog.
    "${InPrefix[@]}" "$Loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f || return
    "${InPrefix[@]}" "$Server" -w
  fi
}

# What the boot said, kept beside the prefix.
BootLog="$WINEPREFIX.boot.log"

# One boot within the limits. On failure Why says what went wrong, and nothing of the prefix runs.
boot_once() {
  local Start=$SECONDS Status=0 Running Over="" Polls=0 Activity Seen="" Since=$SECONDS
  # Wine's processes inherit what the boot has open: not the lock (a hung one would keep it), and
  # output into a file, never a pipe its reader would wait on.
  boot_steps 9>&- </dev/null >"$BootLog" 2>&1 &
  Job=$!
  # Stopped from outside, the boot does not go on without us.
  trap 'kill -KILL "$Job" 2>/dev/null; wait "$Job" 2>/dev/null || true; end_prefix; exit 130' INT
  trap 'kill -KILL "$Job" 2>/dev/null; wait "$Job" 2>/dev/null || true; end_prefix; exit 143' TERM
  while kill -0 "$Job" 2>/dev/null; do
    if [ $((SECONDS - Start)) -ge "$BootLimit" ]; then
      Over="not done after $BootLimit s (MIRVADO_WINE_BOOT_TIMEOUT)"
    elif [ $((++Polls % 4)) = 0 ]; then
      Activity=$(prefix_activity)
      if [ "$Activity" != "$Seen" ]; then
        Seen=$Activity
        Since=$SECONDS
      elif [ $((SECONDS - Since)) -ge "$StallLimit" ]; then
        Over="hung: none of its processes used the processor for $StallLimit s (MIRVADO_WINE_STALL_TIMEOUT)"
      fi
    fi
    if [ -n "$Over" ]; then
      trap - INT TERM
      Running=$(prefix_pids | describe_pids)
      kill -KILL "$Job" 2>/dev/null || true
      wait "$Job" 2>/dev/null || true
      end_prefix
      Why="$Over, ended after $((SECONDS - Start)) s; still running were:"$'\n'"${Running:-  (nothing)}"
      return 1
    fi
    sleep 0.5
  done
  trap - INT TERM
  wait "$Job" || Status=$?
  if [ "$Status" -ne 0 ]; then
    end_prefix
    Why="it ended with status $Status; the last it said (from $BootLog):"$'\n'"$(tail -n 5 "$BootLog")"
    return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    Why="it wrote no registry"
    return 1
  fi
}

# A prefix without the stamp is a boot that never finished: it goes, unless it holds anything
# a Wine prefix does not (a mistaken --prefix must not cost a folder).
clear_prefix() {
  local Entry
  for Entry in "$WINEPREFIX"/* "$WINEPREFIX"/.[!.]*; do
    [ -e "$Entry" ] || [ -L "$Entry" ] || continue
    case "${Entry##*/}" in
      drive_c | dosdevices | system.reg | user.reg | userdef.reg | wineserver | .update-timestamp | .mirvado-booted) ;;
      *)
        echo "wine-run.sh: FAIL: $WINEPREFIX is not booted and holds ${Entry##*/}, which no Wine prefix has: not removed, not booted" >&2
        exit 2
        ;;
    esac
  done
  end_prefix
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
}

boot_prefix() {
  local Attempt Why=""
  for Attempt in 1 2; do
    [ -z "$(ls -A "$WINEPREFIX")" ] || clear_prefix
    if boot_once; then
      touch "$Stamp"
      return 0
    fi
    echo "wine-run.sh: booting the $Arch prefix $WINEPREFIX, attempt $Attempt of 2: $Why" >&2
  done
  echo "wine-run.sh: FAIL: the $Arch prefix $WINEPREFIX did not boot, twice (see above)" >&2
  exit 2
}

# The processes that have FILE open, described: the one holding the lock, and others waiting.
lock_users() {
  local Path Id
  { find /proc/[0-9]*/fd -lname "$1" 2>/dev/null || true; } | while read -r Path; do
    Id=${Path#/proc/}
    Id=${Id%%/*}
    case "$Callers" in *" $Id "*) continue ;; esac
    echo "$Id"
  done | sort -un | describe_pids
}

# Boot the prefix once: concurrent callers wait on the lock, and the stamp file tells later ones
# that the prefix is ready. Only a whole boot gets the stamp.
Stamp="$WINEPREFIX/.mirvado-booted"
if [ ! -f "$Stamp" ]; then
  exec 9>"$WINEPREFIX.lock"
  if ! flock -w "$LockLimit" 9; then
    echo "wine-run.sh: FAIL: waited $LockLimit s (MIRVADO_WINE_LOCK_TIMEOUT) for another boot of the $Arch prefix $WINEPREFIX to end; with its lock open:" >&2
    lock_users "$WINEPREFIX.lock" >&2
    exit 2
  fi
  [ -f "$Stamp" ] || boot_prefix
  flock -u 9
  exec 9>&-
fi
[ $Mode = run ] || exit 0

# ---- Running a program ----

# Keep the server up for a while between the programs of one test run: a Wine program then starts
# in a fraction of a second instead of about two. It ends on its own once idle that long; when a
# server already runs, this one just leaves. A stand-in loader has no server to keep.
if [ -z "${MIRVADO_WINE_LOADER:-}" ]; then
  Persist=20
  [ "$Arch" != win32 ] || Persist=120
  timeout 30 "${InPrefix[@]}" "$Server" -p$Persist >/dev/null 2>&1 </dev/null || true
fi

# Wine's own background processes (services, explorer) inherit the program's output and live as
# long as the server does; a caller reading our output through a pipe would wait for them too. So
# the output goes through files, passed on once the program itself has ended.
Out="$(mktemp)"
Err="$(mktemp)"
trap 'rm -f "$Out" "$Err"' EXIT
Start=$SECONDS
set +e
# In the caller's process group, so that CTest ending a test past its own limit ends the program.
timeout --foreground -k 10 "$RunLimit" "${InPrefix[@]}" "$Loader" "$@" >"$Out" 2>"$Err"
Status=$?
set -e
# The test list is read by CMake, which expects plain line ends.
case " $* " in
  *" --gtest_list_tests "*) tr -d '\r' <"$Out" ;;
  *) cat "$Out" ;;
esac
cat "$Err" >&2
if { [ "$Status" = 124 ] || [ "$Status" = 137 ]; } && [ $((SECONDS - Start)) -ge "$RunLimit" ]; then
  echo "wine-run.sh: FAIL: $1 ($Arch, prefix $WINEPREFIX) not done after $RunLimit s (MIRVADO_WINE_RUN_TIMEOUT), ended; still running in the prefix:" >&2
  prefix_pids | describe_pids >&2
fi
exit "$Status"
