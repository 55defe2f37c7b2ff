#!/usr/bin/env python3
"""Plots the cost of a line against its length from linetrail-bench's JSON output
(the length/N series) as a PNG, drawn with Pillow.

Usage: plot_lengths.py BENCHMARKS_JSON OUTPUT_PNG
"""
import json
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 720, 420
LEFT, RIGHT, TOP, BOTTOM = 70, 20, 40, 50


def read_series(path):
    with open(path, encoding="utf-8") as source:
        report = json.load(source)
    points = []
    for run in report["benchmarks"]:
        name = run["name"]
        if name.startswith("length/") and run.get("run_type", "iteration") == "iteration":
            points.append((int(name.split("/")[1]), run["per_line"] * 1e9))
    return sorted(points)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    points = read_series(sys.argv[1])
    if not points:
        sys.exit("plot_lengths: no length/N runs in " + sys.argv[1])
    max_x = max(x for x, _ in points)
    max_y = max(y for _, y in points) * 1.1
    image = Image.new("RGB", (WIDTH, HEIGHT), "white")
    draw = ImageDraw.Draw(image)

    def at(x, y):
        return (LEFT + x / max_x * (WIDTH - LEFT - RIGHT),
                HEIGHT - BOTTOM - y / max_y * (HEIGHT - TOP - BOTTOM))

    draw.line([at(0, 0), at(max_x, 0)], fill="black")
    draw.line([at(0, 0), at(0, max_y)], fill="black")
    for tick in range(0, max_x + 1, 100):
        x, y = at(tick, 0)
        draw.line([(x, y), (x, y + 5)], fill="black")
        draw.text((x - 10, y + 8), str(tick), fill="black")
    step = 50 if max_y > 200 else 20
    for tick in range(0, int(max_y) + 1, step):
        x, y = at(0, tick)
        draw.line([(x - 5, y), (x, y)], fill="black")
        draw.text((x - 40, y - 6), str(tick), fill="black")
    draw.line([at(x, y) for x, y in points], fill=(200, 60, 0), width=2)
    for x, y in points:
        px, py = at(x, y)
        draw.ellipse([px - 3, py - 3, px + 3, py + 3], fill=(200, 60, 0))
    draw.text((LEFT, 12), "draw_line: ns per line by length along the major axis "
              "(random directions)", fill="black")
    draw.text((WIDTH // 2 - 80, HEIGHT - 20), "pixels along the major axis", fill="black")
    image.save(sys.argv[2])


if __name__ == "__main__":
    main()
