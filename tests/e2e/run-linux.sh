#!/usr/bin/env bash
# End-to-end tests of the Linux program in a private Xvfb display with openbox.
#   tests/e2e/run-linux.sh BUILD_DIR [SCENARIO...]     (BUILD_DIR: e.g. build/linux)
# One line per scenario; the exit status is non-zero when one failed.
set -u
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${1:?usage: run-linux.sh BUILD_DIR [SCENARIO...]}"); shift
program=$build/app/mirvado
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

export E2E_ARTIFACTS=${E2E_ARTIFACTS:-$build/e2e-artifacts}
source "$here/lib.sh"
source "$here/scenario.sh"
source "$here/settings-paths.sh"

work=$(mktemp -d /tmp/mirvado-e2e.XXXXXX)
DRV_DIR="" DRV_PID=""
DRV_SWEDISH="LANG=sv_SE.UTF-8 LC_ALL= LC_MESSAGES="
DRV_ENGLISH="LANG=C.UTF-8 LC_ALL= LC_MESSAGES="

drv_new_instance() {
  DRV_DIR=$(mktemp -d "$work/run.XXXXXX")
  cp "$program" "$DRV_DIR/"
  [ -f "$build/app/mirvado.png" ] && cp "$build/app/mirvado.png" "$DRV_DIR/"
  return 0
}
drv_start() {
  local env=$1; shift; [ "${1:-}" = -- ] && shift
  ( cd "$DRV_DIR" && exec env XDG_CONFIG_HOME="$DRV_DIR/config" $env ./mirvado "$@" >>"$DRV_DIR/output.txt" 2>&1 ) &
  DRV_PID=$!
}
# Beside the copy when a file lies there (a portable set-up), else the user's own, kept in the run's folder.
drv_settings() { [ -e "$DRV_DIR/mirvado.INI" ] && echo "$DRV_DIR/mirvado.INI" || echo "$DRV_DIR/config/mirvado/mirvado.INI"; }
# GTK's popup menu is an override-redirect window named after the program.
drv_wait_popup() { e2e_wait_until 3 e2e_window_exists mirvado; sleep 0.1; }
drv_running() { [ -n "$DRV_PID" ] && kill -0 "$DRV_PID" 2>/dev/null; }
drv_stop() {
  if drv_running; then kill -KILL "$DRV_PID" 2>/dev/null; wait "$DRV_PID" 2>/dev/null; fi
  DRV_PID=""
}
if [ -x "$build/tools/mirvado-render" ]; then
  drv_render_face() { "$build/tools/mirvado-render" --time "$1" --size "$2" --out "$3"; }
fi

# ---- Linux only ----

# SIGTERM (a logout, `kill`) closes the window the normal way: the position is stored.
scenario_sigterm_stores_position() {
  e2e_launch_en || { e2e_fail sigterm_stores_position "no window"; e2e_cleanup; return; }
  e2e_drag "$WIN" $(e2e_at 124 60) 70 50
  local f
  f=($(e2e_frame_geometry "$WIN"))
  kill -TERM "$DRV_PID"
  e2e_wait_exit 10
  e2e_expect_stored_position sigterm_stores_position "${f[0]}" "${f[1]}"
  e2e_cleanup
}

# The session's end: the X connection goes away under the program.
scenario_display_lost_stores_position() {
  e2e_launch_en || { e2e_fail display_lost_stores_position "no window"; e2e_cleanup; return; }
  local f
  f=($(e2e_frame_geometry "$WIN"))
  xdotool windowkill "$WIN"
  e2e_wait_exit 10
  e2e_expect_stored_position display_lost_stores_position "${f[0]}" "${f[1]}"
  e2e_cleanup
}

# The icon drawn at build time, found beside the program, is the window's icon: its pixels, not
# only its size (openbox gives a window without one a 48 x 48 icon of its own). No data folder
# but the MIME database, so an icon installed on this machine is not taken instead. The icon is
# set once the first frame is drawn, so it may come a moment after the window.
window_icon_is_ours() { python3 "$here/window-icon.py" "$WIN" "$DRV_DIR/mirvado.png"; }
scenario_window_icon() {
  local data=$work/icon-data
  mkdir -p "$data" && ln -sfn /usr/share/mime "$data/mime"
  E2E_EXPECT_TITLE=$E2E_TITLE_EN e2e_launch "$DRV_ENGLISH XDG_DATA_HOME=$data XDG_DATA_DIRS=$data" ||
    { e2e_fail window_icon "no window"; e2e_cleanup; return; }
  if e2e_wait_until 5 window_icon_is_ours; then e2e_pass window_icon
  else e2e_fail window_icon "$(window_icon_is_ours)"; fi
  e2e_cleanup
}

scenario_no_display() {
  drv_new_instance
  local out status
  out=$(cd "$DRV_DIR" && env -u DISPLAY -u WAYLAND_DISPLAY ./mirvado 2>&1); status=$?
  if [ $status -ne 0 ] && [ "$out" = "mirvado: no display: set DISPLAY to an X11 display" ]; then
    e2e_pass no_display
  else
    e2e_fail no_display "status $status, said '$out'"
  fi
}

E2E_SCENARIOS+=(scenario_window_icon scenario_sigterm_stores_position scenario_display_lost_stores_position scenario_no_display)
source "$here/linux-desktop.sh"

cleanup() { drv_stop; e2e_stop_display; rm -rf "$work"; }
trap cleanup EXIT
e2e_start_display || { echo "FAIL display: cannot start Xvfb/openbox"; exit 1; }
e2e_run_scenarios "$@"
status=$?
[ $status = 0 ] && echo "all scenarios passed" || echo "$E2E_FAILURES scenario(s) failed; screenshots in $E2E_ARTIFACTS"
exit $status
