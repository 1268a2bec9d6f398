#!/usr/bin/env bash
# Builds the Linux program and starts it: scripts/run.sh [/SWEDISH|/ENGLISH]
# Installs only what building and running needs (scripts/setup-debian.sh run), configures and
# builds the `linux-app` preset (the program alone, no tests), then runs
# build/linux-app/app/mirvado with the arguments given here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The clock is a window: without a display there is nothing to show it on.
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display: set DISPLAY to an X11 display (for example DISPLAY=:0) and try again" >&2
  exit 1
fi

"$root/scripts/setup-debian.sh" run
cd "$root"
cmake --preset linux-app
cmake --build --preset linux-app --target mirvado -j "$(nproc)"
exec "$root/build/linux-app/app/mirvado" "$@"
