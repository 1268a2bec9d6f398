#!/usr/bin/env bash
# Linux desktop habits of the program, run by run-linux.sh with its driver: --help and --version
# answered without a window, other arguments ignored.

# --help and --version print and end at once, with a display there, and write no settings.
scenario_help_version() {
  drv_new_instance
  local out status bad=""
  export XDG_CONFIG_HOME="$DRV_DIR/config"
  out=$(cd "$DRV_DIR" && timeout 10 ./mirvado --version 2>&1); status=$?
  [ $status = 0 ] && [ "$out" = "$E2E_TITLE_SV" ] || bad+="--version: status $status, said '$out'; "
  out=$(cd "$DRV_DIR" && timeout 10 ./mirvado /ENGLISH --help 2>&1); status=$?
  [ $status = 0 ] || bad+="--help: status $status; "
  local needle
  for needle in "Usage: mirvado" /SWEDISH /ENGLISH --version F1 F12 Ctrl+Q mirvado.INI XDG_CONFIG_HOME; do
    grep -qF -- "$needle" <<<"$out" || bad+="--help does not mention $needle; "
  done
  unset XDG_CONFIG_HOME
  [ -e "$DRV_DIR/mirvado.INI" ] || [ -e "$DRV_DIR/config" ] && bad+="a settings file was written; "
  e2e_window_exists "$E2E_TITLE_EN" && bad+="a window was opened; "
  [ -z "$bad" ] && e2e_pass help_version || e2e_fail help_version "$bad"
}

# Arguments the program does not know are passed over; the language switch after them counts.
scenario_other_arguments_ignored() {
  E2E_EXPECT_TITLE=$E2E_TITLE_SV e2e_launch "$DRV_ENGLISH" -x --bogus /swedish ||
    { e2e_fail other_arguments_ignored "no Swedish window"; e2e_cleanup; return; }
  drv_running && e2e_pass other_arguments_ignored || e2e_fail other_arguments_ignored "ended"
  e2e_cleanup
}

E2E_SCENARIOS+=(scenario_help_version scenario_other_arguments_ignored)

# ---- a scaled screen (GDK_SCALE=2): two device pixels to each logical one ----

E2E_SCALE=2
# The popup menu's top-left corner (device pixels) when it is shown, else nothing: the largest
# of the visible windows named after the program (GTK keeps a small one off the screen too).
e2e_popup_corner() {
  local w
  for w in $(xdotool search --onlyvisible --name '^mirvado$' 2>/dev/null); do e2e_geometry "$w"; done |
    sort -k3,3n -k4,4n | tail -n 1 | cut -d' ' -f1,2
}
# Within TOLERANCE of each other: e2e_near A B TOLERANCE
e2e_near() { local d=$(( $1 - $2 )); [ ${d#-} -le "$3" ]; }

# The window keeps its size in logical pixels, the face is drawn at device resolution: with
# Size=200 the face on the screen is the renderer's 400-pixel face, pixel for pixel. The menu opens
# at the pointer; dragging, centring, the stored position and the restart agree in logical pixels.
scenario_hidpi() {
  local name=hidpi fail="" dir s=$E2E_SCALE
  drv_new_instance
  drv_start "GDK_SCALE=$s $DRV_ENGLISH" --
  WIN=$(e2e_wait_window "$E2E_TITLE_EN" 15) || WIN=""
  [ -n "$WIN" ] || { e2e_fail $name "no window"; e2e_cleanup; return; }
  e2e_activate "$WIN"
  dir=$(mktemp -d)

  local g
  g=($(e2e_geometry "$WIN"))
  [ "${g[2]}x${g[3]}" = "$((248 * s))x$((248 * s))" ] ||
    fail="client area ${g[2]}x${g[3]} device pixels, not $((248 * s)) square"

  # The face, frozen at 10:10:20, against the renderer at twice the size.
  e2e_key F12
  sleep 0.5
  e2e_crop $(( g[0] + 24 * s )) $(( g[1] + 24 * s )) $((200 * s)) $((200 * s)) "$dir/face.png"
  if drv_render_face 10:10:20 $((200 * s)) "$dir/r.png" 2>/dev/null; then
    local diff
    diff=$(e2e_diff_pixels "$dir/face.png" "$dir/r.png")
    [ "$diff" = 0 ] || fail="$fail; face differs from mirvado-render --size $((200 * s)) in $diff pixels"
  else
    fail="$fail; mirvado-render failed"
  fi

  # The menu opens where the right click was.
  local px=$(( g[0] + 60 * s )) py=$(( g[1] + 60 * s )) corner
  xdotool mousemove "$px" "$py" click 3
  e2e_wait_until 3 bash -c "source $E2E_LIB; source ${BASH_SOURCE[0]}; [ \"\$(e2e_popup_corner | cut -d' ' -f1)\" -ge 0 ] 2>/dev/null"
  corner=($(e2e_popup_corner))
  if [ ${#corner[@]} = 2 ]; then
    e2e_near "${corner[0]}" "$px" $((2 * s)) && e2e_near "${corner[1]}" "$py" $((2 * s)) ||
      fail="$fail; menu at ${corner[0]},${corner[1]} for a click at $px,$py"
  else
    fail="$fail; no menu"
  fi
  xdotool key Escape; sleep 0.3

  # A drag moves the window with the pointer (GTK hands the window manager the press in whole
  # logical pixels: the window may jump by the one device pixel a logical one has more).
  local f0 f1 f2 wa
  f0=($(e2e_frame_geometry "$WIN"))
  e2e_drag "$WIN" $((124 * s)) $((60 * s)) 150 -90
  e2e_wait_until 3 bash -c "[ \"\$(source $E2E_LIB; e2e_frame_geometry $WIN)\" != '${f0[*]}' ]"
  f1=($(e2e_frame_geometry "$WIN"))
  e2e_near $(( f1[0] - f0[0] )) 150 $((s - 1)) && e2e_near $(( f1[1] - f0[1] )) -90 $((s - 1)) ||
    fail="$fail; drag by 150,-90 moved ${f0[0]},${f0[1]} to ${f1[0]},${f1[1]}"

  # A double-click centres it on the work area: the same place in logical pixels as on an
  # unscaled screen, give or take the one device pixel a logical one has more.
  e2e_double_click "$WIN" $((124 * s)) $((60 * s))
  sleep 0.5
  wa=($(e2e_workarea))
  f2=($(e2e_frame_geometry "$WIN"))
  local want_x=$(( (wa[2] / s - f2[2] / s) / 2 * s )) want_y=$(( (wa[3] / s - f2[3] / s) / 2 * s ))
  e2e_near "${f2[0]}" "$want_x" $s && e2e_near "${f2[1]}" "$want_y" $s ||
    fail="$fail; double-click: at ${f2[0]},${f2[1]}, centred is $want_x,$want_y"

  # Stored in logical pixels, and the next start opens there.
  e2e_key ctrl+q
  e2e_wait_exit 10 || fail="$fail; Ctrl+Q did not end the program"
  local x y f3
  x=$(e2e_ini_value "$(drv_settings)" X); y=$(e2e_ini_value "$(drv_settings)" Y)
  e2e_near $(( ${x:-0} * s )) "${f2[0]}" $((s - 1)) && e2e_near $(( ${y:-0} * s )) "${f2[1]}" $((s - 1)) ||
    fail="$fail; stored X=$x Y=$y, window was at ${f2[0]},${f2[1]} device pixels"
  drv_start "GDK_SCALE=$s $DRV_ENGLISH" --
  WIN=$(e2e_wait_window "$E2E_TITLE_EN" 15) || WIN=""
  if [ -n "$WIN" ]; then
    f3=($(e2e_frame_geometry "$WIN"))
    [ "${f3[0]} ${f3[1]}" = "$(( x * s )) $(( y * s ))" ] ||
      fail="$fail; restarted at ${f3[0]},${f3[1]}, stored $x,$y"
  else
    fail="$fail; no window after restart"
  fi

  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass $name; else cp "$dir"/*.png "$E2E_ARTIFACTS"/ 2>/dev/null; e2e_fail $name "$fail"; fi
  rm -rf "$dir"
  e2e_cleanup
}

E2E_SCENARIOS+=(scenario_hidpi)
