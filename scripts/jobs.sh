# The steps of the test command that run under a time limit, as jobs. Sourced by
# scripts/test-all.sh (and by tests/test-command/jobs.sh); run from the checkout's top.
#
# A job is its command under coreutils timeout, in the background: timeout leads a process group
# of its own and ends the whole of it past the limit (TERM, KILL ten seconds later). Wine's server
# and the processes it starts leave that group, so the job's Wine prefixes are ended after it
# (cmake/wine-run.sh --end, which says what still ran in them). A shell beside timeout writes down
# the job's status once it has ended. Only a job without a status is ever signalled or waited for:
# bash reaps a job the moment it ends, and its process id goes to whatever starts next.

# Per job: its folder (timeout's process id, the status, the output when kept apart), the shell
# beside timeout, its Wine prefixes ("ARCH DIR" pairs).
declare -A JobDir JobShell JobPrefixes

# end_prefixes ARCH DIR...: every process of those Wine prefixes ended.
end_prefixes() {
  while [ $# -ge 2 ]; do
    cmake/wine-run.sh --arch "$1" --prefix "$2" --end || true
    shift 2
  done
}

# start_job NAME LIMIT WHAT PREFIXES LOG COMMAND...: COMMAND started in the background under
# LIMIT seconds. WHAT names it in the message when it is ended at its limit. LOG: "log" keeps the
# output apart until the job is finished, "" writes it to ours.
start_job() {
  local Name=$1 Limit=$2 What=$3 Prefixes=$4 Log=$5 Dir Start=$SECONDS
  shift 5
  Dir=$(mktemp -d "/tmp/mirvado-job-$Name.XXXXXX")
  (
    [ -z "$Log" ] || exec >"$Dir/log" 2>&1
    Status=0
    timeout -k 10 "$Limit" "$@" </dev/null &
    echo $! >"$Dir/timeout"
    wait $! || Status=$?
    if { [ $Status = 124 ] || [ $Status = 137 ]; } && [ $((SECONDS - Start)) -ge "$Limit" ]; then
      echo "FAIL: $What: not done after $Limit s, ended" >&2
      # shellcheck disable=SC2086  # the pairs, one word each
      end_prefixes $Prefixes >&2
    fi
    echo $Status >"$Dir/status"
  ) &
  JobShell[$Name]=$!
  JobDir[$Name]=$Dir
  JobPrefixes[$Name]=$Prefixes
  # Until timeout has started, an interrupt would find nothing to end.
  while [ ! -s "$Dir/timeout" ] && [ ! -s "$Dir/status" ]; do sleep 0.05; done
}

# finish_job NAME: waits for the job to end, shows its output when kept apart, and returns its
# status (124 or 137 when it was ended at its limit).
finish_job() {
  local Name=$1 Dir=${JobDir[$1]} Status
  [ -s "$Dir/status" ] || wait "${JobShell[$Name]}" 2>/dev/null || true
  Status=$(cat "$Dir/status" 2>/dev/null) || Status=""
  [ ! -f "$Dir/log" ] || cat "$Dir/log"
  if [ -z "$Status" ]; then
    echo "FAIL: the job $Name ended without a status (its shell was killed)" >&2
    Status=1
  fi
  rm -rf "$Dir"
  unset "JobDir[$Name]" "JobShell[$Name]" "JobPrefixes[$Name]"
  return "$Status"
}

# run_limited NAME LIMIT WHAT PREFIXES COMMAND...: a step of the foreground under a limit.
run_limited() {
  start_job "$1" "$2" "$3" "$4" "" "${@:5}"
  finish_job "$1"
}

# Whatever still runs when the test command ends early goes with it (the EXIT trap), its Wine
# prefixes too, and is waited for.
end_jobs() {
  local Name Dir
  for Name in "${!JobDir[@]}"; do
    Dir=${JobDir[$Name]}
    [ -s "$Dir/status" ] || kill -TERM "$(cat "$Dir/timeout")" 2>/dev/null || true
  done
  for Name in "${!JobDir[@]}"; do
    Dir=${JobDir[$Name]}
    [ -s "$Dir/status" ] || wait "${JobShell[$Name]}" 2>/dev/null || true
    # shellcheck disable=SC2086  # the pairs, one word each
    end_prefixes ${JobPrefixes[$Name]}
    [ ! -f "$Dir/log" ] || { echo "-- the output of $Name, ended early:"; cat "$Dir/log"; } >&2
    rm -rf "$Dir"
  done
}
