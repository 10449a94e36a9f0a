#!/usr/bin/env python3
"""Draws the pictures of the console's owner-drawn controls into images/console/ and checks that
console.ui beside this script lists them:

- the combo box's drop-down button, normal 148 and pressed 150 with its mask 149 (14 x 14);
- the pop-up list's scroll bar: track 20817 (13 x 100) and thumb 20819 (13 x 13);
- the position bar: track 761 with mask 762 (130 x 16) and thumb 763 with mask 764 (19 x 16);
- the check box: unchecked 20815 and checked 20814 with mask 20813 (12 x 12);
- the hand pointer, cursor 219 (32 x 32, hot spot at the finger tip).

The pop-up's scroll bar copies its track and thumb without masks, so they are opaque. A picture with a
mask is drawn with the mask ANDed and the picture ORed over it: the mask is white where the ground
shows and black under the picture, and the picture is black where the ground shows.

    /usr/bin/python3 res/ui/make_console_kit.py [--output res/ui/images/console]

Needs Pillow (Debian's python3-pil).
"""
import argparse
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
MAGENTA = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
FACE = (200, 204, 212)
LIGHT = (245, 246, 250)
SHADOW = (96, 100, 112)
DARK = (40, 44, 56)
BLUE = (40, 90, 170)


def with_mask(w, h, draw_fn):
    """A picture on black and its mask: draw_fn(draw, ink) draws the shape, called once for the
    picture in colour and once for the mask in black."""
    picture = Image.new("RGB", (w, h), BLACK)
    draw_fn(ImageDraw.Draw(picture), None)
    mask = Image.new("RGB", (w, h), WHITE)
    draw_fn(ImageDraw.Draw(mask), BLACK)
    # Where the ground shows, the picture is black (the two drawings may differ at a slanted edge).
    ground = Image.new("RGB", (w, h), BLACK)
    picture = Image.composite(ground, picture, mask.convert("L"))
    return picture, mask


def combo_button(pressed):
    def draw(d, ink):
        d.rounded_rectangle((0, 0, 13, 13), radius=3, fill=ink or (SHADOW if pressed else FACE),
                            outline=ink or DARK)
        if ink is None:
            d.line((2, 2, 10, 2), fill=SHADOW if pressed else LIGHT)
            off = 1 if pressed else 0
            d.polygon([(3 + off, 5 + off), (10 + off, 5 + off), (6 + off, 9 + off)], fill=LIGHT if pressed else DARK)
    return with_mask(14, 14, draw)


def popup_track():
    img = Image.new("RGB", (13, 100), LIGHT)
    d = ImageDraw.Draw(img)
    d.rectangle((2, 0, 10, 99), fill=FACE, outline=SHADOW)
    d.line((6, 2, 6, 97), fill=SHADOW)
    return img


def popup_thumb():
    img = Image.new("RGB", (13, 13), FACE)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, 12, 12), radius=3, fill=BLUE, outline=DARK)
    d.line((3, 4, 9, 4), fill=LIGHT)
    d.line((3, 6, 9, 6), fill=LIGHT)
    d.line((3, 8, 9, 8), fill=LIGHT)
    return img


def bar_track():
    def draw(d, ink):
        d.rounded_rectangle((0, 4, 129, 11), radius=3, fill=ink or FACE, outline=ink or SHADOW)
        if ink is None:
            d.line((4, 8, 125, 8), fill=DARK)
            for x in range(4, 126, 11):
                d.line((x, 5, x, 6), fill=SHADOW)
    return with_mask(130, 16, draw)


def bar_thumb():
    def draw(d, ink):
        d.polygon([(1, 0), (17, 0), (17, 10), (9, 15), (1, 10)], fill=ink or BLUE, outline=ink or DARK)
        if ink is None:
            d.line((9, 2, 9, 11), fill=LIGHT)
    return with_mask(19, 16, draw)


def check_pair():
    def box(checked):
        def draw(d, ink):
            d.rectangle((0, 0, 11, 11), fill=ink or WHITE, outline=ink or DARK)
            if ink is None and checked:
                d.line((2, 6, 4, 9), fill=BLUE, width=2)
                d.line((4, 9, 9, 2), fill=BLUE, width=2)
        return draw
    unchecked, mask = with_mask(12, 12, box(False))
    checked, _ = with_mask(12, 12, box(True))
    return unchecked, checked, mask


def hand_cursor():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    outline, fill = (0, 0, 0, 255), (255, 255, 255, 255)
    # The pointing finger, three folded fingers, the thumb and the palm.
    d.rounded_rectangle((6, 1, 10, 16), radius=2, fill=fill, outline=outline)
    for x in (10, 14, 18):
        d.rounded_rectangle((x, 9, x + 4, 17), radius=2, fill=fill, outline=outline)
    d.polygon([(6, 14), (1, 12), (0, 15), (5, 21)], fill=fill, outline=outline)
    d.rounded_rectangle((5, 14, 22, 25), radius=4, fill=fill, outline=outline)
    return img


def pictures():
    normal, mask = combo_button(False)
    pressed, _ = combo_button(True)
    track, track_mask = bar_track()
    thumb, thumb_mask = bar_thumb()
    unchecked, checked, check_mask = check_pair()
    return [
        ("bitmap", 148, "IDB_VZ_COMBO_BUTTON", "combo_148.png", normal),
        ("bitmap", 149, "IDB_VZ_COMBO_BUTTON_MASK", "combo_149.png", mask),
        ("bitmap", 150, "IDB_VZ_COMBO_BUTTON_PRESSED", "combo_150.png", pressed),
        ("bitmap", 761, "IDB_VZ_BAR_TRACK", "bar_761.png", track),
        ("bitmap", 762, "IDB_VZ_BAR_TRACK_MASK", "bar_762.png", track_mask),
        ("bitmap", 763, "IDB_VZ_BAR_THUMB", "bar_763.png", thumb),
        ("bitmap", 764, "IDB_VZ_BAR_THUMB_MASK", "bar_764.png", thumb_mask),
        ("bitmap", 20813, "IDB_VZ_CHECK_MASK", "check_20813.png", check_mask),
        ("bitmap", 20814, "IDB_VZ_CHECK_ON", "check_20814.png", checked),
        ("bitmap", 20815, "IDB_VZ_CHECK_OFF", "check_20815.png", unchecked),
        ("bitmap", 20817, "IDB_VZ_POPUP_TRACK", "popup_20817.png", popup_track()),
        ("bitmap", 20819, "IDB_VZ_POPUP_THUMB", "popup_20819.png", popup_thumb()),
        ("cursor", 219, "IDC_VZ_HAND", "hand_219.png", hand_cursor()),
    ]


def listing(items):
    lines = ["# The console's owner-drawn controls: drawn by make_console_kit.py beside this file.", ""]
    for kind, rid, name, file, _ in items:
        extra = " 8 1" if kind == "cursor" else ""
        lines.append('%s %d %s "images/console/%s"%s' % (kind, rid, name, file, extra))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", default=os.path.join(HERE, "images", "console"))
    parser.add_argument("--write-list", action="store_true", help="rewrite console.ui")
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    items = pictures()
    for _, _, _, file, img in items:
        img.save(os.path.join(args.output, file), optimize=True)
    list_path = os.path.join(HERE, "console.ui")
    text = listing(items)
    if args.write_list:
        with open(list_path, "w") as f:
            f.write(text)
    elif not os.path.isfile(list_path) or open(list_path).read() != text:
        sys.exit("make_console_kit.py: console.ui does not list these pictures (run with --write-list)")


if __name__ == "__main__":
    main()
