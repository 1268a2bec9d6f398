#!/usr/bin/env bash
# Shared helpers for driving the real program in an Xvfb display with openbox, as a person would
# (xdotool), and for looking at the result (xwininfo, xprop, screenshots, the settings file).
# Source this file; it defines e2e_* functions and uses E2E_ARTIFACTS for failure screenshots.

E2E_ARTIFACTS=${E2E_ARTIFACTS:-/tmp/mirvado-e2e-artifacts}
E2E_LIB=$(readlink -f "${BASH_SOURCE[0]}")  # for helpers polled in a child shell
E2E_DIR=$(dirname "$E2E_LIB")
E2E_XVFB_PID=""
E2E_WM_PID=""
E2E_FAILURES=0

e2e_log() { echo "$*" >&2; }

# Polls a command until it succeeds or TIMEOUT seconds pass: e2e_wait_until TIMEOUT CMD ARGS...
e2e_wait_until() {
  local timeout=$1; shift
  local deadline=$(( $(date +%s%N) + ${timeout%.*} * 1000000000 ))
  while true; do
    "$@" >/dev/null 2>&1 && return 0
    [ "$(date +%s%N)" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# Starts Xvfb on a display it picks itself (never one in use) and openbox on it; exports DISPLAY.
e2e_start_display() {
  local size=${1:-1280x1024x24} fifo
  fifo=$(mktemp -u /tmp/mirvado-e2e-displayfd.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  local number
  read -r -t 10 number <"$fifo" || number=""
  rm -f "$fifo"
  if [ -z "$number" ]; then e2e_log "Xvfb did not start"; return 1; fi
  export DISPLAY=":$number"
  e2e_wait_until 10 xdpyinfo || { e2e_log "display $DISPLAY does not answer"; return 1; }
  # openbox now and then fails to open a display that has only just come up: try again.
  local attempt
  for attempt in 1 2 3; do
    openbox >/dev/null 2>&1 &
    E2E_WM_PID=$!
    e2e_wait_until 10 e2e_wm_settled
    e2e_wm_running && return 0
    kill "$E2E_WM_PID" 2>/dev/null; wait "$E2E_WM_PID" 2>/dev/null
    sleep 0.5
  done
  e2e_log "openbox did not start"
  return 1
}

# The window manager is up, or has given up (so waiting can stop early and it is started again).
e2e_wm_settled() { ! kill -0 "$E2E_WM_PID" 2>/dev/null || e2e_wm_running; }

e2e_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

e2e_stop_display() {
  [ -n "$E2E_WM_PID" ] && kill "$E2E_WM_PID" 2>/dev/null && wait "$E2E_WM_PID" 2>/dev/null
  [ -n "$E2E_XVFB_PID" ] && kill "$E2E_XVFB_PID" 2>/dev/null && wait "$E2E_XVFB_PID" 2>/dev/null
  E2E_WM_PID="" E2E_XVFB_PID=""
}

# The one visible window whose title is exactly TITLE, printed once it is mapped (and a moment
# more, so the window manager has placed it): e2e_wait_window TITLE [TIMEOUT]
e2e_find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
e2e_window_exists() { [ -n "$(e2e_find_window "$1")" ]; }
e2e_wait_window() {
  local title=$1 timeout=${2:-10} id
  e2e_wait_until "$timeout" e2e_window_exists "$title" || true
  id=$(e2e_find_window "$title")
  [ -z "$id" ] && return 1
  e2e_wait_until 5 e2e_is_viewable "$id"
  sleep 0.3
  echo "$id"
}
e2e_is_viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
e2e_window_gone() { ! xwininfo -id "$1" >/dev/null 2>&1 || ! e2e_is_viewable "$1"; }

# Absolute geometry of a window's inside: prints "X Y WIDTH HEIGHT".
e2e_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /^  Width:/{w=$2} /^  Height:/{h=$2} END{print x, y, w, h}'
}

# The window manager's frame around a client window (its parent below the root), and the frame's
# geometry "X Y WIDTH HEIGHT", which is the program's outer window.
e2e_frame() {
  local id=$1 line
  while true; do
    line=$(xwininfo -id "$id" -children | grep 'Parent window id')
    case "$line" in *"(the root window)"*|"") break ;; esac
    id=$(echo "$line" | awk '{print $4}')
  done
  echo "$id"
}
e2e_frame_geometry() { e2e_geometry "$(e2e_frame "$1")"; }

# The work area of the screen as the window manager publishes it: "X Y WIDTH HEIGHT".
e2e_workarea() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}'; }

# Properties: e2e_prop WINDOW NAME prints the value part of `xprop -id WINDOW NAME`.
e2e_prop() { xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[^=]*= //p'; }

# A screenshot of the whole screen into FILE.
e2e_shot() { import -window root "$1" 2>/dev/null; }
# The colour of screen pixel X Y, as "R,G,B" (0-255), from FILE or a fresh screenshot.
e2e_pixel() {
  local x=$1 y=$2 file=${3:-}
  local tmp=""
  if [ -z "$file" ]; then tmp=$(mktemp --suffix=.png); e2e_shot "$tmp"; file=$tmp; fi
  convert "$file" -crop "1x1+$x+$y" -depth 8 txt:- | sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
  [ -n "$tmp" ] && rm -f "$tmp"
  return 0
}
# Crops the rectangle X Y WIDTH HEIGHT of the screen into FILE (PNG).
e2e_crop() { local tmp; tmp=$(mktemp --suffix=.png); e2e_shot "$tmp"; convert "$tmp" -crop "$3x$4+$1+$2" +repage "$5"; rm -f "$tmp"; }
# Number of differing pixels between two images of the same size.
e2e_diff_pixels() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

# Keyboard and mouse, as a person would: activate the window, then plain key presses.
e2e_activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; sleep 0.1; }
e2e_key() { xdotool key --delay 80 "$@"; sleep 0.15; }
# A right click at a point of a window, then a wait until the menu has opened (the scenarios'
# e2e_wait_popup, through the driver's own test for an open menu).
e2e_right_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 3
  if declare -F e2e_wait_popup >/dev/null; then e2e_wait_popup; else sleep 0.6; fi
}
# A left drag from a point of a window by DX, DY, with the pauses the window manager needs.
e2e_drag() {
  local id=$1 x=$2 y=$3 dx=$4 dy=$5
  xdotool mousemove --window "$id" "$x" "$y"; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  xdotool mousemove_relative -- $(( dx / 2 )) $(( dy / 2 )); sleep 0.2
  xdotool mousemove_relative -- $(( dx - dx / 2 )) $(( dy - dy / 2 )); sleep 0.2
  xdotool mouseup 1; sleep 0.3
}
e2e_double_click() { xdotool mousemove --window "$1" "$2" "$3"; sleep 0.2; xdotool click --repeat 2 --delay 80 1; sleep 0.4; }

# Keys the X server believes are held down (keycodes), and releasing them: a key that stays
# down scrambles later menus and moves.
_e2e_keymap_py='
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
if not d: sys.exit(2)
keys = (ctypes.c_char * 32)()
x.XQueryKeymap(ctypes.c_void_p(d), keys)
held = [i * 8 + b for i in range(32) for b in range(8) if keys.raw[i] >> b & 1]
if len(sys.argv) > 1 and held:
    t = ctypes.cdll.LoadLibrary("libXtst.so.6")
    for code in held:
        t.XTestFakeKeyEvent(ctypes.c_void_p(d), code, 0, 0)
    x.XSync(ctypes.c_void_p(d), 0)
print(" ".join(map(str, held)))
'
e2e_keys_held() { python3 -c "$_e2e_keymap_py"; }
e2e_release_keys() { python3 -c "$_e2e_keymap_py" release; }

# The value of KEY in section [Main] of an INI file (empty when missing).
e2e_ini_value() {
  awk -v key="$2" 'BEGIN{IGNORECASE=1}
    /^[ \t]*\[/{ s=$0; gsub(/[ \t\r]/, "", s); main=(tolower(s)=="[main]"); next }
    main { line=$0; sub(/\r$/, "", line); i=index(line, "="); if (i==0) next
           k=substr(line, 1, i-1); gsub(/^[ \t]+|[ \t]+$/, "", k)
           if (tolower(k)==tolower(key)) { v=substr(line, i+1); gsub(/^[ \t]+|[ \t]+$/, "", v); print v; exit } }' "$1" 2>/dev/null
}

# Passes NAME when the settings file holds X and Y equal to FX, FY (where the window's frame was).
e2e_expect_stored_position() {
  local name=$1 fx=$2 fy=$3 x y
  x=$(e2e_ini_value "$(drv_settings)" X); y=$(e2e_ini_value "$(drv_settings)" Y)
  if [ "$x $y" = "$fx $fy" ]; then e2e_pass "$name"
  else e2e_fail "$name" "stored X=$x Y=$y, window was at $fx,$fy"; fi
}

# Reporting: one line per scenario. e2e_pass NAME / e2e_fail NAME REASON (keeps a screenshot).
e2e_pass() { echo "ok   $1"; }
e2e_fail() {
  echo "FAIL $1: $2"
  E2E_FAILURES=$((E2E_FAILURES + 1))
  mkdir -p "$E2E_ARTIFACTS"
  [ -n "${DISPLAY:-}" ] && e2e_shot "$E2E_ARTIFACTS/$1.png"
  return 0
}

# Microseconds since the epoch, the clock damage-watch stamps redraws with.
e2e_now_us() { date +%s%6N; }

# Builds the redraw watcher into DIR and prints its path: e2e_build_damage_watch DIR
e2e_build_damage_watch() {
  cc -O2 -o "$1/damage-watch" "$E2E_DIR/damage-watch.c" -lXdamage -lXfixes -lX11 -lm >&2 &&
    echo "$1/damage-watch"
}

# Starts damage-watch ARGS... with its output in LOG and waits until it watches; sets
# E2E_WATCH_PID: e2e_watch_redraws WATCHER LOG ARGS...
e2e_watch_redraws() {
  local watcher=$1 log=$2; shift 2
  "$watcher" "$@" >"$log" 2>>"$log.err" &
  E2E_WATCH_PID=$!
  e2e_wait_until 5 grep -q '^# watching' "$log"
}
