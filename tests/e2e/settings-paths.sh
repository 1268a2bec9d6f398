#!/usr/bin/env bash
# End-to-end scenarios of the Linux program about where its settings live: an installed program
# run by an ordinary user, a portable copy with its file beside it, an executable replaced while it
# runs, a settings file the user may not write, and one that another process keeps locked while
# another clock writes it. Sourced by run-linux.sh after scenario.sh; uses its driver, $build and
# $DISPLAY.

E2E_NOBODY=65534

# A folder for one scenario that the unprivileged user can reach (the run's folder is root's
# alone); removed by the scenario.
e2e_open_folder() { local d; d=$(mktemp -d /tmp/mirvado-e2e-user.XXXXXX); chmod 755 "$d"; echo "$d"; }

# Installs the build under PREFIX as a package would.
e2e_install() { cmake --install "$build" --prefix "$1" >/dev/null; }

# Starts PROGRAM as the unprivileged user with HOME and the extra environment assignments given;
# its standard error goes to ERRFILE. Sets DRV_PID.
e2e_start_as_nobody() {
  local program=$1 home=$2 errfile=$3; shift 3
  setpriv --reuid=$E2E_NOBODY --regid=$E2E_NOBODY --clear-groups \
    env -i DISPLAY="$DISPLAY" PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@" \
    "$program" 2>"$errfile" >/dev/null &
  DRV_PID=$!
}

# Starts PROGRAM as e2e_start_as_nobody does and waits for its window; sets WIN, false without one.
e2e_launch_as_nobody() {
  e2e_start_as_nobody "$@"
  WIN=$(e2e_wait_window "$E2E_TITLE_EN" 15) || WIN=""
  [ -n "$WIN" ]
}

# A scenario's folder (printed) with the build installed under prefix/ in it, and each folder
# named made there for the unprivileged user.
e2e_open_installed() {
  local top d
  top=$(e2e_open_folder)
  e2e_install "$top/prefix"
  for d in "$@"; do mkdir "$top/$d" && chown $E2E_NOBODY:$E2E_NOBODY "$top/$d"; done
  echo "$top"
}

# Starts a fresh copy in English with a settings file beside it holding TEXT (printf's format) and
# waits for its window; sets WIN, false without one.
e2e_launch_portable() {
  drv_new_instance
  printf "$1" >"$DRV_DIR/mirvado.INI"
  drv_start "$DRV_ENGLISH" --
  WIN=$(e2e_wait_window "$E2E_TITLE_EN" 15) || WIN=""
  [ -n "$WIN" ]
}

# Reports scenario NAME from FAILURES ("; "-separated, empty: passed), then ends the program and
# removes the scenario's folder FOLDER when one is given.
e2e_finish() {
  local name=$1 fail=${2#; } folder=${3:-}
  if [ -z "$fail" ]; then e2e_pass "$name"; else e2e_fail "$name" "$fail"; fi
  e2e_cleanup
  [ -z "$folder" ] || rm -rf "$folder"
}

# Installed under a prefix, run by a user who may not write there: the choices go to the user's
# own ~/.config/mirvado/mirvado.INI, whose folder the first write makes, and the next start has them.
scenario_installed_program_remembers_for_the_user() {
  local name=installed_program_remembers_for_the_user fail="" top home ini
  top=$(e2e_open_installed home)
  home=$top/home
  ini=$home/.config/mirvado/mirvado.INI

  if ! e2e_launch_as_nobody "$top/prefix/bin/mirvado" "$home" "$top/err1.txt"; then
    fail="no window"
  else
    e2e_menu c 4
    e2e_menu s 4
    e2e_wait_until 3 bash -c "xwininfo -id $WIN | grep -q 'Width: 448'" || fail="$fail; size 400 not applied"
    local f
    f=($(e2e_frame_geometry "$WIN"))
    e2e_quit || fail="$fail; Ctrl+Q did not end the program"
    [ "$(e2e_ini_value "$ini" ColorScheme)" = 4 ] || fail="$fail; ColorScheme not stored in $ini"
    [ "$(e2e_ini_value "$ini" Size)" = 400 ] || fail="$fail; Size not stored in $ini"
    [ "$(e2e_ini_value "$ini" X) $(e2e_ini_value "$ini" Y)" = "${f[0]} ${f[1]}" ] || fail="$fail; position not stored"
    [ "$(stat -c '%u %a' "$home/.config/mirvado" 2>/dev/null)" = "$E2E_NOBODY 700" ] ||
      fail="$fail; settings folder is '$(stat -c '%u %a' "$home/.config/mirvado" 2>&1)', want the user's, 700"
    [ -e "$top/prefix/bin/mirvado.INI" ] && fail="$fail; a settings file appeared beside the program"
    [ -s "$top/err1.txt" ] && fail="$fail; said: $(cat "$top/err1.txt")"

    # The next start has them.
    if ! e2e_launch_as_nobody "$top/prefix/bin/mirvado" "$home" "$top/err2.txt"; then
      fail="$fail; no window at the second start"
    else
      local g corner
      g=($(e2e_geometry "$WIN"))
      f=($(e2e_frame_geometry "$WIN"))
      corner=$(e2e_pixel $(e2e_client_point 5 5))
      [ "${g[2]}x${g[3]}" = 448x448 ] || fail="$fail; second start: client ${g[2]}x${g[3]}, want 448x448"
      [ "$corner" = "$E2E_GREEN" ] || fail="$fail; second start: margin $corner, want $E2E_GREEN"
      [ "${f[0]} ${f[1]}" = "$(e2e_ini_value "$ini" X) $(e2e_ini_value "$ini" Y)" ] ||
        fail="$fail; second start at ${f[0]},${f[1]}, stored $(e2e_ini_value "$ini" X),$(e2e_ini_value "$ini" Y)"
      e2e_quit || fail="$fail; Ctrl+Q did not end the second run"
    fi
  fi
  e2e_finish $name "$fail" "$top"
}

# XDG_CONFIG_HOME, when set, is where the user's settings go.
scenario_config_home_is_followed() {
  local name=config_home_is_followed fail="" top
  top=$(e2e_open_installed home cfg)
  if ! e2e_launch_as_nobody "$top/prefix/bin/mirvado" "$top/home" "$top/err.txt" XDG_CONFIG_HOME="$top/cfg"; then
    fail="no window"
  else
    e2e_menu c 4
    e2e_quit || fail="Ctrl+Q did not end the program"
    [ "$(e2e_ini_value "$top/cfg/mirvado/mirvado.INI" ColorScheme)" = 4 ] || fail="$fail; ColorScheme not in \$XDG_CONFIG_HOME"
    [ -e "$top/home/.config" ] && fail="$fail; ~/.config was made although XDG_CONFIG_HOME is set"
  fi
  e2e_finish $name "$fail" "$top"
}

# A settings file beside the program makes a portable set-up: it stays in use, and nothing is
# written into the user's folder.
scenario_portable_file_beside_the_program() {
  local name=portable_file_beside_the_program fail=""
  if ! e2e_launch_portable '[Main]\nColorScheme=2\n'; then
    fail="no window"
  else
    e2e_menu c 4
    e2e_quit || fail="Ctrl+Q did not end the program"
    [ "$(e2e_ini_value "$DRV_DIR/mirvado.INI" ColorScheme)" = 4 ] || fail="$fail; ColorScheme not stored beside the program"
    [ -n "$(e2e_ini_value "$DRV_DIR/mirvado.INI" X)" ] || fail="$fail; X not stored beside the program"
    [ -e "$DRV_DIR/config" ] && fail="$fail; the user's settings folder was made"
  fi
  e2e_finish $name "$fail"
}

# A link beside the program that leads nowhere (its file was removed) is no portable set-up: the
# settings go to the user's own file, and the link is left as it is.
scenario_dangling_link_beside_the_program() {
  local name=dangling_link_beside_the_program fail="" ini
  drv_new_instance
  ln -s "$DRV_DIR/gone.INI" "$DRV_DIR/mirvado.INI"
  drv_start "$DRV_ENGLISH" --
  WIN=$(e2e_wait_window "$E2E_TITLE_EN" 15) || WIN=""
  if [ -z "$WIN" ]; then
    fail="no window"
  else
    e2e_menu c 4
    e2e_quit || fail="Ctrl+Q did not end the program"
    ini=$DRV_DIR/config/mirvado/mirvado.INI
    [ "$(e2e_ini_value "$ini" ColorScheme)" = 4 ] || fail="$fail; ColorScheme not stored in the user's file"
    [ -L "$DRV_DIR/mirvado.INI" ] && [ ! -e "$DRV_DIR/mirvado.INI" ] || fail="$fail; the dangling link was changed"
    [ -e "$DRV_DIR/gone.INI" ] && fail="$fail; a file was made where the link leads"
    grep -q "could not be written" "$DRV_DIR/output.txt" && fail="$fail; said: $(cat "$DRV_DIR/output.txt")"
  fi
  e2e_finish $name "$fail"
}

# A package upgrade moves a new executable over the running one: the choices made afterwards and
# the position at close still go to the file the program started with.
scenario_replaced_program_keeps_its_settings_file() {
  local name=replaced_program_keeps_its_settings_file fail=""
  if ! e2e_launch_portable '[Main]\n'; then
    fail="no window"
  else
    cp "$program" "$DRV_DIR/mirvado.new" && mv -f "$DRV_DIR/mirvado.new" "$DRV_DIR/mirvado"
    e2e_menu c 4
    local f
    f=($(e2e_frame_geometry "$WIN"))
    e2e_quit || fail="Ctrl+Q did not end the program"
    local ini=$DRV_DIR/mirvado.INI
    [ "$(e2e_ini_value "$ini" ColorScheme)" = 4 ] || fail="$fail; ColorScheme=$(e2e_ini_value "$ini" ColorScheme), want 4"
    [ "$(e2e_ini_value "$ini" X) $(e2e_ini_value "$ini" Y)" = "${f[0]} ${f[1]}" ] || fail="$fail; position not stored"
    local stray
    stray=$(cd "$DRV_DIR" && ls | grep -v -x -e mirvado -e mirvado.INI -e mirvado.png -e output.txt | tr '\n' ' ')
    [ -z "$stray" ] || fail="$fail; stray files: $stray"
  fi
  e2e_finish $name "$fail"
}

# A settings file the user may not write: the program runs, and says once, with the reason, that
# its settings cannot be written.
scenario_unwritable_settings_are_reported_once() {
  local name=unwritable_settings_are_reported_once fail="" top
  top=$(e2e_open_installed home)
  printf '[Main]\nColorScheme=2\n' >"$top/prefix/bin/mirvado.INI"  # root's, read-only for the user
  if ! e2e_launch_as_nobody "$top/prefix/bin/mirvado" "$top/home" "$top/err.txt"; then
    fail="no window"
  else
    e2e_menu c 4
    e2e_menu s 4
    e2e_quit || fail="Ctrl+Q did not end the program"
    local want="mirvado: the settings file $top/prefix/bin/mirvado.INI could not be written: Permission denied"
    [ "$(cat "$top/err.txt")" = "$want" ] || fail="$fail; said '$(cat "$top/err.txt")', want '$want'"
    [ "$(e2e_ini_value "$top/prefix/bin/mirvado.INI" ColorScheme)" = 2 ] || fail="$fail; the file changed"
  fi
  e2e_finish $name "$fail" "$top"
}

# A choice made while another process holds the settings folder's lock is refused after a short
# wait and kept; once the lock is free, the next write (the position at Ctrl+Q) puts it in. Another
# clock wrote the key after this one read it at start-up, but before the choice: the choice is the
# newer value and must not give way to the other clock's.
scenario_choice_refused_while_locked_is_kept() {
  local name=choice_refused_while_locked_is_kept fail="" holder=""
  if ! e2e_launch_portable '[Main]\nColorScheme=1\n'; then
    fail="no window"
  else
    local ini=$DRV_DIR/mirvado.INI
    # The other clock replaces the file under the folder's lock, as every writer does.
    flock -x "$DRV_DIR" sh -c "printf '[Main]\nColorScheme=5\n' >'$DRV_DIR/other.tmp' && mv -f '$DRV_DIR/other.tmp' '$ini'"
    flock -x "$DRV_DIR" sleep 6 &
    holder=$!
    if ! e2e_wait_until 3 bash -c "! flock -n '$DRV_DIR' true"; then
      fail="the folder's lock was not taken"
    else
      e2e_menu c 3
      # Said on the standard error once the wait for the lock has run out.
      e2e_wait_until 5 grep -q "could not be written: another process keeps it locked" "$DRV_DIR/output.txt" ||
        fail="no refused write was said: '$(cat "$DRV_DIR/output.txt")'"
      kill -0 "$holder" 2>/dev/null || fail="$fail; the lock was let go before the choice was refused"
      [ "$(e2e_ini_value "$ini" ColorScheme)" = 5 ] || fail="$fail; written while locked: ColorScheme=$(e2e_ini_value "$ini" ColorScheme)"
    fi
    wait "$holder"; holder=""
    e2e_quit || fail="$fail; Ctrl+Q did not end the program"
    [ -n "$(e2e_ini_value "$ini" X)" ] || fail="$fail; the position was not stored"
    [ "$(e2e_ini_value "$ini" ColorScheme)" = 3 ] || fail="$fail; ColorScheme=$(e2e_ini_value "$ini" ColorScheme), want the choice 3"
  fi
  [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder"; }
  e2e_finish $name "$fail"
}

# A stored position that no monitor shows any of the title bar of (a monitor was removed) opens
# centred, as without one. One wholly on the screen is kept exactly; one partly off it is the
# window manager's to pull onto the screen (openbox does), but it is not centred.
scenario_position_off_every_monitor_opens_centred() {
  local name=position_off_every_monitor_opens_centred fail="" position
  for position in "-5000 -5000" "3000 200" "400 -200" "300 200" "-150 120"; do
    set -- $position
    if ! e2e_launch_portable "[Main]\nX=$1\nY=$2\n"; then
      fail="$fail; stored $1,$2: no window"
    else
      local f wa centred
      f=($(e2e_frame_geometry "$WIN"))
      wa=($(e2e_workarea))
      centred="$(( (wa[2] - f[2]) / 2 )) $(( (wa[3] - f[3]) / 2 ))"
      # Off every monitor when no part of the window's top 30 pixels is on the screen.
      if (( $1 + f[2] <= wa[0] || $1 >= wa[0] + wa[2] || $2 + 30 <= wa[1] || $2 >= wa[1] + wa[3] )); then
        [ "${f[0]} ${f[1]}" = "$centred" ] || fail="$fail; stored $1,$2: opened at ${f[0]},${f[1]}, want centred $centred"
      elif (( $1 >= wa[0] && $2 >= wa[1] && $1 + f[2] <= wa[0] + wa[2] && $2 + f[3] <= wa[1] + wa[3] )); then
        [ "${f[0]} ${f[1]}" = "$1 $2" ] || fail="$fail; stored $1,$2: opened at ${f[0]},${f[1]}, want it kept"
      else
        [ "${f[0]} ${f[1]}" != "$centred" ] || fail="$fail; stored $1,$2 (partly visible): opened centred"
      fi
    fi
    e2e_cleanup
  done
  e2e_finish $name "$fail"
}

E2E_SCENARIOS+=(scenario_position_off_every_monitor_opens_centred scenario_installed_program_remembers_for_the_user scenario_config_home_is_followed
  scenario_portable_file_beside_the_program scenario_dangling_link_beside_the_program
  scenario_replaced_program_keeps_its_settings_file
  scenario_unwritable_settings_are_reported_once scenario_choice_refused_while_locked_is_kept)
