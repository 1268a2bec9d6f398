#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable here: 32-bit Wine started through qemu user-mode
# emulation (the kernel cannot execute i386 code itself). Run as root (or with sudo); every step
# is skipped when already done, and a step that fails says which one and stops.
#
# Afterwards: QEMU_RESERVED_VA=0x81000000 /usr/lib/wine/wine PROGRAM.exe (the variable must be set
# before a prefix is first made; cmake/wine-run.sh --arch win32 does all of it).
set -euo pipefail

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
die() { echo "setup-wine32: $*" >&2; exit 1; }
apt_install() {
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "$@" >/dev/null
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }

# 1. The emulator.
if [ ! -x /usr/bin/qemu-i386-static ]; then
  echo "setup-wine32: installing qemu-user-static"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq || die "apt-get update failed"
  apt_install qemu-user-static || die "installing qemu-user-static failed"
fi

# 2. The kernel's table of foreign executable formats.
BinFmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$BinFmt/register" ]; then
  $SUDO mount -t binfmt_misc none "$BinFmt" ||
    die "cannot mount binfmt_misc on $BinFmt (needs root and a kernel with binfmt_misc)"
fi

# 3. i386 ELF programs go to the emulator. F: the kernel opens the emulator now, so it also works
# inside other mount namespaces and chroots.
if [ ! -e "$BinFmt/qemu-i386" ]; then
  printf '%s' ':qemu-i386:M::\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xff\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
    $SUDO tee "$BinFmt/register" >/dev/null || die "registering qemu-i386 in $BinFmt failed"
fi
grep -q '^enabled' "$BinFmt/qemu-i386" || die "$BinFmt/qemu-i386 is registered but disabled"
grep -q 'interpreter /usr/bin/qemu-i386-static' "$BinFmt/qemu-i386" ||
  die "$BinFmt/qemu-i386 uses another interpreter: $(sed -n 's/^interpreter //p' "$BinFmt/qemu-i386")"

# 4. 32-bit Wine. Adding the architecture brings a few amd64 libraries to their current release.
if ! installed wine32:i386; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || die "dpkg --add-architecture i386 failed"
  fi
  echo "setup-wine32: installing wine32:i386 (takes a few minutes)"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq || die "apt-get update failed"
  apt_install wine32:i386 || die "installing wine32:i386 failed"
fi
[ -x /usr/lib/wine/wine ] || die "/usr/lib/wine/wine (the 32-bit loader) is missing after the install"

# 5. It runs: a 32-bit i386 program starts through the emulator.
/usr/lib/wine/wine --version >/dev/null 2>&1 || die "/usr/lib/wine/wine does not start: check $BinFmt/qemu-i386"
echo "setup-wine32: 32-bit Wine ready ($(/usr/lib/wine/wine --version))"
