#!/usr/bin/env bash
# lib.sh as the Windows program under Wine needs it. Source instead of lib.sh (helpers polled in
# a child shell source it again through E2E_LIB).
#
# Two things differ from a native X11 program:
# - The program's window frame is Wine's, not the window manager's: Left/Top/Width/Height, the
#   stored X/Y and the centring arithmetic refer to Wine's frame (its borders and caption are not
#   drawn while the window manager decorates the window). So the outer geometry is the client
#   area grown by Wine's frame metrics.
# - A menu opens when Wine's popup window maps, which can take longer than a fixed pause the first
#   time; keys sent before that go to the clock window and are lost. So menus are waited for
#   (wine_menu; WINE_E2E_DEBUG=1 logs what it does).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
E2E_LIB=$(readlink -f "${BASH_SOURCE[0]}")

# Wine's non-client metrics for a fixed-size window with a caption (no theme): 3-pixel borders,
# a caption bar of 19 pixels. The start-up centring check of run-wine.sh guards these values.
WINE_NC_LEFT=3 WINE_NC_TOP=22 WINE_NC_RIGHT=3 WINE_NC_BOTTOM=3

# A layered (semi-transparent) window is drawn by Wine with its own frame: then the X window is
# the whole outer window. Otherwise the X window is the client area.
wine_is_layered() { xprop -id "$1" _NET_WM_WINDOW_OPACITY 2>/dev/null | grep -q '= '; }

# The program's outer window, "X Y WIDTH HEIGHT".
e2e_frame_geometry() {
  local g
  g=($(e2e_geometry "$1"))
  if wine_is_layered "$1"; then
    echo "${g[0]} ${g[1]} ${g[2]} ${g[3]}"
  else
    echo $(( g[0] - WINE_NC_LEFT )) $(( g[1] - WINE_NC_TOP )) \
      $(( g[2] + WINE_NC_LEFT + WINE_NC_RIGHT )) $(( g[3] + WINE_NC_TOP + WINE_NC_BOTTOM ))
  fi
}

# The client area's top-left corner on the screen, "X Y".
wine_client_origin() {
  local g
  g=($(e2e_geometry "$1"))
  if wine_is_layered "$1"; then
    echo $(( g[0] + WINE_NC_LEFT )) $(( g[1] + WINE_NC_TOP ))
  else
    echo "${g[0]} ${g[1]}"
  fi
}

# Open popup menus of the program: its visible windows without a title.
wine_popups() {
  local w n=0
  for w in $(xdotool search --onlyvisible --classname '^mirvado\.exe$' 2>/dev/null); do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && n=$((n + 1))
  done
  echo $n
}
wine_popups_other_than() { [ "$(wine_popups)" != "$1" ]; }

# Waits (up to 3 s) until the window's geometry holds still: becoming layered moves the X window
# and changes its frame, and a click aimed during that lands elsewhere.
wine_settle() {
  local a b i
  for i in $(seq 15); do
    a=$(e2e_geometry "$1" 2>/dev/null); sleep 0.2; b=$(e2e_geometry "$1" 2>/dev/null)
    [ -n "$a" ] && [ "$a" = "$b" ] && return 0
  done
  return 1
}

wine_left_layered() { ! e2e_is_viewable "$1" || ! wine_is_layered "$1"; }

# wine_menu KEY... (run-wine.sh makes it the scenarios' e2e_menu): right click on the margin, then each key once the menu level it is meant for
# has opened. Afterwards WIN is the clock window again (Wine gives a window a new X window when
# it stops being layered).
wine_menu() {
  local title n key g layered=0
  title=$(xdotool getwindowname "$WIN" 2>/dev/null)
  wine_is_layered "$WIN" && layered=1
  wine_settle "$WIN"
  e2e_activate "$WIN"
  g=($(e2e_geometry "$WIN"))
  n=$(wine_popups)
  # Near the bottom-left corner: in the margin whether or not the X window includes Wine's frame.
  [ -n "${WINE_E2E_DEBUG:-}" ] && e2e_log "menu: WIN=$WIN geometry ${g[*]} popups $n"
  xdotool mousemove --window "$WIN" 8 $(( g[3] - 8 )) click 3
  e2e_wait_until "${WINE_MENU_TIMEOUT:-5}" wine_popups_other_than "$n"
  sleep 0.1
  local try
  for key in "$@"; do
    n=$(wine_popups)
    # A key pressed just as the menu maps is now and then lost: press it again if the menu does
    # not answer (every key used here opens a level or closes the menu).
    for try in 1 2 3; do
      xdotool key "$key"
      e2e_wait_until "$(( ${WINE_MENU_TIMEOUT:-5} / 2 ))" wine_popups_other_than "$n" && break
      [ -n "${WINE_E2E_DEBUG:-}" ] && e2e_log "menu: key $key not taken, again"
    done
    sleep 0.15
  done
  sleep 0.3
  # Leaving the layered state replaces the X window a moment later.
  [ $layered = 1 ] && e2e_wait_until 2 wine_left_layered "$WIN"
  if ! e2e_is_viewable "$WIN" 2>/dev/null; then
    WIN=$(e2e_wait_window "$title" 5) || WIN=""
  fi
  [ -n "$WIN" ] && wine_settle "$WIN"
  return 0
}
