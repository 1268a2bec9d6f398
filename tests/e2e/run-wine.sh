#!/usr/bin/env bash
# End-to-end tests of the Windows program under Wine, in a private Xvfb display with openbox,
# driven as a person would with xdotool. The 64-bit build runs under wine64, the 32-bit one under
# 32-bit Wine through qemu (scripts/setup-wine32.sh), each with its own mirvado-render.exe.
#   tests/e2e/run-wine.sh BUILD_DIR [SCENARIO...]     (BUILD_DIR: e.g. build/win64, build/win32)
#   tests/e2e/run-wine.sh BUILD_DIR --base            only the suite's booted base prefix, made from
#                                                     the unit tests' one (which is then free again)
# One line per scenario; the exit status is non-zero when one failed. Screenshots of failures go
# to BUILD_DIR/e2e-artifacts. The Wine prefix lives in BUILD_DIR/e2e-wine.
set -u
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${1:?usage: run-wine.sh BUILD_DIR [SCENARIO...]}"); shift
program=$build/app/Mirvado.exe
[ -f "$program" ] || { echo "no program at $program" >&2; exit 2; }
case "$(file -b "$program")" in
  "PE32 executable"*) export WINE_ARCH=win32 ;;
  *) export WINE_ARCH=win64 ;;
esac

export E2E_ARTIFACTS=${E2E_ARTIFACTS:-$build/e2e-artifacts}
source "$here/wine/lib-wine.sh"
source "$here/wine/wine.sh"
Booted="$build/wineprefix$([ "$WINE_ARCH" = win32 ] && echo 32)"
if [ "${1:-}" = --base ]; then
  wine_make_base "$build/e2e-wine" "$Booted" || { echo "FAIL wine: cannot make the base prefix" >&2; exit 1; }
  exit 0
fi
source "$here/scenario.sh"
e2e_menu() { wine_menu "$@"; }

work=$(mktemp -d "$build/e2e-runs.XXXXXX")
DRV_DIR="" DRV_PID=""
# Wine takes the thread locale from the environment (1053 for sv_SE, even without the locale
# generated).
DRV_SWEDISH="LC_ALL=sv_SE.UTF-8"
DRV_ENGLISH="LC_ALL=C"

# ---- driver ----

drv_new_instance() {
  DRV_DIR=$(mktemp -d "$work/run.XXXXXX")
  cp "$program" "$DRV_DIR/Mirvado.exe"
}
drv_start() {
  local env=$1; shift; [ "${1:-}" = -- ] && shift
  # shellcheck disable=SC2086  # ENV is a list of assignments
  ( cd "$DRV_DIR" && exec env $env "$(wine_loader)" ./Mirvado.exe "$@" >>"$DRV_DIR/output.txt" 2>&1 ) &
  DRV_PID=$!
}
drv_settings() { echo "$DRV_DIR/Mirvado.INI"; }
drv_running() { [ -n "$DRV_PID" ] && kill -0 "$DRV_PID" 2>/dev/null; }
drv_stop() {
  if drv_running; then kill -KILL "$DRV_PID" 2>/dev/null; wait "$DRV_PID" 2>/dev/null; fi
  DRV_PID=""
}
if [ -f "$build/tools/mirvado-render.exe" ]; then
  # The same drawing code under the same Wine: the face must match the window's pixel for pixel.
  # A failure of the tool says what Wine said.
  drv_render_face() {
    local out
    out=$(mktemp -d "$work/render.XXXXXX")
    if (cd "$out" && wine_limited "$(wine_loader)" "$build/tools/mirvado-render.exe" --time "$1" --size "$2" --out face.png) \
         >"$out/output.txt" 2>&1 && [ -s "$out/face.png" ]; then
      cp "$out/face.png" "$3"
    else
      e2e_log "mirvado-render.exe failed: $(tail -n 3 "$out/output.txt")"
      return 1
    fi
  }
fi
# Wine's popup menu: a visible window of the program without a title.
drv_wait_popup() { e2e_wait_until 5 wine_popups_other_than 0; }

# ---- Windows only ----

# The executable's own resources and imports, read from the file.
scenario_exe_resources() {
  local out
  if out=$(python3 "$here/wine/check-exe.py" "$program"); then e2e_pass exe_resources
  else e2e_fail exe_resources "$(echo "$out" | grep FAIL | tr '\n' ' ')"; fi
}

# The first picture: a whole clock face inside the margin, in the scheme-0 grey, in a window
# centred on the work area (which also confirms Wine's frame metrics that lib-wine.sh assumes).
scenario_face_drawn() {
  e2e_launch_en || { e2e_fail face_drawn "no window"; e2e_cleanup; return; }
  local g dir fail="" problems margin wa f want
  g=($(e2e_geometry "$WIN"))
  wa=($(e2e_workarea))
  f=($(e2e_frame_geometry "$WIN"))
  want="$(( (wa[2] - f[2]) / 2 )) $(( (wa[3] - f[3]) / 2 ))"
  [ "${f[0]} ${f[1]}" = "$want" ] || fail="outer window at ${f[0]},${f[1]}, centred would be ${want/ /,}"
  dir=$(mktemp -d "$work/face.XXXXXX")
  e2e_crop $(( g[0] + 24 )) $(( g[1] + 24 )) 200 200 "$dir/face.png"
  convert "$dir/face.png" -depth 8 "ppm:$dir/face.ppm"
  problems=$(python3 "$here/face.py" drawn "$dir/face.ppm") || fail="$fail; face: $problems"
  margin=$(e2e_pixel $(( g[0] + 3 )) $(( g[1] + 3 )))
  [ "$margin" = "204,204,204" ] || fail="$fail; margin $margin (want 204,204,204)"
  [ "${g[2]}x${g[3]}" = 248x248 ] || fail="$fail; client ${g[2]}x${g[3]} (want 248x248)"
  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass face_drawn; else cp "$dir/face.png" "$E2E_ARTIFACTS/face_drawn-face.png" 2>/dev/null; e2e_fail face_drawn "$fail"; fi
  e2e_cleanup
}

# True when the 200-pixel picture at screen X Y shows the hands of TIME (the crop stays in DIR).
wine_hands_at() {
  e2e_crop "$1" "$2" 200 200 "$3/face.png"
  convert "$3/face.png" -depth 8 "ppm:$3/face.ppm"
  python3 "$here/face.py" hands "$3/face.ppm" "$4" >/dev/null
}

# F12 shows 10:10:20, told by where the hands point (independent of the renderer).
scenario_f12_hands() {
  e2e_launch_en || { e2e_fail f12_hands "no window"; e2e_cleanup; return; }
  e2e_activate "$WIN"
  e2e_key F12
  local g dir problems
  g=($(e2e_geometry "$WIN"))
  dir=$(mktemp -d "$work/hands.XXXXXX")
  e2e_wait_until 5 wine_hands_at $(( g[0] + 24 )) $(( g[1] + 24 )) "$dir" 10:10:20
  if problems=$(python3 "$here/face.py" hands "$dir/face.ppm" 10:10:20); then
    e2e_pass f12_hands
  else
    cp "$dir/face.png" "$E2E_ARTIFACTS/f12_hands-face.png" 2>/dev/null
    e2e_fail f12_hands "$problems"
  fi
  e2e_cleanup
}

# The end of the Windows session (wineboot --end-session sends WM_QUERYENDSESSION and
# WM_ENDSESSION, then ends the processes): the position is stored before the process goes.
scenario_end_session_stores_position() {
  local name=end_session_stores_position
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  e2e_activate "$WIN"
  e2e_drag "$WIN" 124 60 -120 70
  local f
  f=($(e2e_frame_geometry "$WIN"))
  wine_limited "$(wine_loader)" wineboot --end-session >/dev/null 2>&1
  e2e_wait_exit 10
  e2e_expect_stored_position $name "${f[0]}" "${f[1]}"
  e2e_cleanup
}

# The session's end stops every process of the prefix, so it runs last.
E2E_SCENARIOS=(scenario_exe_resources scenario_face_drawn scenario_f12_hands "${E2E_SCENARIOS[@]}" scenario_end_session_stores_position)
# Under qemu every instruction of the 32-bit program is emulated: when its redraws reach the screen
# tells nothing about the program, so the moment of the ticks is tested under wine64 only.
if [ "$WINE_ARCH" = win32 ]; then
  for s in "${!E2E_SCENARIOS[@]}"; do
    [ "${E2E_SCENARIOS[$s]}" = scenario_ticks_on_the_second ] && unset "E2E_SCENARIOS[$s]"
  done
  E2E_SCENARIOS=("${E2E_SCENARIOS[@]}")
fi

cleanup() {
  drv_stop
  # What Wine said, kept beside the screenshots when something failed.
  if [ "$E2E_FAILURES" -gt 0 ]; then
    local d
    for d in "$work"/run.*; do
      [ -s "$d/output.txt" ] && cp "$d/output.txt" "$E2E_ARTIFACTS/wine-$(basename "$d").txt"
    done
  fi
  wine_teardown
  e2e_stop_display
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$E2E_ARTIFACTS"
e2e_start_display || { echo "FAIL display: cannot start Xvfb/openbox"; exit 1; }
wine_setup "$build/e2e-wine" "$Booted" || { echo "FAIL wine: cannot prepare a Wine prefix"; exit 1; }
e2e_run_scenarios "$@"
status=$?
[ $status = 0 ] && echo "all scenarios passed" || echo "$E2E_FAILURES scenario(s) failed; screenshots in $E2E_ARTIFACTS"
exit $status
