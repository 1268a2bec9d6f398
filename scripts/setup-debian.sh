#!/usr/bin/env bash
# Installs what Mirvado needs on Debian 12. Run as root (or with sudo).
#   scripts/setup-debian.sh run       building and running the Linux program (scripts/run.sh)
#   scripts/setup-debian.sh package   that, and building its Debian package
#   scripts/setup-debian.sh [all]     everything the tests need as well (scripts/test-all.sh)
set -euo pipefail
mode=${1:-all}

# The Linux program: compiler, CMake, GTK 3 with Cairo, Python for the icon, a font for the face,
# the time zone database, zlib for mirvado-render's PNG files.
run_packages=(
  build-essential cmake pkg-config python3
  libgtk-3-dev libcairo2-dev fonts-dejavu-core tzdata zlib1g-dev
)
# CPack reads the programs' shared libraries with `file` to declare the package's dependencies.
package_packages=(file)
# The tests: unit tests and benchmarks, fuzzing, the Windows cross builds (with zlib for the
# render tool) and Wine, a virtual display to drive both programs in (and the X libraries of the
# redraw watcher built there), a strict PNG reader, the package checks, and a font whose digits
# differ in width (the face's text then changes width from second to second) and an italic one
# whose digits reach beyond their boxes.
test_packages=(
  ninja-build git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 libz-mingw-w64-dev
  wine wine64
  xvfb openbox xdotool x11-utils x11-xserver-utils x11-apps wmctrl imagemagick locales
  libx11-dev libxdamage-dev libxfixes-dev
  lintian desktop-file-utils appstream pngcheck fonts-cantarell fonts-urw-base35
)

case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup-debian.sh [run|package|all]" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# Swedish locale for the language tests.
if [ "$mode" = all ] && ! locale -a 2>/dev/null | grep -qi '^sv_SE\.utf8$'; then
  $SUDO localedef -i sv_SE -f UTF-8 sv_SE.UTF-8 || true
fi
