#!/usr/bin/env bash
# The Wine side of the end-to-end tests: a prefix of their own. Source after lib.sh.
#
# One booted prefix is kept in the build folder and copied afresh for each suite run, so a run
# never sees what an earlier one left in the registry.

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

WINE_ROOT=""  # folder for the prefixes

# The Wine loader: Debian's `wine` runs the 64-bit one when no 32-bit loader is installed.
wine_loader() { command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64; }

# wine_setup FOLDER: a booted base prefix there (made once, ~700 MB) and a fresh copy of it for
# this run, which becomes WINEPREFIX. Needs DISPLAY.
wine_setup() {
  WINE_ROOT=$1
  mkdir -p "$WINE_ROOT"
  local base="$WINE_ROOT/base"
  if [ ! -f "$base/system.reg" ] || [ ! -f "$base/.booted" ]; then
    rm -rf "$base"
    e2e_log "booting a Wine prefix (once)..."
    WINEPREFIX="$base" "$(wine_loader)" wineboot -i >/dev/null 2>&1
    WINEPREFIX="$base" wineserver -w
    [ -f "$base/system.reg" ] || { e2e_log "wineboot failed"; return 1; }
    touch "$base/.booted"
  fi
  rm -rf "$WINE_ROOT/prefix"
  cp -a "$base" "$WINE_ROOT/prefix"
  export WINEPREFIX="$WINE_ROOT/prefix"
  # A server kept running makes each start quick (about 0.3 s to the window).
  wineserver -p
}

wine_teardown() {
  [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
  # The run's copy goes; the booted base stays for the next run.
  [ -n "$WINE_ROOT" ] && rm -rf "$WINE_ROOT/prefix"
  return 0
}
