#!/usr/bin/env bash
# Builds the Windows programs (presets win32 and win64), checks that every executable is of its
# target's format and needs no DLL beyond the system's own and the program's resources, then runs
# the unit and program tests: 64-bit under wine64, 32-bit under 32-bit Wine through qemu. Needs
# what scripts/setup-debian.sh and scripts/setup-wine32.sh install; no display.
#
#   scripts/windows-tests.sh [PART...]     PART: build, win64, win32 (all three when none given),
#                                          build-win32, build-win64
#     build  both builds, the executables' formats, imports and resources
#     build-win32, build-win64  one of the two builds, checked
#     win64  unit and program tests under wine64, and the render tool writing a face
#     win32  unit and program tests under 32-bit Wine through qemu (slow: test-all.sh runs it in
#            the background, beside the 64-bit build and the steps after it)
# win64 and win32 need the build part done before.
#
# BUILD_ROOT=/some/dir builds in /some/dir/win32 and /some/dir/win64 instead of the presets'
# build/win32 and build/win64.
set -euo pipefail

cd "$(dirname "$0")/.."
Root="$(pwd)"
Failures=0
fail() { echo "FAIL: $*" >&2; Failures=$((Failures + 1)); }

BuildDir() {
  if [ -n "${BUILD_ROOT:-}" ]; then echo "$BUILD_ROOT/$1"; else echo "$Root/build/$1"; fi
}

Build() {
  local Preset="$1" Dir
  Dir="$(BuildDir "$Preset")"
  echo "== build $Preset ($Dir)"
  if [ -n "${BUILD_ROOT:-}" ]; then
    cmake --preset "$Preset" -B "$Dir"
    cmake --build "$Dir" -j2
  else
    cmake --preset "$Preset"
    cmake --build --preset "$Preset" -j2
  fi
}

# DLLs that every Windows installation has; anything else (libgcc_s, libstdc++, libwinpthread,
# zlib...) would have to ship beside the program.
SystemDll() {
  case "$(echo "$1" | tr '[:upper:]' '[:lower:]')" in
    kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | advapi32.dll | shell32.dll | \
    comctl32.dll | comdlg32.dll | ole32.dll | oleaut32.dll | uxtheme.dll | shlwapi.dll | \
    version.dll | winmm.dll | imm32.dll | dwmapi.dll | ws2_32.dll | bcrypt.dll | ntdll.dll | \
    ucrtbase.dll | api-ms-win-*.dll) return 0 ;;
    *) return 1 ;;
  esac
}

# Check PRESET FORMAT-PATTERN OBJDUMP
Check() {
  local Preset="$1" Pattern="$2" Objdump="$3" Dir Exe Kind Dll Count=0
  Dir="$(BuildDir "$Preset")"
  echo "== check $Preset executables"
  while IFS= read -r -d '' Exe; do
    Count=$((Count + 1))
    Kind="$(file -b "$Exe")"
    if [[ "$Kind" =~ $Pattern ]]; then
      echo "ok   ${Exe#"$Dir"/}: $Kind"
    else
      fail "${Exe#"$Dir"/} is '$Kind', expected /$Pattern/"
    fi
    while IFS= read -r Dll; do
      SystemDll "$Dll" || fail "${Exe#"$Dir"/} imports $Dll, not a system DLL"
    done < <("$Objdump" -p "$Exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done < <(find "$Dir/app" "$Dir/tools" "$Dir/tests" -maxdepth 1 -name '*.exe' -type f -print0 2>/dev/null)
  [ "$Count" -gt 0 ] || fail "no executable found in $Dir"
}

BuildAndCheck() {
  local Preset=$1 Pattern Objdump
  case "$Preset" in
    win32) Pattern='^PE32 executable .*Intel 80386' Objdump=i686-w64-mingw32-objdump ;;
    win64) Pattern='^PE32\+ executable .*x86-64' Objdump=x86_64-w64-mingw32-objdump ;;
  esac
  Build "$Preset"
  Check "$Preset" "$Pattern" "$Objdump"
  echo "== resources of the $Preset Mirvado.exe"
  python3 "$Root/tests/e2e/wine/check-exe.py" "$(BuildDir "$Preset")/app/Mirvado.exe" ||
    fail "resources of the $Preset Mirvado.exe"
}

Tests64() {
  local Win64 Render Out
  Win64="$(BuildDir win64)"
  echo "== unit and program tests under wine64"
  # Each test program runs once, all its cases in one process, after CTest has booted the prefix
  # (the wine_prefix test, a fixture: with 32-bit Wine installed that includes the prefix's 32-bit
  # half, which takes minutes under qemu).
  if [ -n "${BUILD_ROOT:-}" ]; then
    ctest --test-dir "$Win64" --output-on-failure -j2 || fail "ctest win64"
  else
    ctest --preset win64 || fail "ctest win64"
  fi

  # The face-rendering tool: one face written as a bitmap file.
  Render="$Win64/tools/mirvado-render.exe"
  if [ -f "$Render" ]; then
    echo "== mirvado-render under wine64"
    Out="$(mktemp -d)"
    if "$Root/cmake/wine-run.sh" --prefix "$Win64/wineprefix" -- "$Render" \
         --size 200 --time 10:10:20 --out "$Out/face.bmp" &&
       file -b "$Out/face.bmp" | grep -q '^PC bitmap.* 200 x 200 x 24'; then
      echo "ok   $(file -b "$Out/face.bmp")"
    else
      fail "mirvado-render.exe did not write a 200 x 200 24-bit bitmap"
    fi
    rm -rf "$Out"
  else
    fail "no $Render"
  fi
}

Tests32() {
  local Win32 Filter
  Win32="$(BuildDir win32)"
  echo "== unit and program tests under 32-bit Wine (qemu)"
  # Not the render tool's test: it starts the tool a few dozen times, each start seconds long
  # under qemu; the 32-bit renderer is compared with the window's face end to end.
  echo "note: 32-bit render tool test left out: too many emulated starts; the end-to-end face comparison uses it"
  # GoogleTest reports every skipped or failed case through OutputDebugString as well, and the
  # exception Wine raises for that crashes the emulated process (a fault of 32-bit Wine under
  # qemu, not of the tests). A failure still fails the run, but the cases after it do not run. The
  # one case that skips on Windows (its path is beyond MAX_PATH there) is left out; wine64 runs it.
  echo "note: 32-bit WriteFileReplacingTest.NamesNearTheLengthLimit* left out: its skip report crashes Wine under qemu"
  Filter='-WriteFileReplacingTest.NamesNearTheLengthLimit*'
  if [ -n "${BUILD_ROOT:-}" ]; then
    GTEST_FILTER="$Filter" ctest --test-dir "$Win32" --output-on-failure -j2 -E '^render_tool$' ||
      fail "ctest win32"
  else
    GTEST_FILTER="$Filter" ctest --preset win32 -E '^render_tool$' || fail "ctest win32"
  fi
}

[ $# -gt 0 ] || set -- build win64 win32
for Part in "$@"; do
  case "$Part" in
    build) BuildAndCheck win32; BuildAndCheck win64 ;;
    build-win32) BuildAndCheck win32 ;;
    build-win64) BuildAndCheck win64 ;;
    win64) Tests64 ;;
    win32) Tests32 ;;
    *) echo "windows-tests: unknown part '$Part' (build, build-win32, build-win64, win64 or win32)" >&2; exit 2 ;;
  esac
done

if [ "$Failures" -gt 0 ]; then
  echo "windows-tests ($*): $Failures failure(s)" >&2
  exit 1
fi
echo "windows-tests ($*): all passed"
