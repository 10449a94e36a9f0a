#!/usr/bin/python3
"""Draws the task window's button pictures (60 by 60, magenta where the dialog shows through):
for each button its normal, pressed and hover state, into res/ui/images/task/<id>.png."""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

MAGENTA = (255, 0, 255)
# First picture id of the three, the tile colour and the letters on it.
BUTTONS = [
    (41712, (70, 110, 180), "R"),   # open the most recent file
    (41697, (60, 140, 90), "K"),    # open a score file
    (41721, (120, 120, 120), "S"),  # scan
    (41718, (150, 100, 60), "IR"),  # recognise scans
    (41709, (90, 90, 170), "N"),    # new score
    (41706, (170, 80, 80), "M"),    # open a MIDI file
    (41703, (160, 60, 120), "Rec"), # record MIDI
    (41700, (60, 130, 140), "Img"), # image editor
]


def shade(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour)


def draw(colour, letters, state, font):
    image = Image.new("RGB", (60, 60), MAGENTA)
    d = ImageDraw.Draw(image)
    offset = 2 if state == 1 else 0
    fill = {0: colour, 1: shade(colour, 0.75), 2: shade(colour, 1.3)}[state]
    d.rounded_rectangle((4 + offset, 4 + offset, 55 + offset - 2, 55 + offset - 2), radius=9, fill=fill,
                        outline=(255, 255, 255) if state == 2 else shade(colour, 0.5), width=2)
    box = d.textbbox((0, 0), letters, font=font)
    x = 4 + offset + (50 - (box[2] - box[0])) // 2 - box[0]
    y = 4 + offset + (50 - (box[3] - box[1])) // 2 - box[1]
    d.text((x, y), letters, fill=(255, 255, 255), font=font)
    return image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "images", "task")
    os.makedirs(out, exist_ok=True)
    font = ImageFont.truetype("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", 18)
    for first, colour, letters in BUTTONS:
        for state in range(3):
            draw(colour, letters, state, font).save(os.path.join(out, "%d.png" % (first + state)))


if __name__ == "__main__":
    main()
