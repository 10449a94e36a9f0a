#!/usr/bin/env python3
"""Draws the pictures of the main frame's bars: the tool box buttons (four states each: normal,
hover, disabled, pressed), the mini console's transport buttons and slider, and the status bar's
page-mode icons (normal, hover, current, disabled). Magenta (255, 0, 255) is the transparent
colour. Writes the PNG files to images/bars/ and the resource list to bars.ui beside this script.

Run: python3 res/ui/make_bar_images.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images", "bars")
MAGENTA = (255, 0, 255)

# A 3 x 5 pixel font for the labels.
FONT = {
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "K": "101101110101101", "L": "100100100100111", "M": "101111111101101",
    "N": "110101101101101", "O": "010101101101010", "P": "110101110100100", "R": "110101110101101",
    "S": "011100010001110", "T": "111010010010010", "U": "101101101101111", "V": "101101101101010",
    "W": "101101111111101", "X": "101101010101101", "Y": "101101010010010", "Z": "111001010100111",
    "<": "001010100010001", ">": "100010001010100", "+": "000010111010000", "-": "000000111000000",
}


def png(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def canvas(w, h, colour=MAGENTA):
    return [[colour for _ in range(w)] for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, light, dark):
    rect(img, x0, y0, x1, y0 + 1, light)
    rect(img, x0, y0, x0 + 1, y1, light)
    rect(img, x0, y1 - 1, x1, y1, dark)
    rect(img, x1 - 1, y0, x1, y1, dark)


def text(img, label, cx, cy, colour, scale):
    w = len(label) * 4 * scale - scale
    x = cx - w // 2
    y = cy - 5 * scale // 2
    for ch in label:
        bits = FONT.get(ch)
        if bits:
            for i, b in enumerate(bits):
                if b == "1":
                    rect(img, x + (i % 3) * scale, y + (i // 3) * scale, x + (i % 3 + 1) * scale, y + (i // 3 + 1) * scale, colour)
        x += 4 * scale


STATE_STYLE = {
    # state: glyph colour, border light, border dark, fill (None: transparent)
    "normal": ((20, 60, 140), None, None, None),
    "hover": ((20, 60, 140), (255, 255, 255), (128, 128, 128), None),
    "disabled": ((160, 160, 160), None, None, None),
    "pressed": ((240, 240, 255), (90, 90, 90), (255, 255, 255), (60, 90, 160)),
}


def button(w, h, label, state, shape=None):
    colour, light, dark, fill = STATE_STYLE[state]
    img = canvas(w, h)
    if fill:
        rect(img, 1, 1, w - 1, h - 1, fill)
    if light:
        frame(img, 0, 0, w, h, light, dark)
    if shape:
        shape(img, w, h, colour)
    else:
        scale = 2 if (len(label) * 8 <= w - 4 and h >= 16) else 1
        text(img, label, w // 2, h // 2, colour, scale)
    return img


def play(img, w, h, c):
    for i in range(10):
        rect(img, w // 2 - 4 + i // 2, h // 2 - 5 + i // 2, w // 2 - 4 + i // 2 + 1, h // 2 + 5 - i // 2, c)
    for i in range(10):
        rect(img, w // 2 - 4, h // 2 - 5 + i, w // 2 - 4 + min(i, 9 - i) + 1, h // 2 - 4 + i, c)


def stop(img, w, h, c):
    rect(img, w // 2 - 5, h // 2 - 5, w // 2 + 5, h // 2 + 5, c)


def rewind(img, w, h, c):
    rect(img, w // 2 - 6, h // 2 - 5, w // 2 - 4, h // 2 + 5, c)
    for i in range(10):
        rect(img, w // 2 - 3 + min(i, 9 - i) * -1 + 5, h // 2 - 5 + i, w // 2 + 4, h // 2 - 4 + i, c)


def record(img, w, h, c):
    red = (200, 30, 30) if c != (160, 160, 160) else c
    for y in range(-5, 6):
        for x in range(-5, 6):
            if x * x + y * y <= 25:
                rect(img, w // 2 + x, h // 2 + y, w // 2 + x + 1, h // 2 + y + 1, red)


# (id of the normal picture, ids in the order normal, hover, disabled, pressed), size, label
MAIN = [
    ((521, 523, 522, 520), "OPN"), ((533, 535, 534, 532), "PRT"), ((561, 563, 562, 560), "ZM"),
    ((609, 611, 610, 608), "HND"), ((557, 559, 558, 556), "TIL"), ((625, 627, 626, 624), "SEL"),
    ((645, 647, 646, 644), "VOI"), ((649, 651, 650, 648), "VOX"), ((605, 607, 606, 604), "DRM"),
    ((589, 591, 590, 588), "VEL"), ((581, 583, 582, 580), "TMP"), ((529, 531, 530, 528), "<"),
    ((517, 519, 518, 516), ">"), ((617, 619, 618, 616), "CON"), ((874, 877, 876, 875), "MID"),
    ((849, 851, 850, 848), "VST"),
    ((686, 688, 687, 685), "KAR"), ((694, 696, 695, 693), "OV"), ((698, 700, 699, 697), "PNO"),
    ((690, 692, 691, 689), "EV"), ((714, 716, 715, 713), "SHT"), ((853, 855, 854, 852), "PRG"),
]
PREVIEW = [
    ((818, 820, 819, 817), "PRINT"), ((822, 824, 823, 821), "HAND"), ((826, 828, 827, 825), "ZOOM"),
    ((830, 832, 831, 829), "PAGE"), ((834, 846, 835, 833), "MAIN"),
]
MINI = [
    ((661, 663, 662, 660), (31, 24), rewind), ((665, 667, 666, 664), (29, 24), stop),
    ((653, 655, 654, 652), (29, 24), play), ((657, 659, 658, 656), (31, 24), record),
]
STATES = ("normal", "hover", "disabled", "pressed")


def status_icon(slot, state):
    img = canvas(30, 20)
    paper = {0: (255, 255, 255), 1: (255, 255, 210), 2: (200, 220, 255), 3: (220, 220, 220)}[state]
    ink = (110, 110, 110) if state == 3 else (30, 30, 30)
    if state == 2:
        rect(img, 0, 0, 30, 20, (60, 90, 160))
    elif state == 1:
        frame(img, 0, 0, 30, 20, (255, 255, 255), (128, 128, 128))

    def page(x, y, w, h):
        rect(img, x, y, x + w, y + h, ink)
        rect(img, x + 1, y + 1, x + w - 1, y + h - 1, paper)

    if slot == 0:
        page(9, 3, 12, 14)
        text(img, "+", 15, 10, ink, 2)
    elif slot == 1:
        page(3, 4, 8, 12)
        page(11, 4, 8, 12)
        page(19, 4, 8, 12)
    elif slot == 2:
        page(10, 1, 10, 9)
        page(10, 10, 10, 9)
    elif slot == 3:
        page(5, 3, 10, 14)
        page(15, 3, 10, 14)
    else:
        page(2, 6, 26, 8)
    return img


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = ["# The pictures of the main frame's bars, made by make_bar_images.py (run it again after a change).", ""]

    def add(kind, rid, name, img):
        leaf = "%s_%d.png" % (name, rid)
        png(os.path.join(OUT, leaf), img)
        lines.append('%s %d %s_%d "images/bars/%s"' % (kind, rid, "IDB_BAR" if kind == "bitmap" else "IDI_STATUS", rid, leaf))

    for ids, label in MAIN:
        for rid, state in zip(ids, STATES):
            add("bitmap", rid, "tool", button(40, 40, label, state))
    for ids, label in PREVIEW:
        for rid, state in zip(ids, STATES):
            add("bitmap", rid, "preview", button(67, 21, label, state))
    for ids, (w, h), shape in MINI:
        for rid, state in zip(ids, STATES):
            add("bitmap", rid, "mini", button(w, h, "", state, shape))
    # The slider: the track (enabled, disabled) and the thumb (normal, hot, disabled).
    for rid, enabled in ((668, True), (669, False)):
        img = canvas(120, 16)
        colour = (90, 90, 90) if enabled else (170, 170, 170)
        rect(img, 2, 7, 118, 9, colour)
        rect(img, 59, 3, 61, 13, colour)
        add("bitmap", rid, "slider", img)
    for rid, fill in ((670, (60, 90, 160)), (671, (90, 140, 230)), (672, (170, 170, 170))):
        img = canvas(15, 16)
        rect(img, 3, 1, 12, 15, fill)
        frame(img, 3, 1, 12, 15, (255, 255, 255), (40, 40, 40))
        add("bitmap", rid, "thumb", img)
    for slot in range(5):
        for state in range(4):
            add("icon", 40900 + 4 * slot + state, "status", status_icon(slot, state))
    with open(os.path.join(HERE, "bars.ui"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
