#!/usr/bin/env bash
# The jobs of the test command (scripts/jobs.sh): a job's status is the one its command ended
# with, read however long after; one past its limit is ended, all of its processes, and says so;
# one still running when the command ends early is ended too. A job that has ended is never
# signalled nor waited for again: bash reaps it at once and its process ids go to others. Here
# they do: once a job has ended, bystanders are started with its shell's and timeout's process ids
# (the kernel's next id set through /proc/sys/kernel/ns_last_pid, which needs root), and must
# still be running when the job has been finished. A few seconds.
#   tests/test-command/jobs.sh        one line per case; exit status 1 when one failed
set -uo pipefail
Root=$(cd "$(dirname "$0")/../.." && pwd)
Work=$(mktemp -d /tmp/mirvado-jobs-test.XXXXXX)
export MIRVADO_JOBS_TEST=$Work  # in the environment of every process a case starts
Bound=30  # a case still running after this long is ended and fails

# Whatever a case started and left (bystanders in sessions of their own), by its environment.
cleanup() {
  local Left
  Left=$(grep -lszxF "MIRVADO_JOBS_TEST=$Work" /proc/[0-9]*/environ | sed 's,^/proc/,,; s,/environ$,,')
  # shellcheck disable=SC2086  # one id a word
  [ -z "$Left" ] || kill -KILL $Left 2>/dev/null
  rm -rf "$Work"
}

# take_pid ID: a bystander (a session and process group of its own, as a job's would be, and a
# child of the case's shell) started with that process id once the id is free, and added to
# Bystanders; none when another process got the id first every time.
take_pid() {
  local Id=$1
  for _ in $(seq 100); do [ ! -e "/proc/$Id" ] && break; sleep 0.02; done
  for _ in $(seq 50); do
    echo $((Id - 1)) >/proc/sys/kernel/ns_last_pid 2>/dev/null || return 0
    setsid sleep 600 </dev/null >/dev/null 2>&1 &
    if [ $! = "$Id" ]; then Bystanders="$Bystanders $Id"; return 0; fi
    kill -KILL $! 2>/dev/null
  done
}

# One case, in a shell of its own. Columns: name, the job (quick: ends at once with status 3;
# hangs: a command and a child of its own that sleep), its limit in seconds, how the test command
# goes on (finish: collects it; exit: ends early, the EXIT trap), whether its process ids are taken
# by bystanders first (reused, fresh), the status finish_job returns (- for none), the most seconds
# it may take, words its output must hold.
Cases=(
  "ended_then_finished quick 5  finish reused 3   2  "
  "ended_then_exit     quick 5  exit   reused -   2  "
  "over_limit          hangs 1  finish fresh  124 14 FAIL: hanging in the test: not done after 1 s, ended"
  "running_then_exit   hangs 60 exit   fresh  -   14 "
)

run_case() {
  local Name Job Limit How Ids Want Most Words
  read -r Name Job Limit How Ids Want Most Words <<<"$1"
  local Shell Timeout Bystanders="" Id Status=- Start Took Problems="" Left
  cd "$Root"
  # shellcheck source=../../scripts/jobs.sh
  source scripts/jobs.sh
  case "$Job" in
    quick) start_job job "$Limit" "quick in the test" "" log bash -c 'echo said by the job; exit 3' ;;
    hangs) start_job job "$Limit" "hanging in the test" "" log bash -c 'sleep 600 & sleep 600' ;;
  esac
  Shell=${JobShell[job]}
  Timeout=$(cat "${JobDir[job]}/timeout")
  if [ "$Ids" = reused ]; then
    for _ in $(seq 100); do [ -s "${JobDir[job]}/status" ] && break; sleep 0.05; done
    take_pid "$Shell"
    take_pid "$Timeout"
    if [ "$(echo $Bystanders)" != "$Shell $Timeout" ]; then
      echo "skip $Name: no process id could be taken again here (needs root)"
      return 0
    fi
  fi
  Start=$(date +%s%N)
  case "$How" in
    finish) finish_job job >"$Work/$Name.out" 2>&1; Status=$? ;;
    exit) end_jobs >"$Work/$Name.out" 2>&1 ;;
  esac
  Took=$((($(date +%s%N) - Start) / 1000000))

  [ "$Status" = "$Want" ] || Problems="$Problems; status $Status, $Want wanted"
  [ "$Took" -le $((Most * 1000)) ] || Problems="$Problems; took $Took ms, at most $Most s wanted"
  [ -z "$Words" ] || grep -qF -- "$Words" "$Work/$Name.out" || Problems="$Problems; no '$Words' in the output"
  [ "$Job:$How" != quick:finish ] || grep -qF "said by the job" "$Work/$Name.out" ||
    Problems="$Problems; the job's output not shown"
  for Id in $Bystanders; do
    [ -e "/proc/$Id" ] || Problems="$Problems; the bystander with the ended job's id $Id was ended"
  done
  # Nothing of the job is left: its sleeps are the case's only ones besides the bystanders.
  Left=$(grep -lszxF "MIRVADO_JOBS_TEST=$Work" /proc/[0-9]*/environ | sed 's,^/proc/,,; s,/environ$,,' |
    while read -r Id; do
      case " $Bystanders $BASHPID " in *" $Id "*) continue ;; esac
      [ "$(cat "/proc/$Id/comm" 2>/dev/null)" = sleep ] && echo "$Id"
    done)
  [ -z "$Left" ] || Problems="$Problems; left running: $Left"
  if [ -z "$Problems" ]; then
    printf 'ok   %-20s (%d.%03d s)\n' "$Name" $((Took / 1000)) $((Took % 1000))
  else
    echo "FAIL $Name: ${Problems#; }"
    sed 's/^/       | /' "$Work/$Name.out"
    return 1
  fi
}

if [ "${1:-}" = --case ]; then
  run_case "$2"
  exit
fi

trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
Failures=0
for Case in "${Cases[@]}"; do
  timeout -k 5 "$Bound" bash "$0" --case "$Case"
  Status=$?
  [ "$Status" != 124 ] || echo "FAIL ${Case%% *}: still running after $Bound s, ended from outside"
  [ "$Status" = 0 ] || Failures=$((Failures + 1))
done
if [ "$Failures" -gt 0 ]; then
  echo "test command jobs: $Failures case(s) failed"
  exit 1
fi
echo "test command jobs: all passed"
