#!/usr/bin/env python3
"""Draws the segments of a linetrail trace with Pillow's ImageDraw.line on a mode "1"
image and prints the median time per segment (including Python's call cost), as a
row for the peers table.

Usage: pillow_peer.py TRACE [OUR_NS_PER_SEGMENT] [ROUNDS]
"""
import statistics
import sys
import time

from PIL import Image, ImageDraw


def read_segments(path):
    segments = []
    colour = 0
    x = y = 0
    with open(path, encoding="ascii") as trace:
        for line in trace:
            words = line.split()
            if words[0] == "move_to":
                x, y, colour = int(words[1]), int(words[2]), int(words[3])
            elif words[0] == "line_to":
                to_x, to_y = int(words[1]), int(words[2])
                segments.append((x, y, to_x, to_y, 1 if colour else 0))
                x, y = to_x, to_y
    return segments


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    segments = read_segments(sys.argv[1])
    ours = float(sys.argv[2]) if len(sys.argv) > 2 else None
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    image = Image.new("1", (720, 348), 0)
    draw = ImageDraw.Draw(image)
    line = draw.line

    def one_pass():
        for x0, y0, x1, y1, colour in segments:
            line((x0, y0, x1, y1), fill=colour)

    one_pass()
    samples = []
    for _ in range(rounds):
        start = time.perf_counter()
        one_pass()
        samples.append((time.perf_counter() - start) * 1e9 / len(segments))
    median = statistics.median(samples)
    lit = sum(1 for pixel in image.getdata() if pixel)
    ratio = f"{median / ours:.2f}" if ours else "-"
    print(f"| Pillow ImageDraw.line, mode \"1\" image (Python {sys.version_info.major}."
          f"{sys.version_info.minor}) | {median:.1f} | {min(samples):.1f} | "
          f"{rounds} x 1 | {ratio} | {lit} |")


if __name__ == "__main__":
    main()
