#!/usr/bin/env bash
# What the README's run command costs on a fresh Debian 12 machine: for each git revision given,
# a minimal Debian 12 root (debootstrap --variant=minbase, made once and kept in WORK) is copied,
# the revision's tree is put in it, and `bash scripts/run.sh` runs there as root, drawing on a
# private Xvfb display of this machine. Printed per revision: seconds until the clock's window is
# on the screen, of which seconds until the build started (apt update and install), the size of
# the packages apt downloaded, the disk space they take installed, and how many there are.
#
#   bench/first-run.sh [REVISION...]      (default HEAD; e.g. bench/first-run.sh main HEAD)
#
# Needs root, debootstrap, Xvfb and xdotool here, and Debian's mirror (MIRROR) over the network.
# WORK (default /var/tmp/mirvado-first-run) keeps the minimal root and each run's log.
# Times depend on the mirror and this machine; the sizes do not.
set -euo pipefail
cd "$(dirname "$0")/.."
Root=$(pwd)
Work=${WORK:-/var/tmp/mirvado-first-run}
Mirror=${MIRROR:-http://deb.debian.org/debian}
Timeout=${TIMEOUT:-3600}
[ "$#" -gt 0 ] || set -- HEAD

[ "$(id -u)" -eq 0 ] || { echo "first-run.sh: needs root (debootstrap, chroot)" >&2; exit 1; }
mkdir -p "$Work"

# The fresh machine: a minimal Debian 12 with the usual three sources, made once.
Base="$Work/base"
if [ ! -f "$Base/.complete" ]; then
  rm -rf "$Base"
  debootstrap --variant=minbase bookworm "$Base" "$Mirror" >"$Work/debootstrap.log"
  cat >"$Base/etc/apt/sources.list" <<EOF
deb $Mirror bookworm main
deb $Mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
  # As a machine installed today: the point release's and security updates already in.
  cp /etc/resolv.conf "$Base/etc/resolv.conf"
  chroot "$Base" apt-get -qq update
  DEBIAN_FRONTEND=noninteractive chroot "$Base" apt-get -qq -y upgrade >>"$Work/debootstrap.log"
  chroot "$Base" apt-get clean
  rm -rf "$Base"/var/lib/apt/lists/*
  touch "$Base/.complete"
fi

XvfbPid=""
Machine=""
Mounted=()
cleanup() {
  local M
  if [ -n "$Machine" ]; then
    # The clock and anything else the run left running inside the root.
    for Proc in /proc/[0-9]*; do
      [ "$(readlink "$Proc/root" 2>/dev/null)" = "$Machine" ] && kill "${Proc#/proc/}" 2>/dev/null
    done
    sleep 1
  fi
  for ((I = ${#Mounted[@]} - 1; I >= 0; I--)); do umount -l "${Mounted[I]}" 2>/dev/null || true; done
  Mounted=()
  if [ -n "$Machine" ]; then
    # Never delete through a mount that is still there (/dev, the X socket folder).
    if grep -q " $Machine/" /proc/mounts; then
      echo "first-run.sh: $Machine still has mounts; left in place" >&2
    else
      rm -rf "$Machine"
    fi
    Machine=""
  fi
  [ -n "$XvfbPid" ] && kill "$XvfbPid" 2>/dev/null && wait "$XvfbPid" 2>/dev/null
  XvfbPid=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_display() {
  local Fifo Number
  Fifo=$(mktemp -u /tmp/mirvado-first-run-fd.XXXXXX)
  mkfifo "$Fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$Fifo" >/dev/null 2>&1 &
  XvfbPid=$!
  read -r -t 10 Number <"$Fifo" || Number=""
  rm -f "$Fifo"
  [ -n "$Number" ] || { echo "first-run.sh: Xvfb did not start" >&2; exit 1; }
  Display=":$Number"
}

bind() { mkdir -p "$2"; mount --bind "$1" "$2"; Mounted+=("$2"); }

printf '%-10s %9s %9s %10s %11s %9s\n' revision "window s" "setup s" download installed packages
for Revision in "$@"; do
  Commit=$(git rev-parse --short "$Revision")
  Machine="$Work/machine-$Commit"
  rm -rf "$Machine"
  cp -a "$Base" "$Machine"
  mkdir -p "$Machine/src"
  git archive "$Commit" | tar -x -C "$Machine/src"
  cp /etc/resolv.conf "$Machine/etc/resolv.conf"
  mount -t proc proc "$Machine/proc"; Mounted+=("$Machine/proc")
  bind /dev "$Machine/dev"
  bind /dev/pts "$Machine/dev/pts"
  start_display
  bind /tmp/.X11-unix "$Machine/tmp/.X11-unix"

  Packages0=$(chroot "$Machine" dpkg-query -W -f='.\n' | wc -l)
  Used0=$(du -sk --exclude="$Machine/src" --exclude="$Machine/proc" --exclude="$Machine/dev" \
    --exclude="$Machine/tmp" --exclude="$Machine/var/cache/apt/archives" "$Machine" | cut -f1)
  Log="$Work/run-$Commit.log"
  Start=$(date +%s.%N)
  # Every line stamped with the seconds since the start, to tell the set-up from the build.
  (chroot "$Machine" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      TERM=dumb LANG=C.UTF-8 DISPLAY="$Display" bash /src/scripts/run.sh 2>&1 |
    while IFS= read -r Line; do
      printf '%8.1f %s\n' "$(echo "$(date +%s.%N) - $Start" | bc)" "$Line"
    done) >"$Log" &
  RunPid=$!
  Window=""
  while [ -z "$Window" ]; do
    Window=$(DISPLAY=$Display xdotool search --onlyvisible --name '^(Mirvado|Tockvane) ' 2>/dev/null | head -1 || true)
    [ -n "$Window" ] && break
    if ! kill -0 "$RunPid" 2>/dev/null || [ $(($(date +%s) - ${Start%.*})) -ge "$Timeout" ]; then
      echo "first-run.sh: no clock window for $Commit; log in $Log" >&2
      tail -20 "$Log" >&2
      exit 1
    fi
    sleep 0.5
  done
  Seconds=$(echo "$(date +%s.%N) - $Start" | bc)
  # The set-up ends where CMake starts.
  Setup=$(awk '/-- The (C|CXX) compiler identification/ { print $1; exit }' "$Log")
  Download=$(find "$Machine/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -printf '%s\n' |
    awk '{ s += $1 } END { printf "%.1f MB", s / 1e6 }')
  Packages1=$(chroot "$Machine" dpkg-query -W -f='.\n' | wc -l)
  Used1=$(du -sk --exclude="$Machine/src" --exclude="$Machine/proc" --exclude="$Machine/dev" \
    --exclude="$Machine/tmp" --exclude="$Machine/var/cache/apt/archives" "$Machine" | cut -f1)
  printf '%-10s %9.0f %9.0f %10s %8.0f MB %9d\n' "$Commit" "$Seconds" "${Setup:-0}" "$Download" \
    "$(echo "($Used1 - $Used0) / 1024" | bc)" "$((Packages1 - Packages0))"
  cleanup
done
