#!/usr/bin/env python3
"""Draws the step-record keypad picture, images/step_keypad.png: the numeric keypad and the arrow
keys, each key where the keypad window's button table puts it, labelled with what it does (the note
value of the next step, take back, beat and bar moves). The window draws the raised, sunken and
selected frames over it, so the keys are drawn flat.

    /usr/bin/python3 res/ui/make_step_keypad.py [--output res/ui/images/step_keypad.png]

Needs Pillow (Debian's python3-pil) and fonts-liberation. The picture is saved with a small palette
so that it stays a few kilobytes.
"""
import argparse
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 306, 241
GROUND = (192, 192, 192)
KEY = (224, 224, 224)
EDGE = (96, 96, 96)
INK = (0, 0, 0)
NOTE_INK = (20, 60, 140)
FONT_DIRS = ("/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2")

# (left, top, right, bottom) as the window's button table has them (right and bottom outside),
# the key's legend and what it does.
KEYS = [
    ((150, 14, 199, 49), "/", "1/8 T"),
    ((200, 14, 249, 49), "*", "1/16 T"),
    ((250, 14, 298, 49), "-", "1/32 T"),
    ((101, 50, 149, 99), "7", "1/2."),
    ((150, 50, 199, 99), "8", "1/4."),
    ((200, 50, 249, 99), "9", "1/8."),
    ((101, 101, 149, 149), "4", "1/16"),
    ((150, 101, 199, 149), "5", "1/32"),
    ((200, 101, 249, 149), "6", "1/64"),
    ((101, 150, 149, 199), "1", "1/2"),
    ((150, 150, 199, 199), "2", "1/4"),
    ((200, 150, 249, 199), "3", "1/8"),
    ((101, 200, 199, 234), "0", "1/1"),
    ((200, 200, 249, 234), ".", "Undo"),
    ((8, 53, 37, 80), "<", ""),
    ((58, 53, 87, 80), ">", ""),
    ((250, 126, 298, 234), "Enter", "Beat"),
    ((8, 152, 37, 179), "<", ""),
    ((58, 152, 87, 179), ">", ""),
    ((250, 50, 298, 124), "+", "Bar"),
]
# Captions beside the arrow keys.
CAPTIONS = [((8, 36), "Beat"), ((8, 135), "Ctrl: bar")]


def font(name, size):
    for folder in FONT_DIRS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return ImageFont.truetype(path, size)
    raise SystemExit("make_step_keypad.py: %s not found (Debian package fonts-liberation)" % name)


def centred(draw, box, y, text, face, fill):
    left, _, right, _ = box
    width = draw.textlength(text, font=face)
    draw.text((left + (right - left - width) / 2, y), text, font=face, fill=fill)


def arrow(draw, box, pointing_left):
    left, top, right, bottom = box
    cy = (top + bottom) // 2
    if pointing_left:
        points = [(left + 7, cy), (right - 8, top + 7), (right - 8, bottom - 8)]
    else:
        points = [(right - 8, cy), (left + 7, top + 7), (left + 7, bottom - 8)]
    draw.polygon(points, fill=INK)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", default=os.path.join(HERE, "images", "step_keypad.png"))
    args = parser.parse_args()
    picture = Image.new("RGB", (WIDTH, HEIGHT), GROUND)
    draw = ImageDraw.Draw(picture)
    legend = font("LiberationSans-Bold.ttf", 13)
    value = font("LiberationSans-Regular.ttf", 11)
    for box, key, meaning in KEYS:
        left, top, right, bottom = box
        draw.rectangle((left + 1, top + 1, right - 2, bottom - 2), fill=KEY, outline=EDGE)
        if key in "<>" and not meaning:
            arrow(draw, box, key == "<")
            continue
        centred(draw, box, top + 4, key, legend, INK)
        centred(draw, box, bottom - 17, meaning, value, NOTE_INK)
    for (x, y), text in CAPTIONS:
        draw.text((x, y), text, font=value, fill=INK)
    picture = picture.quantize(colors=16)
    picture.save(args.output, optimize=True)


if __name__ == "__main__":
    main()
