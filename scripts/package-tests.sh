#!/usr/bin/env bash
# Builds and checks what people install: the Debian package of the Linux program (preset
# `linux`) and the ZIP of the 32-bit Windows program (preset `win32`).
#   Debian package: lintian shows no error; the desktop entry and the AppStream file validate;
#     it holds exactly the files it should; installed into a fresh root with dpkg every file
#     lands where the package says, the programs run from there, every shared library they
#     link comes from a declared dependency; removed again, nothing is left.
#   ZIP: exactly Mirvado.exe, README.txt and LICENSE.txt; the exe is PE32 for i386.
#   Reproducible: every member of both packages carries SOURCE_DATE_EPOCH (the last commit's time
#     unless the caller sets one) and root's ownership; packaged again from the same programs,
#     later, with other file times and umask 077, both come out byte for byte the same;
#     SHA256SUMS beside them holds; the programs hold no build path and no build time (the PE
#     header's time stamp is zero or the epoch). Two whole builds: scripts/reproduce.sh.
# Needs what `scripts/setup-debian.sh` installs; both presets configured (or configurable).
# MIRVADO_LINUX_BUILD and MIRVADO_WIN32_BUILD name other build folders of the two (default
# build/linux and build/win32), e.g. ones of the presets linux-app and win32.
set -euo pipefail
cd "$(dirname "$0")/.."
Root=$(pwd)
Failures=0
fail() { echo "FAIL: $*" >&2; Failures=$((Failures + 1)); }
ok() { echo "ok   $*"; }

Work=$(mktemp -d /tmp/mirvado-package-tests.XXXXXX)
trap 'rm -rf "$Work"' EXIT

LinuxBuild=${MIRVADO_LINUX_BUILD:-build/linux}
WinBuild=${MIRVADO_WIN32_BUILD:-build/win32}
Version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$LinuxBuild/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$Version" ]; then
  cmake --preset linux -B "$LinuxBuild" >/dev/null
  Version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$LinuxBuild/CMakeCache.txt")
fi

# The epoch the packages should carry. Others may commit meanwhile: either time is right.
epoch_now() { echo "${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"; }
EpochBefore=$(epoch_now)

echo "== Debian package"
rm -f "$LinuxBuild"/mirvado_*.deb
cmake --build "$LinuxBuild" --target package -j2 >"$Work/cpack.log" 2>&1 ||
  { cat "$Work/cpack.log"; fail "building the Debian package"; exit 1; }
Deb="$LinuxBuild/mirvado_${Version}-1_$(dpkg --print-architecture).deb"
[ -f "$Deb" ] || { ls "$LinuxBuild"/*.deb >&2 || true; fail "$Deb was not made"; exit 1; }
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

  # Installed, the window's icon comes from the hicolor folders: nothing lies beside the program.
  # (Run from a copy, so that whatever the program writes stays out of the check of removal.)
  mkdir -p "$Work/home" "$Work/copy"
  cp -a "$Fresh/usr" "$Work/copy/"
  Icons=$(HOME="$Work/home" XDG_CONFIG_HOME="$Work/home/.config" XDG_DATA_DIRS="$Work/copy/usr/share:/usr/share" \
    LANG=C.UTF-8 xvfb-run -a bash -c '
      "$1" & Pid=$!
      Win=$(timeout 20 xdotool search --sync --onlyvisible --name "^(Mirvado|Tockvane) " | head -1)
      # The icon is set once the first frame is drawn: a moment after the window appears.
      for _ in $(seq 50); do
        Got=$([ -n "$Win" ] && xprop -id "$Win" _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" | sort -u | tr "\n" " ")
        case "$Got" in *"16 x 16"*"32 x 32"*"48 x 48"*) break ;; esac
        sleep 0.1
      done
      echo "$Got"
      # Each entry must be the installed picture of its size, not merely of that size.
      for Size in 16 32 48; do
        [ -z "$Win" ] || python3 "$2" "$Win" "$3/${Size}x${Size}/apps/mirvado.png"
      done
      kill "$Pid"; wait "$Pid"' _ "$Work/copy/usr/bin/mirvado" "$Root/tests/e2e/window-icon.py" \
      "$Work/copy/usr/share/icons/hicolor" 2>/dev/null || true)
  # Installed, the settings go to the user's folder, never beside the program.
  [ -f "$Work/home/.config/mirvado/mirvado.INI" ] && [ ! -e "$Work/copy/usr/bin/mirvado.INI" ] &&
    ok "installed program keeps its settings in XDG_CONFIG_HOME" ||
    fail "installed program: no $Work/home/.config/mirvado/mirvado.INI, or one beside the program"
  # From the theme it comes at each size the package installs (a file would give one), each entry
  # the installed picture of its size.
  IconSizes=$(head -n 1 <<<"$Icons")
  IconPictures=$(tail -n +2 <<<"$Icons")
  if [[ "$IconSizes" == *"Icon (16 x 16)"*"Icon (32 x 32)"*"Icon (48 x 48)"* ]] &&
     [ "$(grep -c '^[0-9]*x[0-9]* entry is ' <<<"$IconPictures")" = 3 ]; then
    ok "installed window icon from the hicolor folders, each entry the installed picture: $IconSizes"
  else
    fail "installed window icon: '$IconSizes'; ${IconPictures//$'\n'/; }"
  fi

  "${Dpkg[@]}" -r mirvado >>"$Work/dpkg.log" 2>&1 || fail "dpkg -r mirvado"
  Left=$(find "$Fresh" -path "$Fresh/var/lib/dpkg" -prune -o ! -type d -print)
  [ -z "$Left" ] && ok "dpkg -r: nothing left" || fail "left after removal: $Left"
else
  cat "$Work/dpkg.log" >&2
  fail "dpkg -i into an empty root"
fi

echo "== Windows ZIP"
rm -f "$WinBuild"/Mirvado-*.zip
if [ ! -f "$WinBuild/CMakeCache.txt" ]; then cmake --preset win32 -B "$WinBuild" >/dev/null; fi
cmake --build "$WinBuild" --target package -j2 >"$Work/cpack-win32.log" 2>&1 ||
  { cat "$Work/cpack-win32.log"; fail "building the ZIP"; exit 1; }
Zip="$WinBuild/Mirvado-${Version}-win32.zip"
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

echo "== Reproducible release files"
EpochAfter=$(epoch_now)
# check_members FILE EPOCH...: every member of a .deb (its ar members, and those of its
# control.tar and data.tar) or of a ZIP carries one of the epochs and no builder's trace; prints
# one line per fault. Writes the epoch it found to FILE.epoch.
check_members() {
  python3 - "$@" <<'PY'
import calendar, io, sys, tarfile, time, zipfile
path, epochs = sys.argv[1], {int(e) for e in sys.argv[2:]}
found = set()
def member(where, mtime, allowed, owner=None, mode=None, directory=False):
    found.add(mtime)
    if mtime not in allowed:
        print(f"{where}: time {time.strftime('%F %T', time.gmtime(mtime))} UTC, not the epoch's "
              f"({', '.join(time.strftime('%F %T', time.gmtime(e)) for e in sorted(allowed))})")
    if owner is not None and owner != (0, 0, "root", "root"):
        print(f"{where}: owned by {owner}, not root")
    if mode is not None and mode & 0o7777 not in ((0o755,) if directory else (0o644, 0o755)):
        print(f"{where}: mode {oct(mode & 0o7777)}")
data = open(path, "rb").read()
if path.endswith(".deb"):
    position = 8
    while position < len(data):
        header = data[position:position + 60]
        name, size = header[:16].decode().strip().rstrip("/"), int(header[48:58])
        member(f"ar {name}", int(header[16:28]), epochs, (int(header[28:34]), int(header[34:40]), "root", "root"))
        if name.startswith(("control.tar", "data.tar")):
            with tarfile.open(fileobj=io.BytesIO(data[position + 60:position + 60 + size])) as tar:
                for entry in tar.getmembers():
                    member(f"{name} {entry.name}", entry.mtime, epochs,
                           (entry.uid, entry.gid, entry.uname, entry.gname), entry.mode, entry.isdir())
        position += 60 + size + (size & 1)
else:
    with zipfile.ZipFile(path) as archive:
        for entry in archive.infolist():
            # A DOS time: the epoch in UTC, in steps of two seconds.
            member(f"{entry.filename} (DOS time)", calendar.timegm(entry.date_time + (0, 0, 0)),
                   {e - e % 2 for e in epochs}, None, entry.external_attr >> 16, entry.is_dir())
            extra = entry.extra
            while extra:
                tag, length = extra[:2], int.from_bytes(extra[2:4], "little")
                if tag == b"UT" and length == 5:
                    member(f"{entry.filename} (extended time)", int.from_bytes(extra[5:9], "little", signed=True), epochs)
                else:
                    print(f"{entry.filename}: an extra field {tag!r} of {length} bytes (the builder's ids or times?)")
                extra = extra[4 + length:]
open(path + ".epoch", "w").write(str(max(found & epochs, default=0)))
PY
}
declare -A Stamp
for Package in "$Deb" "$Zip"; do
  Faults=$(check_members "$Package" $EpochBefore $EpochAfter)
  Stamp[$Package]=$(cat "$Package.epoch")
  [ -z "$Faults" ] && ok "$Package: every member at the epoch $(cat "$Package.epoch"), owned by root, modes 644/755" ||
    fail "$Package: members carry the builder's traces:"$'\n'"$(head -20 <<<"$Faults")"
  rm -f "$Package.epoch"
done

# Packaged again from the same programs: later, with every installed file touched, under umask
# 077, and with the epoch each package carried (a commit landing meanwhile changes nothing here).
mkdir -p "$Work/first"
cp "$Deb" "$Zip" "$Work/first/"
sleep 2
find "$LinuxBuild/app/mirvado" "$LinuxBuild/tools/mirvado-render" "$LinuxBuild/packaging" \
  "$WinBuild/app/Mirvado.exe" "$WinBuild/packaging" -type f -exec touch {} +
# The package target builds first: programs rebuilt meanwhile (their sources edited during the
# run) would make other packages, and are said to.
programs() { sha256sum "$1"/app/mirvado "$1"/app/Mirvado.exe "$1"/tools/mirvado-render* 2>/dev/null || true; }
for Package in "$Deb" "$Zip"; do
  [ "$Package" = "$Deb" ] && Build=$LinuxBuild || Build=$WinBuild
  Before=$(programs "$Build")
  (umask 077; SOURCE_DATE_EPOCH=${Stamp[$Package]} cmake --build "$Build" --target package -j2) \
    >"$Work/again.log" 2>&1 || { cat "$Work/again.log"; fail "packaging $Build again"; }
  First="$Work/first/$(basename "$Package")"
  if [ "$(programs "$Build")" != "$Before" ]; then
    fail "$(basename "$Package") packaged again: the programs were rebuilt meanwhile, their sources changed during the run"
  elif cmp -s "$Package" "$First"; then
    ok "$(basename "$Package") packaged again (later, files touched, umask 077): the same bytes"
  else
    fail "$(basename "$Package") packaged again (later, files touched, umask 077) differs"
    if command -v diffoscope >/dev/null; then diffoscope --text - "$First" "$Package" | head -60 || true; fi
  fi
done

# SHA256SUMS beside the release files of each build names them all, and holds.
for Build in "$LinuxBuild" "$WinBuild"; do
  if [ "$Build" = "$LinuxBuild" ]; then
    Names="app/mirvado tools/mirvado-render $(basename "$Deb")"
  else
    Names="app/Mirvado.exe tools/mirvado-render.exe $(basename "$Zip")"
  fi
  Listed=$(awk '{ print $2 }' "$Build/SHA256SUMS" 2>/dev/null | tr '\n' ' ')
  if [ "$Listed" != "$Names " ]; then
    fail "$Build/SHA256SUMS names '$Listed', not '$Names'"
  elif (cd "$Build" && sha256sum --quiet -c SHA256SUMS); then
    ok "$Build/SHA256SUMS holds: $Names"
  else
    fail "$Build/SHA256SUMS does not hold"
  fi
done

# The programs, as built and as packaged, hold no folder of this build (source or build folder,
# as named or resolved) and no build time: no __DATE__ of the day they were made, and in the PE
# header a zero time stamp or the epoch (which strip puts into the packaged one).
Folders=("$Root" "$(pwd -P)" "$Root/$LinuxBuild" "$(cd "$LinuxBuild" && pwd -P)" "$Root/$WinBuild" "$(cd "$WinBuild" && pwd -P)")
for Program in "$LinuxBuild/app/mirvado" "$LinuxBuild/tools/mirvado-render" \
               "$WinBuild/app/Mirvado.exe" "$WinBuild/tools/mirvado-render.exe" \
               "$Unpacked/usr/bin/mirvado" "$Unpacked/usr/bin/mirvado-render" "$Work/zip/Mirvado.exe"; do
  [ -f "$Program" ] || { fail "$Program is missing"; continue; }
  Held=""
  for Folder in "${Folders[@]}"; do
    grep -q -a -F -- "$Folder" "$Program" && Held="$Held $Folder"
  done
  if [[ "$Program" != "$Work"/* ]]; then
    Day=$(date -u -r "$Program" '+%b %e %Y')
    grep -q -a -F -- "$Day" "$Program" && Held="$Held '$Day'"
  fi
  [ -z "$Held" ] && ok "$Program: no build path, no build date" || fail "$Program holds:$Held"
  if [[ "$Program" == *.exe ]]; then
    Time=$(TZ=UTC0 objdump -p "$Program" | sed -n 's/^Time\/Date[[:space:]]*//p')
    if [ "$Time" = "$(TZ=UTC0 date -d @0 '+%a %b %e %T %Y')" ] ||
       [ "$Time" = "$(TZ=UTC0 date -d @"${Stamp[$Zip]}" '+%a %b %e %T %Y')" ]; then
      ok "$Program: PE time stamp $Time"
    else
      fail "$Program: PE time stamp $Time, neither zero nor the epoch: the time of linking?"
    fi
  fi
done

if [ "$Failures" -gt 0 ]; then
  echo "package-tests: $Failures failure(s)" >&2
  exit 1
fi
echo "package-tests: all passed"
