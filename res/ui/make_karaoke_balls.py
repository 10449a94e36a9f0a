#!/usr/bin/env python3
"""Draws the two balls of the karaoke view, 32 x 32 pixels on magenta (255, 0, 255), which the view
leaves transparent: images/karaoke/366.png, a red ball for a light background, and
images/karaoke/267.png, a yellow ball for a dark background. Each ball is shaded from a highlight
at its upper left; its edge is hard, so no pixel blends with the magenta.

    /usr/bin/python3 res/ui/make_karaoke_balls.py [--output res/ui/images/karaoke]

Needs Pillow (Debian's python3-pil).
"""
import argparse
import math
import os

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32
MAGENTA = (255, 0, 255)
RADIUS = 13.5
CENTRE = (15.5, 15.5)
HIGHLIGHT = (11.0, 10.0)

# (file, base colour, highlight colour, outline colour)
BALLS = [
    ("366.png", (220, 20, 20), (255, 190, 190), (110, 0, 0)),
    ("267.png", (250, 215, 0), (255, 255, 210), (150, 110, 0)),
]


def mix(a, b, f):
    return tuple(round(x + (y - x) * f) for x, y in zip(a, b))


def draw(base, light, outline):
    image = Image.new("RGB", (SIZE, SIZE), MAGENTA)
    pixels = image.load()
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - CENTRE[0], y - CENTRE[1])
            if d > RADIUS:
                continue
            if d > RADIUS - 1.2:
                pixels[x, y] = outline
                continue
            h = math.hypot(x - HIGHLIGHT[0], y - HIGHLIGHT[1]) / (RADIUS * 1.6)
            pixels[x, y] = mix(light, base, min(1.0, h * 1.4))
    return image


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", default=os.path.join(HERE, "images", "karaoke"))
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    for name, base, light, outline in BALLS:
        draw(base, light, outline).save(os.path.join(args.output, name))


if __name__ == "__main__":
    main()
