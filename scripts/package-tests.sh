#!/usr/bin/env bash
# Builds and checks what people install: the Debian package of the Linux program (preset
# `linux`) and the ZIP of the 32-bit Windows program (preset `win32`).
#   Debian package: lintian shows no error; the desktop entry and the AppStream file validate;
#     it holds exactly the files it should; installed into a fresh root with dpkg every file
#     lands where the package says, the programs run from there, every shared library they
#     link comes from a declared dependency; removed again, nothing is left.
#   ZIP: exactly Mirvado.exe, README.txt and LICENSE.txt; the exe is PE32 for i386.
# Needs what `scripts/setup-debian.sh` installs; both presets configured (or configurable).
set -euo pipefail
cd "$(dirname "$0")/.."
Root=$(pwd)
Failures=0
fail() { echo "FAIL: $*" >&2; Failures=$((Failures + 1)); }
ok() { echo "ok   $*"; }

Work=$(mktemp -d /tmp/mirvado-package-tests.XXXXXX)
trap 'rm -rf "$Work"' EXIT

Version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux/CMakeCache.txt 2>/dev/null || true)
if [ -z "$Version" ]; then
  cmake --preset linux >/dev/null
  Version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux/CMakeCache.txt)
fi

echo "== Debian package"
rm -f build/linux/mirvado_*.deb
cmake --build --preset linux --target package -j2 >"$Work/cpack.log" 2>&1 ||
  { cat "$Work/cpack.log"; fail "building the Debian package"; exit 1; }
Deb="build/linux/mirvado_${Version}-1_$(dpkg --print-architecture).deb"
[ -f "$Deb" ] || { ls build/linux/*.deb >&2 || true; fail "$Deb was not made"; exit 1; }
ok "$Deb, $(stat -c %s "$Deb") bytes"

# Errors fail; warnings are shown. The one warning expected: the changelog closes no bug, which
# only an upload to Debian's own archive would have.
if lintian --fail-on error --display-level '>=warning' "$Deb" >"$Work/lintian.log" 2>&1; then
  ok "lintian: no error"
else
  fail "lintian reports errors"
fi
grep -v 'running with root privileges' "$Work/lintian.log" | sed 's/^/     /' || true

# The files the package must hold, and no others (directories aside).
Expected="/usr/bin/mirvado
/usr/bin/mirvado-render
/usr/share/applications/org.mirvado.Mirvado.desktop
/usr/share/doc/mirvado/changelog.Debian.gz
/usr/share/doc/mirvado/copyright
/usr/share/icons/hicolor/16x16/apps/mirvado.png
/usr/share/icons/hicolor/32x32/apps/mirvado.png
/usr/share/icons/hicolor/48x48/apps/mirvado.png
/usr/share/man/man1/mirvado-render.1.gz
/usr/share/man/man1/mirvado.1.gz
/usr/share/metainfo/org.mirvado.Mirvado.metainfo.xml"
Held=$(dpkg-deb --fsys-tarfile "$Deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort)
if [ "$Held" = "$Expected" ]; then
  ok "the package holds the $(echo "$Held" | wc -l) expected files"
else
  fail "the package's files differ from the expected ones:"
  diff <(echo "$Expected") <(echo "$Held") >&2 || true
fi

# Each icon is a PNG of the size its folder names.
Unpacked="$Work/unpacked"
dpkg-deb -x "$Deb" "$Unpacked"
for Size in 16 32 48; do
  Icon="$Unpacked/usr/share/icons/hicolor/${Size}x${Size}/apps/mirvado.png"
  if file -b "$Icon" 2>/dev/null | grep -q "^PNG image data, $Size x $Size,"; then
    ok "icon ${Size}x${Size}"
  else
    fail "icon ${Size}x${Size} is '$(file -b "$Icon" 2>&1)'"
  fi
done

desktop-file-validate "$Unpacked/usr/share/applications/org.mirvado.Mirvado.desktop" &&
  ok "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net "$Unpacked/usr/share/metainfo/org.mirvado.Mirvado.metainfo.xml" \
  >"$Work/appstream.log" 2>&1 && ok "appstreamcli validate --no-net" ||
  { cat "$Work/appstream.log" >&2; fail "appstreamcli validate"; }
# The manual pages format without a complaint from groff.
for Page in mirvado mirvado-render; do
  Complaints=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$Unpacked/usr/share/man/man1/$Page.1.gz" 2>&1 >/dev/null)
  [ -z "$Complaints" ] && ok "man page $Page(1)" || fail "man page $Page(1): $Complaints"
done

# Installed with dpkg into an empty root: every file the package lists is there, as in the
# archive; the programs run from there; removed, nothing of it is left.
Fresh="$Work/root"
mkdir -p "$Fresh/var/lib/dpkg/info" "$Fresh/var/lib/dpkg/updates"
touch "$Fresh/var/lib/dpkg/status"
Dpkg=(dpkg --root="$Fresh" --log=/dev/null --force-not-root --force-depends)
if "${Dpkg[@]}" -i "$Deb" >"$Work/dpkg.log" 2>&1; then
  Listed=$("${Dpkg[@]}" -L mirvado)
  Missing=0
  while IFS= read -r Path; do
    [ "$Path" = "/." ] && continue
    if [ ! -e "$Fresh$Path" ]; then
      fail "dpkg lists $Path, but it is not in the root"; Missing=$((Missing + 1))
    fi
  done <<<"$Listed"
  # Same files, same sizes and modes as in the archive.
  while read -r Mode Size Path; do
    Path="/${Path#./}"
    Have=$(stat -c '%A %s' "$Fresh$Path" 2>/dev/null || echo missing)
    if [ "$Have" != "$Mode $Size" ]; then
      fail "$Path is '$Have' installed, '$Mode $Size' in the package"; Missing=$((Missing + 1))
    fi
  done < <(dpkg-deb -c "$Deb" | awk '$1 !~ /^d/ { print $1, $3, $6 }')
  [ "$Missing" -eq 0 ] && ok "dpkg -i into an empty root: all $(echo "$Expected" | wc -l) files where the package says"

  # Every shared library the programs need resolves here and belongs to a package that the
  # package depends on.
  owner() {
    local Path Found
    for Path in "$1" "$(readlink -f "$1")" "/usr$1"; do
      Found=$(dpkg -S "$Path" 2>/dev/null | head -1 | cut -d: -f1)
      [ -n "$Found" ] && { echo "$Found"; return; }
    done
  }
  Depends=$(dpkg-deb -f "$Deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//; s/:.*//' | sort -u)
  for Program in mirvado mirvado-render; do
    for Needed in $(readelf -d "$Fresh/usr/bin/$Program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      Library=$(ldd "$Fresh/usr/bin/$Program" | awk -v n="$Needed" '$1 == n { print $3 }')
      if [ -z "$Library" ] || [ "$Library" = "not" ]; then
        fail "$Program: $Needed not found"; continue
      fi
      Owner=$(owner "$Library")
      if [ -z "$Owner" ] || ! grep -qx "$Owner" <<<"$Depends"; then
        fail "$Program needs $Needed (package '${Owner:-?}'), not among the dependencies: $(echo $Depends)"
      fi
    done
  done
  ok "every linked library comes from a dependency: $(echo $Depends)"

  if Out=$("$Fresh/usr/bin/mirvado-render" --size 48 --time 10:10:20 --out "$Work/face.png") &&
     file -b "$Work/face.png" | grep -q '^PNG image data, 48 x 48,'; then
    ok "installed mirvado-render draws a face"
  else
    fail "installed mirvado-render: $Out"
  fi

  Out=$("$Fresh/usr/bin/mirvado" --version 2>&1) && [ "$Out" = "Mirvado $Version" ] &&
    ok "installed mirvado --version: $Out" || fail "installed mirvado --version said '$Out'"

  # Installed, the window's icon comes from the icon theme: nothing lies beside the program.
  # (Run from a copy, so that whatever the program writes stays out of the check of removal.)
  mkdir -p "$Work/home" "$Work/copy"
  cp -a "$Fresh/usr" "$Work/copy/"
  Icons=$(HOME="$Work/home" XDG_CONFIG_HOME="$Work/home/.config" XDG_DATA_DIRS="$Work/copy/usr/share:/usr/share" \
    LANG=C.UTF-8 xvfb-run -a bash -c '
      "$1" & Pid=$!
      Win=$(timeout 20 xdotool search --sync --onlyvisible --name "^(Mirvado|Tockvane) " | head -1)
      [ -n "$Win" ] && xprop -id "$Win" _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" | sort -u | tr "\n" " "
      kill "$Pid"; wait "$Pid"' _ "$Work/copy/usr/bin/mirvado" 2>/dev/null || true)
  # Installed, the settings go to the user's folder, never beside the program.
  [ -f "$Work/home/.config/mirvado/mirvado.INI" ] && [ ! -e "$Work/copy/usr/bin/mirvado.INI" ] &&
    ok "installed program keeps its settings in XDG_CONFIG_HOME" ||
    fail "installed program: no $Work/home/.config/mirvado/mirvado.INI, or one beside the program"
  # From the theme it comes at each size the package installs; a file would give one.
  [[ "$Icons" == *"Icon (16 x 16)"*"Icon (32 x 32)"*"Icon (48 x 48)"* ]] && ok "installed window icon from the theme: $Icons" ||
    fail "installed window icon: '$Icons'"

  "${Dpkg[@]}" -r mirvado >>"$Work/dpkg.log" 2>&1 || fail "dpkg -r mirvado"
  Left=$(find "$Fresh" -path "$Fresh/var/lib/dpkg" -prune -o ! -type d -print)
  [ -z "$Left" ] && ok "dpkg -r: nothing left" || fail "left after removal: $Left"
else
  cat "$Work/dpkg.log" >&2
  fail "dpkg -i into an empty root"
fi

echo "== Windows ZIP"
rm -f build/win32/Mirvado-*.zip
if [ ! -f build/win32/CMakeCache.txt ]; then cmake --preset win32 >/dev/null; fi
cmake --build --preset win32 --target package -j2 >"$Work/cpack-win32.log" 2>&1 ||
  { cat "$Work/cpack-win32.log"; fail "building the ZIP"; exit 1; }
Zip="build/win32/Mirvado-${Version}-win32.zip"
if [ -f "$Zip" ]; then
  ok "$Zip, $(stat -c %s "$Zip") bytes"
  Content=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$Zip")
  [ "$Content" = "$(printf 'LICENSE.txt\nMirvado.exe\nREADME.txt')" ] &&
    ok "ZIP holds LICENSE.txt, Mirvado.exe, README.txt" || fail "ZIP holds: $(echo $Content)"
  mkdir -p "$Work/zip"
  (cd "$Work/zip" && cmake -E tar xf "$Root/$Zip")
  Kind=$(file -b "$Work/zip/Mirvado.exe")
  [[ "$Kind" =~ ^PE32\ executable\ \(GUI\)\ Intel\ 80386 ]] && ok "Mirvado.exe: $Kind" ||
    fail "Mirvado.exe is '$Kind', expected a 32-bit PE32 GUI program"
  for Needle in Mirvado.exe /SWEDISH /ENGLISH Mirvado.INI writable; do
    grep -q -- "$Needle" "$Work/zip/README.txt" || fail "README.txt does not mention $Needle"
  done
  # Notepad on older Windows shows a file with bare LF line ends as one long line.
  if grep -q $'[^\r]$' "$Work/zip/README.txt"; then fail "README.txt has lines without CR LF"; fi
  ok "README.txt: start, switches, settings file, CR LF"
else
  fail "$Zip was not made"
fi

if [ "$Failures" -gt 0 ]; then
  echo "package-tests: $Failures failure(s)" >&2
  exit 1
fi
echo "package-tests: all passed"
