#!/usr/bin/env bash
# The time limits of cmake/wine-run.sh, with a stand-in for Wine's loader that hangs where a case
# says, and limits of a few seconds: a boot that hangs is ended at its limit (or once none of its
# processes has used the processor for a while, but not while they do) and the prefix booted once
# more; when that hangs too the run fails, naming the prefix, its arch and what still ran (Wine's
# processes only); a hung program run and a wait on another caller's boot end too, and a second
# caller waiting on a boot that hangs once is not ended with it; nothing is left running, and only
# a whole boot is stamped as ready. No Wine program runs (wineserver is asked to end each prefix
# and finds no server); about a minute.
#   tests/wine-run/limits.sh        one line per case; exit status 1 when one failed
#   ONLY=NAME tests/wine-run/limits.sh     the case NAME alone
set -uo pipefail
Root=$(cd "$(dirname "$0")/../.." && pwd)
WineRun="$Root/cmake/wine-run.sh"
Work=$(mktemp -d /tmp/mirvado-wine-limits.XXXXXX)
Failures=0
# However this ends, nothing of a case stays behind.
cleanup() {
  local Left
  Left=$(grep -lszF "WINEPREFIX=$Work/" /proc/[0-9]*/environ | sed 's,^/proc/,,; s,/environ$,,')
  # shellcheck disable=SC2086  # one id a word
  [ -z "$Left" ] || kill -KILL $Left 2>/dev/null
  rm -rf "$Work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
Bound=60  # a case still running after this long is ended and fails: the limit did not work

# The stand-in loader. Each start is written to FAKE_STARTS. A hang is a loader that never ends
# (asleep, or busy: using the processor), with a helper process detached from it as Wine's
# services are (a session of its own).
cat >"$Work/fake-wine" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_STARTS"
hang() {
  setsid bash -c 'exec -a fake-wine-service sleep 600' </dev/null >/dev/null 2>&1 &
  if [ "$1" = busy ]; then exec -a fake-wine-boot-busy bash -c 'while :; do :; done'; fi
  exec -a fake-wine-boot-hung sleep 600
}
case "$1" in
  wineboot)
    Boots=$(grep -c '^wineboot' "$FAKE_STARTS")
    case "$FAKE_BOOT" in
      hang) hang asleep ;;
      hang-once) [ "$Boots" -gt 1 ] || hang asleep ;;
      busy-once) [ "$Boots" -gt 1 ] || hang busy ;;
      fail) exit 1 ;;
    esac
    echo booted >>"$WINEPREFIX/system.reg"
    touch "$WINEPREFIX/user.reg" ;;
  reg) ;;
  *)
    if [ "$FAKE_RUN" = hang ]; then
      # A test program names the case it is in; a hung one's output so far must reach the caller.
      echo "[ RUN      ] Probe.Hangs"
      exec -a fake-wine-run-hung sleep 600
    fi
    echo "output of $*"
    exit 3 ;;
esac
EOF
chmod +x "$Work/fake-wine"

# The processes whose environment names PREFIX (as wine-run.sh finds a prefix's processes).
left_running() {
  grep -lszxF "WINEPREFIX=$1" /proc/[0-9]*/environ | sed 's,^/proc/,,; s,/environ$,,'
}

# The cases. Columns: name, arch, what a boot does (ok, hang, hang-once, busy-once: a first boot
# that hangs while using the processor, fail), what a program run does (ok, hang), the prefix
# before (empty; stale: an unfinished boot's files; foreign: a file no prefix has; booted; locked:
# another process holds the boot lock; shared: a second caller of the same prefix starts once this
# one holds the lock, as CTest starts two tests at once, and must end as this one does, with a
# lock limit of its own long enough for both boots), wine-run.sh's mode (boot; run: a program;
# stopped: a boot sent SIGTERM once started), its limits in seconds (boot, lock and program run;
# a boot without processor use), the exit status wanted (fail: any but 0), boots started, the
# least and most seconds it may take, and words its output must hold ('|' between them).
Cases=(
  "boot_hangs_twice  win32 hang      ok   empty   boot    2 60 fail 2 4 25 booting the win32 prefix PREFIX, attempt 1 of 2: not done after 2 s|attempt 2 of 2: not done after 2 s|fake-wine-boot-hung 600|fake-wine-service 600|FAIL: the win32 prefix PREFIX did not boot, twice"
  "boot_hangs_once   win64 hang-once ok   empty   run     2 60 3    2 2 25 attempt 1 of 2: not done after 2 s|output of prog.exe --flag"
  "boot_stalls       win64 hang      ok   empty   boot   60  2 fail 2 4 30 attempt 1 of 2: hung: none of its processes used the processor for 2 s|attempt 2 of 2: hung|fake-wine-boot-hung 600"
  "boot_busy_once    win32 busy-once ok   empty   boot    4  2 0    2 4 25 attempt 1 of 2: not done after 4 s|fake-wine-boot-busy"
  "boot_fails        win64 fail      ok   empty   boot    2 60 fail 2 0 15 attempt 1 of 2: it ended with status 1|attempt 2 of 2|did not boot, twice"
  "boot_ok           win32 ok        ok   empty   run     2 60 3    1 0 10 output of prog.exe --flag"
  "stale_boot_redone win64 ok        ok   stale   boot    2 60 0    1 0 10 "
  "foreign_kept      win64 ok        ok   foreign boot    2 60 fail 0 0 10 PREFIX is not booted and holds notes.txt"
  "booted_not_again  win64 hang      ok   booted  run     2 60 3    0 0 10 output of prog.exe --flag"
  "run_hangs         win64 ok        hang booted  run     2 60 fail 0 2 20 FAIL: prog.exe (win64, prefix PREFIX) not done after 2 s|[ RUN      ] Probe.Hangs"
  "boot_stopped      win32 hang      ok   empty   stopped 2 60 143  1 0 30 "
  "lock_held         win32 ok        ok   locked  boot    2 60 fail 0 2 20 waited 2 s (MIRVADO_WINE_LOCK_TIMEOUT) for another boot of the win32 prefix PREFIX|holding-the-lock"
  "shared_hangs_once win64 hang-once ok   shared  boot    2 60 0    2 2 25 attempt 1 of 2: not done after 2 s|fake-wine-boot-hung 600"
)

run_case() {
  local Name Arch Boot Run Before Mode Limit Stall Want WantBoots Least Most Words
  read -r Name Arch Boot Run Before Mode Limit Stall Want WantBoots Least Most Words <<<"$1"
  local Prefix="$Work/$Name/prefix" Problems="" Holder="" Second="" Start Took Status Boots Word Left P
  local Env=(FAKE_STARTS="$Work/$Name/starts" FAKE_BOOT=$Boot FAKE_RUN=$Run MIRVADO_WINE_LOADER="$Work/fake-wine"
    MIRVADO_WINE_BOOT_TIMEOUT=$Limit MIRVADO_WINE_RUN_TIMEOUT=$Limit MIRVADO_WINE_STALL_TIMEOUT=$Stall)
  mkdir -p "$Prefix"
  case "$Before" in
    stale) echo stale >"$Prefix/system.reg"; mkdir "$Prefix/drive_c" ;;
    foreign) echo mine >"$Prefix/notes.txt" ;;
    booted) echo booted >"$Prefix/system.reg"; touch "$Prefix/.mirvado-booted" ;;
    locked)
      # One process holding the lock, as a boot under way would.
      bash -c 'exec 8>"$1"; flock 8; exec -a holding-the-lock sleep 600' _ "$Prefix.lock" &
      Holder=$!
      for _ in $(seq 50); do flock -n "$Prefix.lock" true 2>/dev/null || break; sleep 0.1; done ;;
  esac
  local Args=(--arch "$Arch" --prefix "$Prefix" --boot)
  [ "$Mode" != run ] || Args=(--arch "$Arch" --prefix "$Prefix" -- prog.exe --flag)
  if [ "$Before" = shared ]; then
    # Started first, it waits until the first caller (below) holds the lock.
    (
      for _ in $(seq 100); do [ -e "$Prefix.lock" ] && ! flock -n "$Prefix.lock" true && break; sleep 0.05; done
      env "${Env[@]}" MIRVADO_WINE_LOCK_TIMEOUT=$Bound timeout -k 5 "$Bound" "$WineRun" "${Args[@]}"
    ) >"$Work/$Name/second" 2>&1 </dev/null &
    Second=$!
  fi
  Start=$(date +%s%N)
  if [ "$Mode" != stopped ]; then
    env "${Env[@]}" MIRVADO_WINE_LOCK_TIMEOUT=$Limit \
      timeout -k 5 "$Bound" "$WineRun" "${Args[@]}" >"$Work/$Name/output" 2>&1 </dev/null
    Status=$?
  else
    # SIGTERM to wine-run.sh alone (timeout in the foreground passes it on), once the boot has
    # started, however long that takes on a busy machine; there its clean-up takes more than a
    # few seconds too.
    env "${Env[@]}" MIRVADO_WINE_LOCK_TIMEOUT=$Limit timeout --foreground -k 30 "$Bound" \
      "$WineRun" "${Args[@]}" >"$Work/$Name/output" 2>&1 </dev/null &
    P=$!
    for _ in $(seq 400); do grep -qs '^wineboot' "$Work/$Name/starts" && break; sleep 0.05; done
    kill -TERM "$P"
    wait "$P"
    Status=$?
  fi
  if [ -n "$Second" ]; then
    wait "$Second"
    P=$?
    [ "$P" = "$Status" ] || Problems="$Problems; the second caller ended with status $P, $Status wanted"
    sed 's/^/second caller: /' "$Work/$Name/second" >>"$Work/$Name/output"
  fi
  Took=$((($(date +%s%N) - Start) / 1000000))
  Boots=0
  [ ! -f "$Work/$Name/starts" ] || Boots=$(grep -c '^wineboot' "$Work/$Name/starts")

  if [ "$Took" -ge $((Bound * 1000)) ]; then
    Problems="$Problems; still running after $Bound s, ended from outside"
  elif [ "$Want" = fail ] && [ "$Status" = 0 ]; then
    Problems="$Problems; ended with status 0, a failure wanted"
  elif [ "$Want" != fail ] && [ "$Status" != "$Want" ]; then
    Problems="$Problems; ended with status $Status, $Want wanted"
  fi
  [ "$Boots" = "$WantBoots" ] || Problems="$Problems; $Boots boot(s) started, $WantBoots wanted"
  [ "$Took" -ge $((Least * 1000)) ] || Problems="$Problems; took $Took ms, at least $Least s wanted"
  [ "$Took" -le $((Most * 1000)) ] || Problems="$Problems; took $Took ms, at most $Most s wanted"
  IFS='|' read -r -a Wanted <<<"${Words//PREFIX/$Prefix}"
  # What still ran, as reported, is Wine's only (here the stand-in's): never a caller of the
  # prefix, nor what it waits with.
  Word=$(awk '/still running/ { Listed = 1; next }
    /^ *process [0-9]+ \[/ { if (Listed && !/fake-wine/) print; next }
    { Listed = 0 }' "$Work/$Name/output")
  [ -z "$Word" ] || Problems="$Problems; reported as the prefix's: $Word"
  for Word in "${Wanted[@]}"; do
    [ -z "$Word" ] || grep -qF -- "$Word" "$Work/$Name/output" || Problems="$Problems; no '$Word' in the output"
  done

  # Only a whole boot is stamped, and a boot starts from an empty prefix.
  case "$Want:$Mode" in
    fail:* | *:stopped)
      if [ "$Before" != booted ] && [ -f "$Prefix/.mirvado-booted" ]; then
        Problems="$Problems; stamped as booted although the boot did not end well"
      fi ;;
    *) [ -f "$Prefix/.mirvado-booted" ] || Problems="$Problems; not stamped as booted" ;;
  esac
  if [ "$Before" = stale ] && grep -q stale "$Prefix/system.reg"; then
    Problems="$Problems; booted over an unfinished boot's files"
  fi
  if [ "$Before" = foreign ] && [ ! -f "$Prefix/notes.txt" ]; then
    Problems="$Problems; removed a folder that was no Wine prefix"
  fi

  Left=$(left_running "$(cd "$Prefix" && pwd)")
  if [ -n "$Left" ]; then
    Problems="$Problems; left running: $(for P in $Left; do tr '\0' ' ' <"/proc/$P/cmdline"; echo -n '; '; done)"
    # shellcheck disable=SC2086  # one id a word
    kill -KILL $Left 2>/dev/null
  fi
  if [ -n "$Holder" ]; then
    kill -TERM "$Holder" 2>/dev/null
    wait "$Holder" 2>/dev/null
  fi

  if [ -z "$Problems" ]; then
    printf 'ok   %-18s (%d.%03d s)\n' "$Name" $((Took / 1000)) $((Took % 1000))
  else
    echo "FAIL $Name: ${Problems#; }"
    sed 's/^/       | /' "$Work/$Name/output"
    Failures=$((Failures + 1))
  fi
}

for Case in "${Cases[@]}"; do [ -z "${ONLY:-}" ] || [[ "$Case" == "$ONLY "* ]] || continue; run_case "$Case"; done
if [ "$Failures" -gt 0 ]; then
  echo "wine-run.sh limits: $Failures case(s) failed"
  exit 1
fi
echo "wine-run.sh limits: all passed"
