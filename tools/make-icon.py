#!/usr/bin/env python3
"""Draws Mirvado's icon: a white square with rounded corners, a thick black frame and a small red
mark in the centre, outside the rounded corners transparent.

    make-icon.py --ico OUT.ico        the Windows icon: 48, 32 and 16 pixels, 16 colours, with mask
    make-icon.py --png SIZE OUT.png   one size as an RGBA PNG (for the Linux window icon)

The picture is computed, so the same input always gives the same bytes; no binary is kept in
the source tree.
"""
import argparse
import struct
import sys
import zlib

TRANSPARENT, BLACK, RED, WHITE = None, "black", "red", "white"

# The 16-colour palette of 4-bit icons (red, green, blue); the icon uses black, red and white.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
PALETTE_INDEX = {BLACK: 0, RED: 9, WHITE: 15}
RGB = {name: PALETTE[index] for name, index in PALETTE_INDEX.items()}

ICO_SIZES = (48, 32, 16)


def inside_rounded_square(px, py, low, high, radius):
    """Whether point (px, py) lies in the square [low, high]^2 with corners of the given radius."""
    if radius <= 0:
        return low <= px <= high and low <= py <= high
    cx = min(max(px, low + radius), high - radius)
    cy = min(max(py, low + radius), high - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


def draw(size):
    """Rows of colour names (TRANSPARENT outside the shape), top row first."""
    radius = size / 6.0
    frame = max(2, round(size / 8.0))
    mark = max(4, round(size / 6.0))
    mark += mark % 2  # even, so it sits exactly in the middle
    mark_low = (size - mark) // 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5  # sample at the pixel's centre
            if not inside_rounded_square(px, py, 0, size, radius):
                row.append(TRANSPARENT)
            elif not inside_rounded_square(px, py, frame, size - frame, radius - frame):
                row.append(BLACK)
            elif mark_low <= x < mark_low + mark and mark_low <= y < mark_low + mark:
                row.append(RED)
            else:
                row.append(WHITE)
        rows.append(row)
    return rows


def padded(data):
    """Bitmap rows are padded to whole 32-bit words."""
    return data + b"\0" * (-len(data) % 4)


def ico_image(size):
    """One icon image: header, palette, 4-bit colour rows and the 1-bit mask, both bottom-up."""
    rows = draw(size)
    colour = b""
    mask = b""
    for row in reversed(rows):
        nibbles = [0 if c is TRANSPARENT else PALETTE_INDEX[c] for c in row]
        colour += padded(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2)))
        bits = [1 if c is TRANSPARENT else 0 for c in row]
        mask += padded(bytes(
            sum(bit << (7 - j) for j, bit in enumerate(bits[i:i + 8])) for i in range(0, size, 8)))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + colour + mask


def ico_file():
    images = [ico_image(size) for size in ICO_SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(ICO_SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_file(size):
    raw = b""
    for row in draw(size):
        raw += b"\0"  # no filter
        for c in row:
            raw += b"\0\0\0\0" if c is TRANSPARENT else bytes(RGB[c]) + b"\xff"
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--ico", metavar="OUT", help="write the Windows icon (48, 32, 16 px)")
    group.add_argument("--png", nargs=2, metavar=("SIZE", "OUT"), help="write one size as a PNG")
    args = parser.parse_args(argv)
    if args.ico:
        data, path = ico_file(), args.ico
    else:
        size = int(args.png[0])
        if not 8 <= size <= 1024:
            parser.error("SIZE must be between 8 and 1024")
        data, path = png_file(size), args.png[1]
    with open(path, "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
