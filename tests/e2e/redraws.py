#!/usr/bin/env python3
"""Reads the redraws of a clock window, as damage-watch logged them, and tells when each reached
the screen after the second it shows had turned.

    redraws.py row NAME LOG [--from US] [--to US]
        one table row: | NAME | median ms | worst ms | drift ms/tick | redraws | skipped | repeated |
    redraws.py check LOG --from US [--to US] [--within MS] [--span S]
        exit status 0 when every redraw in the window reached the screen at most MS milliseconds
        (default 50) after its second turned, showing that second, the seconds shown follow one
        another (none skipped, none repeated) and the redraws cover at least S seconds (default 10);
        otherwise 1 and the reasons on stdout.
    redraws.py first LOG --from US [--second N] [--last]
        prints the first (or last) redraw after US (showing second N, when given) as
        "LAST_US SECOND", or nothing.
    redraws.py count LOG --from US
        prints the number of redraws after US and the time of the last one: "COUNT LAST_US".

A redraw's moment is the last damage of the redraw (the moment its last pixels reached the
window). When the face's second could be read from its pixels, the moment counts from the turn of
that second: a face that still shows the previous second just after the turn is a whole second
late, not a few milliseconds early. Redraws are counted within the window FROM < LAST_US <= TO.
Skipped and repeated seconds are counted from the seconds the face shows (when read) and from the
wall-clock seconds in which the redraws came; a row gives them as "face / wall".
"""
import argparse
import statistics
import sys


def load(path, start, end):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            first, last, events, second = (int(v) for v in line.split())
            if start < last <= end:
                rows.append((last, second))
    return rows


def lag_ms(last, second):
    """Milliseconds from the turn of the second shown (the wall-clock second when not read)."""
    wall, us = divmod(last, 1000000)
    if second < 0:
        return us / 1000
    behind = (wall - second) % 60
    if behind > 30:  # a face ahead of the time
        behind -= 60
    return behind * 1000 + us / 1000


def gaps(values, modulo=None):
    """Skipped and repeated steps of a sequence that should go up by one each time."""
    skipped = repeated = 0
    for a, b in zip(values, values[1:]):
        step = b - a if modulo is None else (b - a) % modulo
        if step == 0:
            repeated += 1
        elif step > 1:
            skipped += step - 1
    return skipped, repeated


def drift(rows):
    """Median change of the moment within the second from one redraw to the next (ms)."""
    steps = []
    for (a, _), (b, _) in zip(rows, rows[1:]):
        d = ((b - a) % 1000000) / 1000
        steps.append(d - 1000 if d >= 500 else d)
    return statistics.median(steps) if steps else 0.0


def face_seconds(rows):
    return [s for _, s in rows] if rows and all(s >= 0 for _, s in rows) else None


def row(args):
    rows = load(args.log, args.start, args.end)
    if not rows:
        print(f"| {args.name} | - | - | - | 0 | - | - |")
        return 0
    lags = [lag_ms(last, s) for last, s in rows]
    wall = gaps([last // 1000000 for last, _ in rows])
    face = face_seconds(rows)
    fs, fr = gaps(face, 60) if face else ("-", "-")
    unread = sum(1 for _, s in rows if s < 0)
    note = f" ({unread} unread)" if face is None and any(s >= 0 for _, s in rows) else ""
    print(f"| {args.name}{note} | {statistics.median(lags):.1f} | {max(lags):.1f} | {drift(rows):+.2f} | "
          f"{len(rows)} | {fs} / {wall[0]} | {fr} / {wall[1]} |")
    return 0


def check(args):
    rows = load(args.log, args.start, args.end)
    problems = []
    if not rows:
        print("no redraw")
        return 1
    span = (rows[-1][0] - rows[0][0]) / 1e6
    if span < args.span - 1.5:  # the first and last redraws of S seconds lie S - 1 seconds apart
        problems.append(f"redraws over {span:.1f} s only ({len(rows)} redraws)")
    late = [f"{lag_ms(t, s):.0f}" for t, s in rows if not 0 <= lag_ms(t, s) <= args.within]
    if late:
        problems.append(f"{len(late)} of {len(rows)} redraws not within {args.within:g} ms after "
                        f"their second: {' '.join(late[:8])} ms")
    unread = sum(1 for _, s in rows if s < 0)
    if unread:
        problems.append(f"{unread} redraws without a readable second hand")
    face = [s for _, s in rows if s >= 0]
    fs, fr = gaps(face, 60)
    ws, wr = gaps([t // 1000000 for t, _ in rows])
    if fs or fr:
        problems.append(f"seconds shown: {fs} skipped, {fr} repeated ({' '.join(map(str, face[:20]))})")
    if ws or wr:
        problems.append(f"wall-clock seconds of the redraws: {ws} skipped, {wr} repeated")
    if problems:
        print("; ".join(problems))
        return 1
    return 0


def first(args):
    rows = [(t, s) for t, s in load(args.log, args.start, float("inf"))
            if args.second is None or s == args.second]
    if rows:
        print(*rows[-1 if args.last else 0])
    return 0


def count(args):
    rows = load(args.log, args.start, float("inf"))
    print(len(rows), rows[-1][0] if rows else 0)
    return 0


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("row")
    r.add_argument("name")
    c = sub.add_parser("check")
    c.add_argument("--within", type=float, default=50)
    c.add_argument("--span", type=float, default=10)
    f = sub.add_parser("first")
    f.add_argument("--second", type=int)
    f.add_argument("--last", action="store_true")
    n = sub.add_parser("count")
    for q in (r, c, f, n):
        q.add_argument("log")
        q.add_argument("--from", dest="start", type=int, default=0)
        q.add_argument("--to", dest="end", type=float, default=float("inf"))
    args = p.parse_args()
    return {"row": row, "check": check, "first": first, "count": count}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
