#!/usr/bin/env python3
"""Whether a window's icon, as the window manager reads it (_NET_WM_ICON), is a PNG file's picture.

    window-icon.py WINDOW PNG

WINDOW is an X window id (decimal or 0x...) on $DISPLAY. The property's entry of the PNG's size
is compared pixel by pixel (ARGB against the file's RGBA, read with ImageMagick's convert); the
colour of fully transparent pixels is not compared. Prints what it found; exits 0 when they are
equal, 1 when they differ or no entry has that size, 2 when the window has no icon at all.
"""
import ctypes
import subprocess
import sys


def window_icons(window):
    """The entries of WINDOW's _NET_WM_ICON: {(width, height): [ARGB, ...]}."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("window-icon.py: cannot open the display")
    atom = x.XInternAtom(display, b"_NET_WM_ICON", 0)
    kind, fmt = ctypes.c_ulong(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    # AnyPropertyType (0); a long enough to hold any icon a program sets.
    x.XGetWindowProperty(display, window, atom, 0, 1 << 24, 0, 0, ctypes.byref(kind),
                         ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                         ctypes.byref(data))
    icons = {}
    if data.value and fmt.value == 32:
        # Xlib hands 32-bit items over as C longs, whatever their width.
        values = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[: count.value]
        at = 0
        while at + 2 <= len(values):
            w, h = values[at], values[at + 1]
            pixels = values[at + 2: at + 2 + w * h]
            if w == 0 or h == 0 or len(pixels) < w * h:
                break
            icons[(w, h)] = [p & 0xFFFFFFFF for p in pixels]
            at += 2 + w * h
    if data.value:
        x.XFree(data)
    return icons


def png_argb(path):
    """The PNG's size and its pixels as ARGB values."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    if len(raw) != w * h * 4:
        sys.exit(f"window-icon.py: {path}: {len(raw)} bytes for {w} x {h}")
    pixels = [raw[i + 3] << 24 | raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]
              for i in range(0, len(raw), 4)]
    return (w, h), pixels


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: window-icon.py WINDOW PNG")
    icons = window_icons(int(sys.argv[1], 0))
    size, want = png_argb(sys.argv[2])
    sizes = " ".join(f"{w}x{h}" for w, h in sorted(icons)) or "none"
    if not icons:
        print("no _NET_WM_ICON")
        return 2
    got = icons.get(size)
    if got is None:
        print(f"no {size[0]}x{size[1]} entry; sizes: {sizes}")
        return 1
    # Where both are wholly transparent the colour is invisible and need not match.
    differ = sum(1 for g, e in zip(got, want)
                 if g != e and not (g >> 24 == 0 and e >> 24 == 0))
    if differ:
        print(f"{size[0]}x{size[1]} entry differs from {sys.argv[2]} in {differ} pixels; sizes: {sizes}")
        return 1
    print(f"{size[0]}x{size[1]} entry is {sys.argv[2]}; sizes: {sizes}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
