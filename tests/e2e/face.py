#!/usr/bin/env python3
"""Looks at a screenshot of the clock picture (a PPM of exactly the image's square), or of the
whole client area of the clock window.

    face.py drawn FILE.ppm            a clock face is there: white dial, green hour dots, red minute
                                      dots, grey hands near the centre (where no other grey is)
    face.py hands FILE.ppm HH:MM:SS   the hands point where they do at that time
    face.py window FILE.ppm --size N --back R,G,B (--time HH:MM:SS | --between T0 T1 [--lag S])
        the whole client area of the window (N + 48 pixels square), compared with where the face's
        own geometry puts each part: the margin and the corners outside the dial in the window's
        colour, the grey rim at the dial's radius, the white dial, the twelve green and forty-eight
        red dots, the hands of that time (--between: of a second from S seconds before the local
        time T0 up to T1, both seconds since the epoch, the one the second hand shows), the grey
        time text above the centre, and nothing else on the dial

Exit status 0 when the check holds; otherwise 1 and the reason on stdout.
"""
import argparse
import math
import sys
import time


def read_ppm(path):
    width, height, pixels = read_pixels(path)
    return width, height, lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


def read_pixels(path):
    """Width, height and the RGB bytes, row by row from the top."""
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
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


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

# ---- the whole window, against the face's geometry ----

MARGIN = 24  # the window's colour around the picture, on every side
WHITE, GREY, GREEN, RED = (255, 255, 255), (128, 128, 128), (0, 128, 0), (255, 0, 0)
# Drawing layers differ by a render pixel or so in where an edge falls, and the reduction spreads
# each edge over a window pixel: a pixel counts as clear of a part of the face only this far (in
# window pixels) outside where the geometry puts the part's edge.
EDGE = 1.5


def nearest(x):
    return round(x)  # halves to even, as the face rounds its lengths


def white_mix(p, colour):
    """How much of COLOUR the pixel P holds when it is COLOUR mixed with white, 0 (white) to 1; None
    when it is no such mix."""
    channel = max(range(3), key=lambda i: 255 - colour[i])
    k = (255 - p[channel]) / (255 - colour[channel])
    if not -0.02 <= k <= 1.02 or any(abs(p[i] - (255 - k * (255 - colour[i]))) > 6 for i in range(3)):
        return None
    return k


class Hand:
    def __init__(self, name, start, end, width, colour):
        self.name, self.start, self.end, self.colour = name, start, end, colour
        self.half = width / 2
        self.length = math.dist(start, end)

    def distance(self, x, y):
        """From the point to the hand's middle line, a segment."""
        (x0, y0), (x1, y1) = self.start, self.end
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy)

    def near(self, x, y):
        return self.distance(x, y) <= self.half + EDGE


class Face:
    """Where the face of a clock of SIZE puts each part, in the window's client area: x to the
    right, y down, pixel (i, j) covering i..i+1 and j..j+1. The face is drawn at four times the
    size with its lengths taken from that size, then reduced: a point drawn on render pixel v lies
    at (v + 0.5) / 4 of the picture, which starts MARGIN pixels in."""

    def __init__(self, size):
        s = 4 * size
        self.size = size
        self.u = u = nearest(s / 25)
        self.cr = c = nearest(s / 2)
        self.r = r = c - u  # the ring of dot centres
        self.c = MARGIN + c / 4  # the dial's centre (the circle is drawn about c, not a pixel)
        rim = nearest(u / 4)  # the outline's pen, centred on the circle of radius s/2 - rim
        self.rim_width = rim / 4
        self.rim_in = (s / 2 - rim - rim / 2) / 4
        self.rim_out = (s / 2 - rim + rim / 2) / 4
        self.dots = []  # (x, y, radius, colour, pen width), for the minutes 1 to 60
        for i in range(1, 61):
            a = 2 * i * math.pi / 60
            pen = u if i % 5 == 0 else nearest(u / 4)
            self.dots.append(self.point(c + r * math.sin(a), c - r * math.cos(a))
                             + (pen / 8, GREEN if i % 5 == 0 else RED, pen / 4))
        # The time text: its box centred on the point lifted s/8 above the centre; its height in
        # pixels from its size in points at 96 pixels per inch.
        self.text_y = self.c - nearest(s / 8) / 4
        self.em = nearest(s / 16) * 96 / 72 / 4

    def point(self, x, y):
        return MARGIN + (nearest(x) + 0.5) / 4, MARGIN + (nearest(y) + 0.5) / 4

    def hands(self, h, m, sec):
        u, c, r = self.u, self.cr, self.r
        hands = []
        for name, a, share, pen, colour in (
                ("hour", ((m + sec / 60) / 60 + h) * 2 * math.pi / 12, 0.6, nearest(u / 2), GREY),
                ("minute", (m + sec / 60) * 2 * math.pi / 60, 0.8, nearest(u / 4), GREY),
                ("second", 2 * sec * math.pi / 60, 1.0, nearest(u / 8), RED)):
            length = share * r
            end = self.point(c + math.sin(a) * length, c - math.cos(a) * length)
            hands.append(Hand(name, self.point(c, c), end, max(pen, 1) / 4, colour))
        return hands

    def dot_near(self, x, y):
        """The dot whose place is nearest the point by angle, and the point's distance from it."""
        a = math.atan2(x - self.c, self.c - y) % (2 * math.pi)
        dot = self.dots[(round(a * 60 / (2 * math.pi)) - 1) % 60]
        return dot, math.hypot(x - dot[0], y - dot[1])

    def in_text(self, x, y, width=2.9, height=0.75):
        """Within the area the time text may take: its width depends on the typeface the system
        has, so the area is as wide as eight wide characters."""
        return abs(x - self.c) <= width * self.em and abs(y - self.text_y) <= height * self.em


class Window:
    def __init__(self, picture, face, back, hands):
        self.width, self.height, self.data = picture
        self.face, self.back, self.hands = face, back, hands
        self.problems = []

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def fail(self, what, bad, example):
        if bad:
            x, y = example
            self.problems.append(f"{what}: {bad} pixels, e.g. at {x},{y} {self.pixel(x, y)}")

    def near_hand(self, x, y, other_than=None):
        """On or beside a hand (or one in another colour than OTHER_THAN, which hides it or, where
        a thin hand crosses it, mixes with it)."""
        return any(h.near(x, y) for h in self.hands
                   if other_than is None or h.colour != other_than.colour)

    def check(self):
        size = self.face.size + 2 * MARGIN
        if (self.width, self.height) != (size, size):
            return [f"client area {self.width}x{self.height}, not {size}x{size}"]
        self.check_back()
        self.check_dial()
        self.check_rim()
        self.check_dots()
        for hand in self.hands:
            self.check_hand(hand)
        self.check_text()
        return self.problems

    def rows(self, radius, outside):
        """For each row, the pixel spans whose centres lie outside (or inside) the circle of
        RADIUS about the dial's centre."""
        c = self.face.c
        for y in range(self.height):
            dy = y + 0.5 - c
            if abs(dy) >= radius:
                yield y, [(0, self.width)] if outside else []
                continue
            half = math.sqrt(radius * radius - dy * dy)
            left = max(0, min(self.width, math.floor(c - half - 0.5) + 1))
            right = max(0, min(self.width, math.ceil(c + half - 0.5)))
            yield y, [(0, left), (right, self.width)] if outside else [(left, right)]

    def check_back(self):
        """The margin and the picture's corners outside the dial: the window's colour."""
        want = bytes(self.back)
        bad, example = 0, None
        for y, spans in self.rows(self.face.rim_out + EDGE, outside=True):
            for a, b in spans:
                row = self.data[(y * self.width + a) * 3:(y * self.width + b) * 3]
                if row == want * (b - a):
                    continue
                for x in range(a, b):
                    if self.pixel(x, y) != self.back:
                        bad += 1
                        example = example or (x, y)
        self.fail(f"not the window's colour {self.back} outside the dial", bad, example)

    def check_dial(self):
        """Inside the rim: white, but for the dots, the hands and the time text."""
        face = self.face
        bad, example = 0, None
        for y, spans in self.rows(face.rim_in - EDGE, outside=False):
            for a, b in spans:
                row = self.data[(y * self.width + a) * 3:(y * self.width + b) * 3]
                if row == b"\xff" * (3 * (b - a)):
                    continue
                for x in range(a, b):
                    if self.pixel(x, y) == WHITE:
                        continue
                    px, py = x + 0.5, y + 0.5
                    dot, d = face.dot_near(px, py)
                    if d <= dot[2] + EDGE or face.in_text(px, py) or self.near_hand(px, py):
                        continue
                    bad += 1
                    example = example or (x, y)
        self.fail("not white on the dial", bad, example)

    def check_rim(self):
        """At every degree, a pixel of the grey outline between its two radii: exactly the grey
        where the pen covers whole pixels, else a mix of it with white, the grey at least half."""
        face = self.face
        missing = []
        for degrees in range(360):
            a = math.radians(degrees)
            best = 0.0
            r = face.rim_in - 0.5
            while r <= face.rim_out + 0.5:
                x, y = int(face.c + r * math.sin(a)), int(face.c - r * math.cos(a))
                k = white_mix(self.pixel(x, y), GREY)
                best = max(best, k or 0.0)
                r += 0.25
            if best < (1.0 if face.rim_width >= 3 else 0.5):
                missing.append(degrees)
        if missing:
            self.problems.append(f"no grey rim at radius {face.rim_in:g} to {face.rim_out:g} at "
                                 f"{len(missing)} angles, e.g. {missing[0]} degrees")

    def seen(self, x, y, reach, colour, pen):
        """Whether a pixel within REACH of the point shows COLOUR: exactly, for a pen of three
        pixels or more, else mixed with white, the colour at least half."""
        need = 1.0 if pen >= 3 else 0.5
        for j in range(int(y - reach), int(y + reach) + 1):
            for i in range(int(x - reach), int(x + reach) + 1):
                if 0 <= i < self.width and 0 <= j < self.height \
                        and math.hypot(i + 0.5 - x, j + 0.5 - y) <= reach + 0.5:
                    k = white_mix(self.pixel(i, j), colour)
                    if k is not None and k >= need - 0.02:
                        return True
        return False

    def check_dots(self):
        missing = []
        for i, (x, y, radius, colour, pen) in enumerate(self.face.dots, start=1):
            if self.near_hand(x, y):
                continue
            if not self.seen(x, y, 1.0, colour, pen):
                missing.append(f"{'hour' if colour == GREEN else 'minute'} dot {i}")
        if missing:
            self.problems.append(f"{len(missing)} dots missing, e.g. the {missing[0]}")

    def check_hand(self, hand):
        """Along the hand's middle line, every half pixel, its colour close by; not where a hand
        of another colour crosses it, nor in the text's area (where it mixes with the glyphs), nor
        in the ring of dots."""
        face = self.face
        (x0, y0), (x1, y1) = hand.start, hand.end
        reach = max(hand.half - 0.5, 1.0)
        looked, hidden, missing, example = 0, 0, 0, None
        t = self.hands[0].half + EDGE  # past the pile of hands at the centre
        while t <= hand.length - hand.half:
            x = x0 + (x1 - x0) * t / hand.length
            y = y0 + (y1 - y0) * t / hand.length
            t += 0.5
            if self.near_hand(x, y, other_than=hand):
                hidden += 1
                continue
            if math.hypot(x - face.c, y - face.c) > face.r / 4 - face.u / 8 - EDGE \
                    or face.in_text(x, y):
                continue
            looked += 1
            if not self.seen(x, y, reach, hand.colour, 2 * hand.half):
                missing += 1
                example = example or (round(x), round(y))
        if missing:
            self.problems.append(f"no {hand.name} hand at {missing} of {looked} places along it, "
                                 f"e.g. at {example[0]},{example[1]}")
        elif looked < 8 and hidden < 8:  # only a hand lying along one of the other colour is unseen
            self.problems.append(f"the {hand.name} hand could not be looked at ({looked} places)")

    def check_text(self):
        """In the text's box, grey glyphs in both its halves; in the area it may take, nothing but
        the grey mixed with white."""
        face = self.face
        ink, halves, bad, example = 0, [0, 0], 0, None
        for y in range(int(face.text_y - face.em), int(face.text_y + face.em) + 1):
            for x in range(int(face.c - 3 * face.em), int(face.c + 3 * face.em) + 1):
                px, py = x + 0.5, y + 0.5
                if not face.in_text(px, py) or self.near_hand(px, py):
                    continue
                k = white_mix(self.pixel(x, y), GREY)
                if k is None:
                    bad += 1
                    example = example or (x, y)
                elif k >= 0.5 and face.in_text(px, py, width=2.0, height=0.5):
                    ink += 1
                    halves[px > face.c] += 1
        self.fail("not the text's grey in the text's area", bad, example)
        if ink < 0.4 * face.em * face.em or min(halves) < 0.1 * face.em * face.em:
            self.problems.append(f"no grey text in the box above the centre ({ink} grey pixels, "
                                 f"{halves[0]} left and {halves[1]} right of the centre)")


def window(path, size, back, times):
    """Problems of the window's picture, for the first of TIMES that the second hand shows."""
    face = Face(size)
    picture = read_pixels(path)

    def at(when):
        return Window(picture, face, back, face.hands(when.tm_hour % 12, when.tm_min, when.tm_sec))

    shown = times[0]
    if len(times) > 1:
        def second_hand_missing(when):
            w = at(when)
            w.check_hand(w.hands[2])
            return bool(w.problems)
        shown = next((t for t in times if not second_hand_missing(t)), None)
        if shown is None:
            return ["the second hand shows none of the seconds from "
                    f"{time.strftime('%H:%M:%S', times[-1])} to {time.strftime('%H:%M:%S', times[0])}"]
    problems = at(shown).check()
    return [f"at {time.strftime('%H:%M:%S', shown)}: {p}" for p in problems]


def main(argv):
    if argv[:1] == ["window"]:
        ap = argparse.ArgumentParser(prog="face.py window")
        ap.add_argument("file")
        ap.add_argument("--size", type=int, required=True)
        ap.add_argument("--back", required=True)
        ap.add_argument("--time")
        ap.add_argument("--between", nargs=2, type=int)
        ap.add_argument("--lag", type=int, default=2)
        args = ap.parse_args(argv[1:])
        if args.time:
            times = [time.strptime(args.time, "%H:%M:%S")]
        elif args.between:
            # Latest first: a face that could show either second shows the later one.
            times = [time.localtime(t) for t in range(args.between[1], args.between[0] - args.lag - 1, -1)]
        else:
            ap.error("--time or --between is needed")
        problems = window(args.file, args.size, tuple(int(v) for v in args.back.split(",")), times)
        if problems:
            print("; ".join(problems))
            return 1
        return 0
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
