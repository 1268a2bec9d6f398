#!/usr/bin/env bash
# Builds the release files twice from one commit and compares them byte for byte: mirvado,
# mirvado-render and the Debian package (preset linux-app), Mirvado.exe, mirvado-render.exe and
# the ZIP (preset win32, without its tests). The two builds differ in what must not matter: each
# is a clone of its own in another folder (of another length), the second starts when the first
# has ended, under umask 077 instead of 022 and in another time zone. Neither is given a
# SOURCE_DATE_EPOCH unless the caller sets one: each takes its last commit's time itself.
#
#   scripts/reproduce.sh [COMMIT]      (default: HEAD; uncommitted changes are not built)
#
# Says for each file whether it came out identical; where one differs, shows where with
# diffoscope when that is installed (apt install diffoscope), else the first differing byte, and
# keeps both builds. When all are identical, the files and their SHA256SUMS are left in
# build/release (MIRVADO_RELEASE_DIR to put them elsewhere). Needs what
# `scripts/setup-debian.sh all` installs. Takes two full builds of both presets.
set -euo pipefail
cd "$(dirname "$0")/.."
Root=$(pwd)
Commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
Release=${MIRVADO_RELEASE_DIR:-$Root/build/release}

Work=$(mktemp -d /tmp/mirvado-reproduce.XXXXXX)
Keep=0
trap '[ "$Keep" = 1 ] || rm -rf "$Work"' EXIT

# Each build is a build of its own: no compiler cache lends the second the first one's objects.
export CCACHE_DISABLE=1

if [ -n "$(git status --porcelain --untracked-files=no)" ] && [ $# -eq 0 ]; then
  echo "note: the checkout has uncommitted changes; these builds are of $Commit alone"
fi
echo "commit $Commit ($(git log -1 --format='%ci' "$Commit")), SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH:-not set, each build takes the time of the commit}"

# build NAME FOLDER UMASK ZONE: a fresh clone of the commit in FOLDER, both release presets built
# and packaged in it.
build() {
  local Name=$1 Source=$2 Mask=$3 Zone=$4 Log=$Work/$1.log Start=$SECONDS
  echo "== build $Name: $Source, umask $Mask, TZ=$Zone, started $(date -u '+%F %T') UTC"
  (
    umask "$Mask"
    export TZ=$Zone
    mkdir -p "$(dirname "$Source")"
    git clone --quiet --no-checkout "$Root" "$Source"
    cd "$Source"
    git checkout --quiet --detach "$Commit"
    cmake --preset linux-app
    cmake --build --preset linux-app --target package -j2
    cmake --preset win32 -DMIRVADO_TESTS=OFF
    cmake --build --preset win32 --target package -j2
  ) >"$Log" 2>&1 || { tail -40 "$Log"; echo "FAIL: build $Name, log in $Log" >&2; Keep=1; exit 1; }
  echo "   done in $((SECONDS - Start)) s; $(grep -h -o 'SOURCE_DATE_EPOCH=.*' "$Log" | sort -u | tr '\n' ' ')"
}

One=$Work/one/mirvado
Two=$Work/second-build/in/another/folder/mirvado-source
build one "$One" 022 UTC
build two "$Two" 077 Pacific/Chatham

Version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$One/build/linux-app/CMakeCache.txt")
Arch=$(dpkg --print-architecture)
Files=(
  build/linux-app/app/mirvado
  build/linux-app/tools/mirvado-render
  "build/linux-app/mirvado_${Version}-1_${Arch}.deb"
  build/win32/app/Mirvado.exe
  build/win32/tools/mirvado-render.exe
  "build/win32/Mirvado-${Version}-win32.zip"
)

echo "== comparison"
Differ=0
for File in "${Files[@]}"; do
  if [ ! -f "$One/$File" ] || [ ! -f "$Two/$File" ]; then
    echo "MISSING    $File (build one: $([ -f "$One/$File" ] && echo made || echo none)," \
      "build two: $([ -f "$Two/$File" ] && echo made || echo none))"
    Differ=$((Differ + 1))
  elif cmp -s "$One/$File" "$Two/$File"; then
    echo "identical  $(sha256sum <"$One/$File" | cut -d' ' -f1)  $File"
  else
    echo "DIFFERS    $File: $(sha256sum <"$One/$File" | cut -c1-16)... vs $(sha256sum <"$Two/$File" | cut -c1-16)...," \
      "$(cmp -l "$One/$File" "$Two/$File" 2>/dev/null | wc -l) bytes differ, the first: $(cmp "$One/$File" "$Two/$File" | sed 's/.*differ: //')"
    Differ=$((Differ + 1))
    if command -v diffoscope >/dev/null; then
      Report=$Work/diffoscope-$(basename "$File").txt
      diffoscope --text "$Report" "$One/$File" "$Two/$File" >/dev/null 2>&1 || true
      head -80 "$Report" | sed 's/^/     /'
      echo "     (the whole report: $Report)"
    fi
  fi
done
# Each build wrote SHA256SUMS of its release files beside them; they agree with each other.
for Build in linux-app win32; do
  if [ ! -f "$One/build/$Build/SHA256SUMS" ] || [ ! -f "$Two/build/$Build/SHA256SUMS" ]; then
    echo "MISSING    build/$Build/SHA256SUMS in one build or both"
    Differ=$((Differ + 1))
  elif cmp -s "$One/build/$Build/SHA256SUMS" "$Two/build/$Build/SHA256SUMS"; then
    echo "identical  build/$Build/SHA256SUMS ($(awk '{ print $2 }' "$One/build/$Build/SHA256SUMS" | tr '\n' ' '))"
  else
    echo "DIFFERS    build/$Build/SHA256SUMS"
    diff "$One/build/$Build/SHA256SUMS" "$Two/build/$Build/SHA256SUMS" | sed 's/^/     /' || true
    Differ=$((Differ + 1))
  fi
done

if [ "$Differ" -gt 0 ]; then
  Keep=1
  command -v diffoscope >/dev/null || echo "(diffoscope is not installed: apt install diffoscope shows where files differ)"
  echo "FAIL: $Differ of the files compared differ between the two builds; both kept in $Work" >&2
  exit 1
fi

rm -rf "$Release"
mkdir -p "$Release"
for File in "${Files[@]}"; do cp "$One/$File" "$Release/"; done
(cd "$Release" && sha256sum -- * >SHA256SUMS)
echo "all ${#Files[@]} release files identical; they and their SHA256SUMS are in $Release"
