#!/usr/bin/env bash
# The end-to-end scenarios, written once for every build of the program. Source lib.sh, define
# the driver, then source this file and call e2e_run_scenarios.
#
# The driver (defined by run-linux.sh, run-wine.sh):
#   drv_new_instance          a private copy of the program in a fresh folder, so its settings
#                             file is its own (the settings live beside the executable)
#   drv_start ENV -- ARGS     starts that copy with extra environment assignments ENV (may be
#                             empty) and program arguments ARGS; sets DRV_PID
#   drv_settings              prints the path of that copy's settings file
#   drv_running               true while the started program runs
#   drv_stop                  ends the program if it still runs (cleanup only)
#   DRV_SWEDISH, DRV_ENGLISH  environment assignments giving a Swedish / an English locale
#   drv_render_face TIME SIZE OUT.png   optional: the face as the renderer draws it
#   drv_client_offset         optional: prints "DX DY", where the client area starts inside the
#                             X window found by the title (default "0 0")

# How long a step may take to show (a driver for a slow platform raises these).
E2E_STEP_TIMEOUT=${E2E_STEP_TIMEOUT:-3}
E2E_MOVE_WAIT=${E2E_MOVE_WAIT:-2}

E2E_TITLE_SV="Mirvado 1.20"
E2E_TITLE_EN="Tockvane 1.20"

# Schemes 0 (grey, the first start's) and 4 (green) and transparency mode 3 as the window shows them.
E2E_GREY="204,204,204"
E2E_GREEN="204,240,204"
E2E_OPACITY_MODE3=2694881440  # 0xA0A0A0A0: 160/255 of full opacity

# Starts a fresh copy in English and waits for its window; sets WIN. ARGS go to the program.
e2e_launch() {
  local env=$1; shift
  drv_new_instance
  drv_start "$env" -- "$@"
  WIN=$(e2e_wait_window "$E2E_EXPECT_TITLE" "${E2E_START_TIMEOUT:-15}") || WIN=""
  [ -n "$WIN" ]
}
e2e_launch_en() { E2E_EXPECT_TITLE=$E2E_TITLE_EN e2e_launch "$DRV_ENGLISH" "$@"; }

e2e_cleanup() {
  drv_stop
  local held
  held=$(e2e_keys_held)
  if [ -n "$held" ]; then e2e_log "keys left held: $held"; e2e_release_keys >/dev/null; fi
}

# Chooses a menu command by its accelerators, as a user would with the keyboard after a right
# click on the window's margin: e2e_menu KEY...
e2e_menu() {
  e2e_activate "$WIN"
  e2e_right_click "$WIN" $(e2e_at 6 6)
  local key
  for key in "$@"; do xdotool key "$key"; sleep 0.35; done
  sleep 0.3
}

# Waits for the popup menu to open where the driver can tell (drv_wait_popup), else pauses.
e2e_wait_popup() { if declare -F drv_wait_popup >/dev/null; then drv_wait_popup; else sleep 0.5; fi; }

e2e_wait_exit() { e2e_wait_until "${1:-10}" e2e_not_running; }
e2e_not_running() { ! drv_running; }

# Ends the program with Ctrl+Q and waits until it has gone, so its settings file can be read.
e2e_quit() { e2e_activate "$WIN"; e2e_key ctrl+q; e2e_wait_exit "${1:-${E2E_EXIT_TIMEOUT:-10}}"; }

# True when the two screen points have the colours given: e2e_pixels_are X1 Y1 RGB1 X2 Y2 RGB2
e2e_pixels_are() {
  local tmp ok
  tmp=$(mktemp --suffix=.png); e2e_shot "$tmp"
  [ "$(e2e_pixel "$1" "$2" "$tmp")" = "$3" ] && [ "$(e2e_pixel "$4" "$5" "$tmp")" = "$6" ]; ok=$?
  rm -f "$tmp"; return $ok
}

# True when the window's opacity property is within one of VALUE ("none": no property or opaque).
e2e_opacity_is() {
  local v
  v=$(e2e_opacity_of "$1")
  if [ "$2" = none ]; then [ -z "$v" ] || [ "$v" = 4294967295 ]; return; fi
  [ -n "$v" ] && (( v - $2 <= 1 && $2 - v <= 1 ))
}

# True when the picture at screen rectangle X Y W H equals the image FILE pixel for pixel.
e2e_face_equals() {
  local tmp ok
  tmp=$(mktemp --suffix=.png)
  e2e_crop "$1" "$2" "$3" "$4" "$tmp"
  [ "$(e2e_diff_pixels "$tmp" "$5")" = 0 ]; ok=$?
  rm -f "$tmp"; return $ok
}

# A client-area point inside the window found by the title: e2e_at X Y -> "WX WY"
e2e_at() {
  local o=(0 0)
  declare -F drv_client_offset >/dev/null && o=($(drv_client_offset))
  echo $(( o[0] + $1 )) $(( o[1] + $2 ))
}
# Client-area screen point: e2e_client_point X Y -> "SX SY"
e2e_client_point() { local g p; g=($(e2e_geometry "$WIN")); p=($(e2e_at "$1" "$2")); echo $(( g[0] + p[0] )) $(( g[1] + p[1] )); }

# How many seconds the running face may lag behind the wall clock when it is looked at (a driver
# for a slow platform raises it).
E2E_FACE_LAG=${E2E_FACE_LAG:-2}

# True when the client area shows, in every part, the face of a clock of SIZE in the window colour
# BACK ("R,G,B") at TIME (HH:MM:SS, or "now": a second the running clock may show), as the face's
# own geometry places it (face.py window), not as the program's painter draws it. The screenshot
# and the checker's verdict stay in DIR (face.png, face.txt): e2e_face_is DIR SIZE BACK TIME
e2e_face_is() {
  local dir=$1 size=$2 back=$3 when=$4 g t0 t1
  g=($(e2e_client_point 0 0))
  t0=$(date +%s)
  e2e_crop "${g[0]}" "${g[1]}" $(( size + 48 )) $(( size + 48 )) "$dir/face.png"
  t1=$(date +%s)
  convert "$dir/face.png" -depth 8 "ppm:$dir/face.ppm"
  if [ "$when" = now ]; then set -- --between "$t0" "$t1" --lag "$E2E_FACE_LAG"; else set -- --time "$when"; fi
  python3 "$E2E_DIR/face.py" window "$dir/face.ppm" --size "$size" --back "$back" "$@" >"$dir/face.txt"
}

# ---- scenarios: each prints one line ----

scenario_caption_languages() {
  local fail=""
  E2E_EXPECT_TITLE=$E2E_TITLE_SV e2e_launch "$DRV_SWEDISH" || fail="Swedish locale: no window \"$E2E_TITLE_SV\""
  e2e_cleanup
  if [ -z "$fail" ]; then
    E2E_EXPECT_TITLE=$E2E_TITLE_SV e2e_launch "$DRV_ENGLISH" /SWEDISH || fail="/SWEDISH: no window \"$E2E_TITLE_SV\""
    e2e_cleanup
  fi
  if [ -z "$fail" ]; then
    E2E_EXPECT_TITLE=$E2E_TITLE_EN e2e_launch "$DRV_SWEDISH" /ENGLISH || fail="/ENGLISH: no window \"$E2E_TITLE_EN\""
    e2e_cleanup
  fi
  if [ -z "$fail" ]; then e2e_pass caption_languages; else e2e_fail caption_languages "$fail"; fi
}

# Size 400: the window grows to 448 x 448, the face is drawn again at that size and the size is
# stored. The face is looked at whole (its margin, rim, dial, dots, hands and text where the geometry
# of a 400-pixel face puts them): first frozen by F12, so that only the size change itself can have
# drawn it, then running again, its hands at the current time.
scenario_size_400() {
  local name=size_400 fail="" dir g size
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  dir=$(mktemp -d)
  e2e_activate "$WIN"
  e2e_key F12
  e2e_menu s 4
  e2e_wait_until "$E2E_STEP_TIMEOUT" bash -c "xwininfo -id $WIN | grep -q 'Width: 448'"
  g=($(e2e_geometry "$WIN"))
  if [ "${g[2]}x${g[3]}" = 448x448 ]; then
    e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_face_is "$dir" 400 "$E2E_GREY" 10:10:20 ||
      fail="frozen face at 400: $(cat "$dir/face.txt")"
    cp "$dir/face.png" "$dir/frozen.png"
    e2e_activate "$WIN"
    e2e_key F12
    e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_face_is "$dir" 400 "$E2E_GREY" now ||
      fail="$fail; running face at 400: $(cat "$dir/face.txt")"
  else
    fail="client ${g[2]}x${g[3]} (want 448x448)"
  fi
  e2e_quit || fail="$fail; Ctrl+Q did not end the program"
  size=$(e2e_ini_value "$(drv_settings)" Size)
  [ "$size" = 400 ] || fail="$fail; Size=$size (want 400)"
  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass $name
  else
    mkdir -p "$E2E_ARTIFACTS"
    cp "$dir/frozen.png" "$E2E_ARTIFACTS/$name-frozen.png" 2>/dev/null
    cp "$dir/face.png" "$E2E_ARTIFACTS/$name-face.png" 2>/dev/null
    e2e_fail $name "$fail"
  fi
  rm -rf "$dir"
  e2e_cleanup
}

scenario_colour_scheme() {
  e2e_launch_en || { e2e_fail colour_scheme "no window"; e2e_cleanup; return; }
  e2e_menu c 4
  local p1 p2 corner
  p1=$(e2e_client_point 5 5)
  p2=$(e2e_client_point 30 30)  # inside the picture, outside the dial: the picture's background
  e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_pixels_are $p1 "$E2E_GREEN" $p2 "$E2E_GREEN"
  corner=$(e2e_pixel $p1)
  local inside
  inside=$(e2e_pixel $p2)
  local scheme
  e2e_quit
  scheme=$(e2e_ini_value "$(drv_settings)" ColorScheme)
  if [ "$corner" = "$E2E_GREEN" ] && [ "$inside" = "$E2E_GREEN" ] && [ "$scheme" = 4 ]; then
    e2e_pass colour_scheme
  else
    e2e_fail colour_scheme "margin $corner, picture corner $inside (want $E2E_GREEN), ColorScheme=$scheme"
  fi
  e2e_cleanup
}

# True when the picture at screen rectangle X Y W H differs from the image FILE.
e2e_face_differs() { ! e2e_face_equals "$@"; }

# F12 freezes the face at 10:10:20: its hands and text where the face's geometry puts that time
# (an expectation of its own, so a fault of the painter shows), and exactly as the renderer draws
# it (which shares the painter, and so pins every pixel); F12 again lets it run.
scenario_f12_freeze() {
  local name=f12_freeze
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  local g dir fail="" face
  g=($(e2e_client_point 0 0) 248 248)
  face="$(( g[0] + 24 )) $(( g[1] + 24 )) 200 200"
  dir=$(mktemp -d)
  if ! declare -F drv_render_face >/dev/null; then
    fail="no renderer built to compare the face with"
  elif ! drv_render_face 10:10:20 200 "$dir/r.png" || [ ! -s "$dir/r.png" ]; then
    fail="the renderer did not draw 10:10:20"
  fi
  e2e_activate "$WIN"
  e2e_key F12
  # Hour hand just past 10, minute hand just past 2, second hand on 4, the text above the centre.
  e2e_wait_until "$(( E2E_STEP_TIMEOUT * 3 ))" e2e_face_is "$dir" 200 "$E2E_GREY" 10:10:20 ||
    fail="$fail; not the face of 10:10:20: $(cat "$dir/face.txt")"
  if [ -s "$dir/r.png" ]; then
    e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_face_equals $face "$dir/r.png" || {
      e2e_crop $face "$dir/face.png"
      fail="$fail; face differs from the renderer's in $(e2e_diff_pixels "$dir/face.png" "$dir/r.png") pixels"
    }
  fi
  e2e_crop "${g[0]}" "${g[1]}" "${g[2]}" "${g[3]}" "$dir/a.png"
  sleep 2.2  # two ticks: the frozen face must not change in them
  e2e_crop "${g[0]}" "${g[1]}" "${g[2]}" "${g[3]}" "$dir/b.png"
  local still
  still=$(e2e_diff_pixels "$dir/a.png" "$dir/b.png")
  [ "$still" = 0 ] || fail="$fail; face changed while frozen ($still pixels)"
  # F12 again: the clock runs again.
  e2e_key F12
  e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_face_differs "${g[@]}" "$dir/a.png" || fail="$fail; still frozen after the second F12"
  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass $name; else cp "$dir"/*.png "$E2E_ARTIFACTS"/ 2>/dev/null; e2e_fail $name "$fail"; fi
  rm -rf "$dir"
  e2e_cleanup
}

scenario_always_on_top() {
  e2e_launch_en || { e2e_fail always_on_top "no window"; e2e_cleanup; return; }
  e2e_menu a
  local state
  e2e_wait_until "$E2E_STEP_TIMEOUT" bash -c "xprop -id $WIN _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE"
  state=$(e2e_prop "$WIN" _NET_WM_STATE)
  e2e_menu a
  e2e_wait_until "$E2E_STEP_TIMEOUT" bash -c "! xprop -id $WIN _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE"
  local after
  after=$(e2e_prop "$WIN" _NET_WM_STATE)
  if [[ "$state" == *_NET_WM_STATE_ABOVE* && "$after" != *_NET_WM_STATE_ABOVE* ]]; then
    e2e_pass always_on_top
  else
    e2e_fail always_on_top "state on: '$state', off again: '$after'"
  fi
  e2e_cleanup
}

e2e_opacity_of() {
  local v
  v=$(e2e_prop "$1" _NET_WM_WINDOW_OPACITY)
  [ -z "$v" ] && v=$(e2e_prop "$(e2e_frame "$1")" _NET_WM_WINDOW_OPACITY)
  echo "$v"
}

scenario_transparency() {
  e2e_launch_en || { e2e_fail transparency "no window"; e2e_cleanup; return; }
  e2e_menu t 3
  e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_opacity_is "$WIN" "$E2E_OPACITY_MODE3"
  local v fail=""
  v=$(e2e_opacity_of "$WIN")
  if [ -z "$v" ] || (( v - E2E_OPACITY_MODE3 > 1 || E2E_OPACITY_MODE3 - v > 1 )); then fail="mode 3: opacity '$v'"; fi
  e2e_menu t 0
  e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_opacity_is "$WIN" none
  v=$(e2e_opacity_of "$WIN")
  [ -z "$v" ] || [ "$v" = 4294967295 ] || fail="$fail; mode 0: opacity '$v' (want none)"
  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass transparency; else e2e_fail transparency "$fail"; fi
  e2e_cleanup
}

# Dragging the face moves the window by the pointer's way; a double-click centres it on the
# work area; with the lock on, neither does anything; Ctrl+Q stores the position and the next
# start opens there.
scenario_drag_centre_lock_restore() {
  local name=drag_centre_lock_restore fail=""
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  e2e_activate "$WIN"
  local f0 f1 f2 f3 f4 wa
  f0=($(e2e_frame_geometry "$WIN"))
  e2e_drag "$WIN" $(e2e_at 124 60) 150 -90
  e2e_wait_until "$E2E_STEP_TIMEOUT" bash -c "[ \"\$(source $E2E_LIB; e2e_frame_geometry $WIN)\" != '${f0[*]}' ]"
  f1=($(e2e_frame_geometry "$WIN"))
  [ $(( f1[0] - f0[0] )) = 150 ] && [ $(( f1[1] - f0[1] )) = -90 ] ||
    fail="drag by 150,-90 moved ${f0[0]},${f0[1]} to ${f1[0]},${f1[1]}"

  e2e_double_click "$WIN" $(e2e_at 124 60)
  wa=($(e2e_workarea))
  local want_x=$(( (wa[2] - f1[2]) / 2 )) want_y=$(( (wa[3] - f1[3]) / 2 ))
  e2e_wait_until "$E2E_STEP_TIMEOUT" bash -c "[ \"\$(source $E2E_LIB; e2e_frame_geometry $WIN | cut -d' ' -f1,2)\" = '$want_x $want_y' ]"
  f2=($(e2e_frame_geometry "$WIN"))
  [ "${f2[0]} ${f2[1]}" = "$want_x $want_y" ] || fail="$fail; double-click: at ${f2[0]},${f2[1]}, centred is $want_x,$want_y"

  # Away from the centre again (the positive control: a drag moves the window within
  # E2E_MOVE_WAIT), then the lock, and the same drag and a double-click are given as long.
  e2e_drag "$WIN" $(e2e_at 124 60) -200 -100
  e2e_wait_until "$E2E_MOVE_WAIT" bash -c "[ \"\$(source $E2E_LIB; e2e_frame_geometry $WIN)\" != '${f2[*]}' ]" ||
    fail="$fail; unlocked, a drag did not move the window within $E2E_MOVE_WAIT s"
  f3=($(e2e_frame_geometry "$WIN"))
  e2e_menu l
  e2e_drag "$WIN" $(e2e_at 124 60) 80 80
  e2e_double_click "$WIN" $(e2e_at 124 60)
  sleep "$E2E_MOVE_WAIT"
  f4=($(e2e_frame_geometry "$WIN"))
  [ "${f4[0]} ${f4[1]}" = "${f3[0]} ${f3[1]}" ] || fail="$fail; locked window moved from ${f3[0]},${f3[1]} to ${f4[0]},${f4[1]}"

  # Ctrl+Q stores where the window is.
  e2e_quit || fail="$fail; Ctrl+Q did not end the program"
  local ini x y
  ini=$(drv_settings)
  [ "$(e2e_ini_value "$ini" LockMode)" = 1 ] || fail="$fail; LockMode not stored"
  x=$(e2e_ini_value "$ini" X); y=$(e2e_ini_value "$ini" Y)
  [ "$x $y" = "${f4[0]} ${f4[1]}" ] || fail="$fail; stored X=$x Y=$y, window was at ${f4[0]},${f4[1]}"

  # The next start of the same copy opens there.
  drv_start "$DRV_ENGLISH" --
  WIN=$(e2e_wait_window "$E2E_TITLE_EN" "${E2E_START_TIMEOUT:-15}") || WIN=""
  if [ -n "$WIN" ]; then
    local f5
    f5=($(e2e_frame_geometry "$WIN"))
    [ "${f5[0]} ${f5[1]}" = "$x $y" ] || fail="$fail; restarted at ${f5[0]},${f5[1]}, stored $x,$y"
  else
    fail="$fail; no window after restart"
  fi
  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass $name; else e2e_fail $name "$fail"; fi
  e2e_cleanup
}

# The window manager's close (as Alt+F4 or the close box) also stores the position.
scenario_wm_close_stores_position() {
  e2e_launch_en || { e2e_fail wm_close_stores_position "no window"; e2e_cleanup; return; }
  local f
  f=($(e2e_frame_geometry "$WIN"))
  wmctrl -c "$E2E_TITLE_EN"
  e2e_wait_exit 10
  e2e_expect_stored_position wm_close_stores_position "${f[0]}" "${f[1]}"
  e2e_cleanup
}

# Closed while minimised, the program stores where the window was before it was minimised.
scenario_minimised_close_stores_normal_position() {
  local name=minimised_close_stores_normal_position
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  e2e_activate "$WIN"
  local f0 f
  f0=($(e2e_frame_geometry "$WIN"))
  e2e_drag "$WIN" $(e2e_at 124 60) -120 70
  e2e_wait_until "$E2E_STEP_TIMEOUT" bash -c "[ \"\$(source $E2E_LIB; e2e_frame_geometry $WIN)\" != '${f0[*]}' ]"
  f=($(e2e_frame_geometry "$WIN"))
  xdotool windowminimize --sync "$WIN" 2>/dev/null || xdotool windowminimize "$WIN"
  if ! e2e_wait_until 5 e2e_is_minimised "$WIN"; then
    e2e_fail $name "the window did not become minimised"
  else
    wmctrl -c "$E2E_TITLE_EN"
    e2e_wait_exit 10
    e2e_expect_stored_position $name "${f[0]}" "${f[1]}"
  fi
  e2e_cleanup
}

# Iconic in the window manager's sense (ICCCM WM_STATE, or the EWMH hidden state).
e2e_is_minimised() {
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic' ||
    xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN
}

# While the menu is open the clock keeps ticking behind it.
scenario_ticks_behind_menu() {
  local name=ticks_behind_menu
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  e2e_activate "$WIN"
  # Opened from the bottom-right corner, the menu leaves the face uncovered.
  local below before after
  below=$(e2e_client_point 274 259)  # where the menu will be, outside the window
  before=$(e2e_pixel $below)
  e2e_right_click "$WIN" $(e2e_at 244 244)
  after=$(e2e_pixel $below)
  [ "$before" != "$after" ] || { e2e_fail $name "the menu did not open"; xdotool key Escape; e2e_cleanup; return; }
  # A tick comes within a second, and its redraw within the step's time.
  local g dir within=$(( E2E_STEP_TIMEOUT + 1 )) ticked=0 still
  g=($(e2e_client_point 24 24) 200 200)
  dir=$(mktemp -d)
  e2e_crop "${g[@]}" "$dir/a.png"
  e2e_wait_until "$within" e2e_face_differs "${g[@]}" "$dir/a.png" && ticked=1
  still=$(e2e_pixel $below)
  xdotool key Escape; sleep 0.3
  if [ "$ticked" = 0 ]; then e2e_fail $name "the face did not change in $within s with the menu open"
  elif [ "$still" != "$after" ]; then e2e_fail $name "the menu had closed when the face changed"
  else e2e_pass $name; fi
  rm -rf "$dir"
  e2e_cleanup
}

# F1 and Ctrl+Q work as exact shortcuts; the context-menu key and Shift+F10 open the menu.
# Each "does nothing" is waited for as long as its positive control needed at most: F1 opens the
# box within that time before Shift+F1 is tried, and Ctrl+Q, pressed last, ends the program within
# it, which shows that Ctrl+Shift+Q was given long enough.
E2E_KEY_WAIT=${E2E_KEY_WAIT:-2}
scenario_keyboard() {
  local name=keyboard fail="" about="About $E2E_TITLE_EN" box
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  e2e_activate "$WIN"
  e2e_key F1
  if box=$(e2e_wait_window "$about" "$E2E_KEY_WAIT"); then
    e2e_activate "$box"
    e2e_key Return
    e2e_wait_until 5 e2e_window_gone "$box" || fail="$fail; the About box did not close on Return"
  else
    fail="$fail; F1 did not open \"$about\" within $E2E_KEY_WAIT s"
  fi
  e2e_activate "$WIN"
  e2e_key shift+F1
  if e2e_wait_until "$E2E_KEY_WAIT" e2e_window_exists "$about"; then
    fail="$fail; Shift+F1 opened the About box"
    # Close it, so the next steps start from the clock window again.
    e2e_activate "$(e2e_find_window "$about")"; e2e_key Return
  fi
  e2e_activate "$WIN"
  e2e_key ctrl+shift+q
  e2e_wait_until "$E2E_KEY_WAIT" e2e_not_running && fail="$fail; Ctrl+Shift+Q closed the program"
  if drv_running; then
    e2e_activate "$WIN"
    e2e_key Menu; e2e_wait_popup; e2e_key a
    e2e_wait_until "$E2E_STEP_TIMEOUT" bash -c "xprop -id $WIN _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
      fail="$fail; the Menu key did not open the menu"
    e2e_activate "$WIN"
    e2e_key shift+F10; e2e_wait_popup; e2e_key l
    e2e_quit "$E2E_KEY_WAIT" || fail="$fail; Ctrl+Q did not end the program within $E2E_KEY_WAIT s"
    [ "$(e2e_ini_value "$(drv_settings)" LockMode)" = 1 ] || fail="$fail; Shift+F10 did not open the menu (LockMode not stored)"
  fi
  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass $name; else e2e_fail $name "$fail"; fi
  e2e_cleanup
}

# The redraws of the face as the X server saw them, logged by damage-watch (tests/e2e/redraws.py).
e2e_redraws() { python3 "$E2E_DIR/redraws.py" "$@"; }
# True once LOG holds a redraw later than US (showing second N, when given): LOG US [N]
e2e_redraw_after() { [ -n "$(e2e_redraws first "$1" --from "$2" ${3:+--second "$3"})" ]; }
e2e_redraw_time() { e2e_redraws first "$1" --from "$2" ${3:+--second "$3"} | cut -d' ' -f1; }

# Every redraw of the running clock reaches the screen soon after the second it shows has turned,
# and the seconds shown follow one another, none skipped, none repeated: from the start, and again
# once F12 has frozen the time (10:10:20, no tick while frozen) and let it go (the face shows the
# current second at once). The moments are the X server's (damage events); the second shown is read
# from the second hand in the window's pixels.
E2E_TICK_WITHIN_MS=${E2E_TICK_WITHIN_MS:-50}
scenario_ticks_on_the_second() {
  local name=ticks_on_the_second fail="" dir watcher log a t0 t1 frozen released why n
  e2e_launch_en || { e2e_fail $name "no window"; e2e_cleanup; return; }
  dir=$(mktemp -d)
  log=$dir/redraws.log
  if ! watcher=$(e2e_build_damage_watch "$dir"); then
    e2e_fail $name "cannot build the damage watcher"; rm -rf "$dir"; e2e_cleanup; return
  fi
  # Focus is given before watching, as it may redraw the window; the pointer is kept off the face.
  e2e_activate "$WIN"
  xdotool mousemove 0 0
  e2e_watch_redraws "$watcher" "$log" --hand "$WIN" || fail="the damage watcher did not start"
  # Running: ten seconds of redraws after the first one seen (which focus may have asked for).
  if [ -z "$fail" ] && e2e_wait_until 3 e2e_redraw_after "$log" 0; then
    a=$(e2e_redraw_time "$log" 0)
    e2e_wait_until 15 e2e_redraw_after "$log" $(( a + 10000000 ))
    t0=$(e2e_now_us)
    why=$(e2e_redraws check "$log" --from "$a" --to "$t0" --within "$E2E_TICK_WITHIN_MS" --span 10) ||
      fail="running: $why"
    # F12 freezes the face at 20 s, and no tick redraws it then.
    e2e_key F12
    if e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_redraw_after "$log" "$t0" 20; then
      sleep 1.2  # past the turn of a second
      # From the freeze's own redraw: a tick just before it may have shown 20 s as well.
      frozen=$(e2e_redraws first "$log" --from "$t0" --second 20 --last | cut -d' ' -f1)
      t1=$(e2e_now_us)
      n=$(e2e_redraws count "$log" --from "$frozen" | cut -d' ' -f1)
      [ "$n" = 0 ] || fail="$fail; the frozen face was redrawn $n times in 1.2 s"
      # F12 again: at once the current second, then ten seconds of ticks on the second.
      e2e_key F12
      if e2e_wait_until "$E2E_STEP_TIMEOUT" e2e_redraw_after "$log" "$t1"; then
        released=$(e2e_redraw_time "$log" "$t1")
        why=$(e2e_redraws check "$log" --from "$t1" --to "$released" --within 1000 --span 0) ||
          fail="$fail; released: $why"
        e2e_wait_until 15 e2e_redraw_after "$log" $(( released + 10000000 ))
        why=$(e2e_redraws check "$log" --from "$released" --to "$(e2e_now_us)" \
                --within "$E2E_TICK_WITHIN_MS" --span 10) || fail="$fail; after F12 twice: $why"
      else
        fail="$fail; no redraw after the second F12"
      fi
    else
      fail="$fail; F12 did not show 20 s within $E2E_STEP_TIMEOUT s"
    fi
  elif [ -z "$fail" ]; then
    fail="no redraw within 3 s"
  fi
  [ -n "${E2E_WATCH_PID:-}" ] && kill "$E2E_WATCH_PID" 2>/dev/null && wait "$E2E_WATCH_PID" 2>/dev/null
  fail=${fail#; }
  if [ -z "$fail" ]; then e2e_pass $name
  else mkdir -p "$E2E_ARTIFACTS"; cp "$log" "$E2E_ARTIFACTS/$name-redraws.log" 2>/dev/null; e2e_fail $name "$fail"; fi
  rm -rf "$dir"
  e2e_cleanup
}

E2E_SCENARIOS=(
  scenario_caption_languages
  scenario_size_400
  scenario_colour_scheme
  scenario_f12_freeze
  scenario_always_on_top
  scenario_transparency
  scenario_drag_centre_lock_restore
  scenario_wm_close_stores_position
  scenario_keyboard
  scenario_ticks_behind_menu
  scenario_minimised_close_stores_normal_position
  scenario_ticks_on_the_second
)

# Runs the scenarios (all but those E2E_SKIP names, space-separated; or those named); the number of
# failures is the status. The test command runs the suites beside its builds, and the scenario that
# times each redraw against the second apart, once the machine is quieter.
e2e_run_scenarios() {
  local list=("$@") s
  if [ ${#list[@]} = 0 ]; then
    for s in "${E2E_SCENARIOS[@]}"; do
      case " ${E2E_SKIP:-} " in *" $s "*) ;; *) list+=("$s") ;; esac
    done
  fi
  for s in "${list[@]}"; do
    # A misspelt name fails, rather than passing without running anything.
    if declare -F "$s" >/dev/null; then "$s"; else e2e_fail "$s" "no such scenario"; fi
  done
  return $(( E2E_FAILURES > 0 ))
}
