#!/usr/bin/env bash
# The Wine side of the end-to-end tests: a prefix of their own. Source after lib.sh.
#
# One booted prefix is kept in the build folder and copied afresh for each suite run, so a run
# never sees what an earlier one left in the registry.

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

WINE_ROOT=""  # folder for the prefixes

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
fi

# The Wine loader. Plain `wine` would pick the 32-bit one once it is installed.
wine_loader() {
  if [ "$WINE_ARCH" = win32 ]; then echo /usr/lib/wine/wine
  else command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64; fi
}

# wine_setup FOLDER [BOOTED]: a booted base prefix there (made once, ~700 MB) and a fresh copy of
# it for this run, which becomes WINEPREFIX. Needs DISPLAY. BOOTED: a prefix the unit tests booted
# already (cmake/wine-run.sh); when there, the base starts as its copy instead of a boot of its own,
# which under qemu takes minutes.
wine_setup() {
  WINE_ROOT=$1
  mkdir -p "$WINE_ROOT"
  local base="$WINE_ROOT/base" booted=${2:-}
  if { [ ! -f "$base/system.reg" ] || [ ! -f "$base/.booted" ]; } &&
     [ -n "$booted" ] && [ -f "$booted/.mirvado-booted" ]; then
    e2e_log "copying the Wine prefix of the unit tests..."
    WINEPREFIX="$booted" wineserver -k 2>/dev/null; WINEPREFIX="$booted" wineserver -w 2>/dev/null
    rm -rf "$base"
    cp -a "$booted" "$base" && rm -f "$base/.mirvado-booted" && touch "$base/.booted"
  fi
  if [ ! -f "$base/system.reg" ] || [ ! -f "$base/.booted" ]; then
    rm -rf "$base"
    e2e_log "booting a Wine prefix (once)..."
    WINEPREFIX="$base" "$(wine_loader)" wineboot -i >/dev/null 2>&1
    WINEPREFIX="$base" wineserver -w
    # Under qemu the 32-bit driver hosts (mount manager, network) crash at start and every later
    # start waits for them to time out; no scenario needs them.
    [ "$WINE_ARCH" != win32 ] || sed -i '/^\[System\\\\CurrentControlSet\\\\Services\\\\\(MountMgr\|NDIS\|nsiproxy\)\]/,/^$/ s/"Start"=dword:0000000[0-3]/"Start"=dword:00000004/' "$base/system.reg"
    [ -f "$base/system.reg" ] || { e2e_log "wineboot failed"; return 1; }
    touch "$base/.booted"
  fi
  rm -rf "$WINE_ROOT/prefix"
  cp -a "$base" "$WINE_ROOT/prefix"
  export WINEPREFIX="$WINE_ROOT/prefix"
  # A server kept running makes each start quick (about 0.3 s to the window). Its first program
  # starts Wine's services, which under qemu takes minutes: that happens here, before any
  # scenario's clock.
  wineserver -p
  "$(wine_loader)" cmd /c exit >/dev/null 2>&1 </dev/null
}

wine_teardown() {
  [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
  # The run's copy goes; the booted base stays for the next run.
  [ -n "$WINE_ROOT" ] && rm -rf "$WINE_ROOT/prefix"
  return 0
}
