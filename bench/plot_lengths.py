#!/usr/bin/env python3
"""Plots the cost of a line against its length from linetrail-bench's JSON output
(the x_major_length/N and y_major_length/N series) as a PNG, drawn with Pillow.

Usage: plot_lengths.py BENCHMARKS_JSON OUTPUT_PNG
"""
import json
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 720, 420
LEFT, RIGHT, TOP, BOTTOM = 70, 20, 40, 50
SERIES = [("x_major_length", (200, 60, 0)), ("y_major_length", (0, 90, 180))]


def read_series(path, series):
    with open(path, encoding="utf-8") as source:
        report = json.load(source)
    # The least of the repetitions if given, else their median, else the single run.
    preference = {"min": 0, "median": 1, None: 2}
    points = {}
    for run in report["benchmarks"]:
        name = run.get("run_name", run["name"])
        aggregate = run.get("aggregate_name")
        if not name.startswith(series + "/") or aggregate not in preference:
            continue
        length = int(name.split("/")[1])
        rank = preference[aggregate]
        if length not in points or rank < points[length][0]:
            points[length] = (rank, run["per_line"] * 1e9)
    return sorted((length, value) for length, (_, value) in points.items())


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    series = {name: read_series(sys.argv[1], name) for name, _ in SERIES}
    if not all(series.values()):
        sys.exit("plot_lengths: no x_major_length/N or y_major_length/N runs in " + sys.argv[1])
    every = [point for points in series.values() for point in points]
    max_x = max(x for x, _ in every)
    max_y = max(y for _, y in every) * 1.1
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
    for index, (name, colour) in enumerate(SERIES):
        points = series[name]
        draw.line([at(x, y) for x, y in points], fill=colour, width=2)
        for x, y in points:
            px, py = at(x, y)
            draw.ellipse([px - 3, py - 3, px + 3, py + 3], fill=colour)
        draw.text((LEFT + 20, TOP + 10 + 16 * index), name.replace("_", " ") + " (random slope)",
                  fill=colour)
    draw.text((LEFT, 12), "draw_line: ns per line by length along the major axis "
              "(least of five repetitions)", fill="black")
    draw.text((WIDTH // 2 - 80, HEIGHT - 20), "pixels along the major axis", fill="black")
    image.save(sys.argv[2])


if __name__ == "__main__":
    main()
