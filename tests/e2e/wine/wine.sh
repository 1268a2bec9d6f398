#!/usr/bin/env bash
# The Wine side of the end-to-end tests: a prefix of their own. Source after lib.sh.
#
# One booted prefix is kept in the build folder and copied afresh for each suite run, so a run
# never sees what an earlier one left in the registry.

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

WINE_ROOT=""  # folder for the prefixes
WINE_RUN=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/../../../cmake/wine-run.sh")

# win64 (default): wine64. win32: the 32-bit loader through qemu user-mode emulation (set up by
# scripts/setup-wine32.sh) in a 32-bit prefix; qemu needs its address space reserved before the
# prefix is first made, and larger reservations make every start slower.
WINE_ARCH=${WINE_ARCH:-win64}
export WINEARCH=$WINE_ARCH
if [ "$WINE_ARCH" = win32 ]; then
  export QEMU_RESERVED_VA=0x81000000
  # Every start of an emulated program takes seconds (tens of them on a busy machine).
  E2E_START_TIMEOUT=${E2E_START_TIMEOUT:-180} E2E_EXIT_TIMEOUT=${E2E_EXIT_TIMEOUT:-60}
  WINE_MENU_TIMEOUT=${WINE_MENU_TIMEOUT:-30} E2E_KEY_WAIT=${E2E_KEY_WAIT:-20}
  E2E_STEP_TIMEOUT=${E2E_STEP_TIMEOUT:-20} E2E_MOVE_WAIT=${E2E_MOVE_WAIT:-8}
  # A tick's redraw can take seconds, so the face may show a second that many seconds past.
  E2E_FACE_LAG=${E2E_FACE_LAG:-10}
fi
# A Wine program that the tests wait on (not the clock itself) is ended past this many seconds, as
# cmake/wine-run.sh does: the first start of a prefix's services under qemu takes minutes.
WINE_RUN_LIMIT=${MIRVADO_WINE_RUN_TIMEOUT:-$([ "$WINE_ARCH" = win32 ] && echo 840 || echo 300)}
wine_limited() { timeout -k 10 "$WINE_RUN_LIMIT" "$@"; }
# The prefix's server ended, and waited for.
wine_end_server() { timeout 60 wineserver -k 2>/dev/null; timeout 60 wineserver -w 2>/dev/null; }

# The Wine loader. Plain `wine` would pick the 32-bit one once it is installed.
wine_loader() {
  if [ "$WINE_ARCH" = win32 ]; then echo /usr/lib/wine/wine
  else command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64; fi
}

# wine_make_base FOLDER [BOOTED]: a booted base prefix there (made once, ~700 MB). BOOTED: the
# prefix of cmake/wine-run.sh the base starts as a copy of (the unit tests' one; FOLDER/booted when
# not given), booted by it first when it is not yet, within its time limits. Copying ends BOOTED's
# server: made before the unit tests start, the base lets the suite run beside them.
wine_make_base() {
  WINE_ROOT=$1
  mkdir -p "$WINE_ROOT"
  local base="$WINE_ROOT/base" booted=${2:-$1/booted}
  [ ! -f "$base/system.reg" ] || [ ! -f "$base/.booted" ] || return 0
  if [ ! -f "$booted/.mirvado-booted" ]; then
    e2e_log "booting a Wine prefix (once)..."
    "$WINE_RUN" --arch "$WINE_ARCH" --prefix "$booted" --boot || { e2e_log "wineboot failed"; return 1; }
  fi
  e2e_log "copying the booted Wine prefix..."
  WINEPREFIX="$booted" wine_end_server
  rm -rf "$base"
  cp -a "$booted" "$base" && rm -f "$base/.mirvado-booted" && touch "$base/.booted"
}

# wine_setup FOLDER [BOOTED]: the base (wine_make_base) and a fresh copy of it for this run, which
# becomes WINEPREFIX. Needs DISPLAY.
wine_setup() {
  wine_make_base "$@" || return 1
  rm -rf "$WINE_ROOT/prefix"
  cp -a "$WINE_ROOT/base" "$WINE_ROOT/prefix"
  export WINEPREFIX="$WINE_ROOT/prefix"
  # A server kept running makes each start quick (about 0.3 s to the window). Its first program
  # starts Wine's services, which under qemu takes minutes: that happens here, before any
  # scenario's clock.
  timeout 60 wineserver -p
  local status=0
  wine_limited "$(wine_loader)" cmd /c exit >/dev/null 2>&1 </dev/null || status=$?
  if [ $status = 124 ] || [ $status = 137 ]; then
    e2e_log "Wine's first program in $WINEPREFIX not done after $WINE_RUN_LIMIT s, ended"
    return 1
  fi
}

wine_teardown() {
  [ -n "${WINEPREFIX:-}" ] && wine_end_server
  # The run's copy goes; the booted base stays for the next run.
  [ -n "$WINE_ROOT" ] && rm -rf "$WINE_ROOT/prefix"
  return 0
}
