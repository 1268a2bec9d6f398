#!/usr/bin/env python3
"""Looks at a screenshot of the clock picture (a PPM of exactly the image's square).

    face.py drawn FILE.ppm            a clock face is there: white dial, green hour dots, red minute
                                      dots, grey hands near the centre (where no other grey is)
    face.py hands FILE.ppm HH:MM:SS   the hands point where they do at that time

Exit status 0 when the check holds; otherwise 1 and the reason on stdout.
"""
import math
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum; '#' comments allowed between them
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("expected an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


def is_white(p):
    return min(p) >= 250


def is_green(p):
    return p[1] >= 100 and p[0] <= 60 and p[2] <= 60


def is_red(p):
    return p[0] >= 150 and p[0] - p[1] >= 60 and p[0] - p[2] >= 60


def is_grey(p):
    return 90 <= min(p) and max(p) <= 190 and max(p) - min(p) <= 20


def drawn(width, height, pixel):
    counts = {"white": 0, "green": 0, "red": 0, "hand grey": 0}
    c = width / 2.0
    for y in range(height):
        for x in range(width):
            p = pixel(x, y)
            for name, test in (("white", is_white), ("green", is_green), ("red", is_red)):
                if test(p):
                    counts[name] += 1
            # Grey near the centre: the rim and the time text are grey too, but lie further out;
            # within 6 % of the size from the centre only the hour and minute hands are drawn,
            # whatever the time.
            if 0.02 * width <= math.hypot(x + 0.5 - c, y + 0.5 - c) <= 0.06 * width and is_grey(p):
                counts["hand grey"] += 1
    area = width * height
    # The dial fills most of the square; the dots and hands are small but never absent.
    wanted = {"white": area // 3, "green": area // 400, "red": area // 2000, "hand grey": 6}
    missing = [f"{name} {counts[name]} < {wanted[name]}" for name in wanted if counts[name] < wanted[name]]
    return missing


def along(width, pixel, degrees, r_from, r_to, test):
    """Whether a pixel passing `test` lies on the ray from the centre at `degrees` (clockwise from
    twelve), between the two radii (fractions of the size), allowing one pixel either side."""
    c = width / 2.0
    a = math.radians(degrees)
    r = r_from * width
    while r <= r_to * width:
        x, y = c + r * math.sin(a), c - r * math.cos(a)
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                xi, yi = int(x) + dx, int(y) + dy
                if 0 <= xi < width and 0 <= yi < width and test(pixel(xi, yi)):
                    return True
        r += 0.5
    return False


def hands(width, height, pixel, hhmmss):
    h, m, s = (int(v) for v in hhmmss.split(":"))
    if width != height:
        return [f"picture is {width}x{height}, not square"]
    angles = {
        "hour": ((h % 12) + m / 60 + s / 3600) * 30,
        "minute": (m + s / 60) * 6,
        "second": s * 6,
    }
    problems = []
    # Near the centre for the two grey hands: below the grey time text (its box ends some 7.5 % of
    # the size above the centre) and far from the grey rim, so no other element is grey there.
    # Further out for the red one.
    if not along(width, pixel, angles["hour"], 0.03, 0.065, is_grey):
        problems.append(f"no hour hand at {angles['hour']:.0f} degrees")
    if not along(width, pixel, angles["minute"], 0.03, 0.065, is_grey):
        problems.append(f"no minute hand at {angles['minute']:.0f} degrees")
    if not along(width, pixel, angles["second"], 0.15, 0.35, is_red):
        problems.append(f"no second hand at {angles['second']:.0f} degrees")
    # Directions where no hand may be at that time.
    for degrees in range(0, 360, 15):
        if min(abs((degrees - a + 180) % 360 - 180) for a in angles.values()) < 30:
            continue
        if along(width, pixel, degrees, 0.05, 0.07, lambda p: is_grey(p) or is_red(p)):
            problems.append(f"a hand at {degrees} degrees")
    return problems


def main(argv):
    if len(argv) < 2 or argv[0] not in ("drawn", "hands") or (argv[0] == "hands" and len(argv) != 3):
        print(__doc__)
        return 2
    width, height, pixel = read_ppm(argv[1])
    problems = drawn(width, height, pixel) if argv[0] == "drawn" else hands(width, height, pixel, argv[2])
    if problems:
        print("; ".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
