#!/usr/bin/python3
"""Draws the about box's pictures into res/ui/images/about/: 196.png, the program's emblem (a
treble-clef-like "K" on a round tile, 72 by 72), and 198.png, the name banner (216 by 28)."""
import os

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
FACE = (212, 208, 200)  # the dialog's face colour


def emblem(font_path):
    image = Image.new("RGB", (72, 72), FACE)
    d = ImageDraw.Draw(image)
    d.ellipse((2, 2, 69, 69), fill=(40, 70, 130), outline=(20, 35, 70), width=2)
    for y in range(22, 52, 7):  # five staff lines
        d.line((10, y, 62, y), fill=(200, 210, 230), width=1)
    font = ImageFont.truetype(font_path, 40)
    d.text((36, 37), "K", fill=(255, 255, 255), font=font, anchor="mm")
    return image


def banner(font_path):
    image = Image.new("RGB", (216, 28), FACE)
    d = ImageDraw.Draw(image)
    font = ImageFont.truetype(font_path, 20)
    d.text((0, 14), "Kantorel Player", fill=(40, 70, 130), font=font, anchor="lm")
    return image


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images", "about")
    os.makedirs(out, exist_ok=True)
    emblem(FONT).save(os.path.join(out, "196.png"))
    banner(FONT).save(os.path.join(out, "198.png"))


if __name__ == "__main__":
    main()
