#!/usr/bin/python3
# Draws the pictures of the guitar chord dialogs into images/guitarchords/: the fretboard picture
# of the frets page (132), the library management pictures (136-139), the "Ready" mark (140), the
# faces of the frets page's six buttons (1024-1046: up, down and, for Paste, disabled) and the
# tool cursors (1024-1026, 1039). Plain Python: the PNGs are written with zlib.
#
#   make_guitar_chord_images.py [folder]
import os
import struct
import sys
import zlib

FACE = (192, 192, 192)
SHADOW = (128, 128, 128)
LIGHT = (255, 255, 255)
BLACK = (0, 0, 0)
BLUE = (0, 0, 128)
RED = (128, 0, 0)
GREEN = (0, 128, 0)
CLEAR = (0, 0, 0, 0)


class Picture:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.dot(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c, ring=False):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r and (not ring or d >= (r - 1.5) ** 2):
                    self.dot(x, y, c)

    def frame(self, pressed):
        hi, lo = (SHADOW, LIGHT) if pressed else (LIGHT, SHADOW)
        self.line(0, 0, self.w - 1, 0, hi)
        self.line(0, 0, 0, self.h - 1, hi)
        self.line(0, self.h - 1, self.w - 1, self.h - 1, lo)
        self.line(self.w - 1, 0, self.w - 1, self.h - 1, lo)

    def save(self, path):
        alpha = any(len(c) == 4 for row in self.px for c in row)
        rows = b""
        for row in self.px:
            rows += b"\0" + b"".join(bytes(c if alpha and len(c) == 4 else (c + (255,) if alpha else c)) for c in row)
        kind = 6 if alpha else 2

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, kind, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def grid(p, x0, y0, strings, frets, sx, fy, c):
    for s in range(strings):
        p.line(x0 + s * sx, y0, x0 + s * sx, y0 + (frets - 1) * fy, c)
    for f in range(frets):
        p.line(x0, y0 + f * fy, x0 + (strings - 1) * sx, y0 + f * fy, c)
    p.rect(x0, y0 - 1, x0 + (strings - 1) * sx + 1, y0 + 1, c)


def tool_face(kind, pressed, disabled=False):
    p = Picture(24, 24, FACE)
    p.frame(pressed)
    o = 1 if pressed else 0
    ink = SHADOW if disabled else BLACK
    if kind == "string":
        p.line(12 + o, 4 + o, 12 + o, 20 + o, ink)
        p.disc(12 + o, 12 + o, 4, ink)
    elif kind == "mute":
        p.line(12 + o, 4 + o, 12 + o, 20 + o, SHADOW)
        p.line(8 + o, 8 + o, 16 + o, 16 + o, ink)
        p.line(8 + o, 16 + o, 16 + o, 8 + o, ink)
    elif kind == "barre":
        for s in range(4):
            p.line(6 + 4 * s + o, 5 + o, 6 + 4 * s + o, 19 + o, SHADOW)
        for k in range(3):
            p.line(5 + o, 14 - k + o, 19 + o, 14 - k + o, ink)
    elif kind == "clear":
        grid(p, 6 + o, 6 + o, 4, 4, 4, 4, SHADOW)
        p.line(5 + o, 5 + o, 19 + o, 19 + o, RED if not disabled else SHADOW)
        p.line(5 + o, 19 + o, 19 + o, 5 + o, RED if not disabled else SHADOW)
    elif kind == "copy":
        p.rect(5 + o, 5 + o, 14 + o, 16 + o, LIGHT)
        p.rect(10 + o, 9 + o, 19 + o, 20 + o, LIGHT)
        for (x0, y0, x1, y1) in ((5, 5, 14, 16), (10, 9, 19, 20)):
            p.line(x0 + o, y0 + o, x1 + o, y0 + o, ink)
            p.line(x0 + o, y1 + o, x1 + o, y1 + o, ink)
            p.line(x0 + o, y0 + o, x0 + o, y1 + o, ink)
            p.line(x1 + o, y0 + o, x1 + o, y1 + o, ink)
    elif kind == "paste":
        p.rect(6 + o, 6 + o, 18 + o, 20 + o, (160, 120, 60) if not disabled else FACE)
        p.rect(9 + o, 4 + o, 15 + o, 8 + o, SHADOW if disabled else (90, 90, 90))
        p.rect(10 + o, 10 + o, 20 + o, 21 + o, LIGHT)
        p.line(10 + o, 10 + o, 10 + o, 21 + o, ink)
        p.line(10 + o, 21 + o, 20 + o, 21 + o, ink)
    return p


def cursor(kind):
    p = Picture(32, 32, CLEAR)
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    # An arrow with the tool's sign beside it; the hot spot is the arrow's tip (0, 0).
    for y in range(12):
        for x in range(y // 2 + 1):
            p.dot(x, y, white if 0 < x < y // 2 and y < 11 else black)
    if kind == "string":
        p.disc(20, 20, 5, black)
    elif kind == "mute":
        p.line(15, 15, 25, 25, black)
        p.line(15, 25, 25, 15, black)
    elif kind in ("barre", "drag"):
        for k in range(3):
            p.line(12, 22 - k, 28, 22 - k, black)
        if kind == "drag":
            p.line(24, 16, 28, 20, black)
            p.line(24, 26, 28, 22, black)
    return p


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "images", "guitarchords")
    os.makedirs(folder, exist_ok=True)
    board = Picture(32, 32, FACE)
    grid(board, 6, 6, 5, 5, 5, 5, BLACK)
    board.disc(11, 14, 2, BLUE)
    board.disc(21, 19, 2, BLUE)
    board.save(os.path.join(folder, "132.png"))
    signs = {136: "import", 137: "export", 138: "reset", 139: "clear"}
    for pid, sign in signs.items():
        p = Picture(32, 32, FACE)
        p.rect(6, 4, 24, 28, LIGHT)
        grid(p, 9, 9, 4, 4, 4, 4, SHADOW)
        if sign in ("import", "export"):
            y0, y1 = (4, 14) if sign == "export" else (14, 4)
            p.line(27, y0, 27, y1, GREEN)
            p.line(24, y1 + (3 if y1 < y0 else -3), 27, y1, GREEN)
            p.line(30, y1 + (3 if y1 < y0 else -3), 27, y1, GREEN)
        elif sign == "reset":
            p.disc(24, 22, 6, BLUE, ring=True)
        else:
            p.line(18, 16, 30, 28, RED)
            p.line(18, 28, 30, 16, RED)
        p.save(os.path.join(folder, "%d.png" % pid))
    ready = Picture(32, 32, FACE)
    for k in range(3):
        ready.line(6, 16 + k, 13, 23 + k, GREEN)
        ready.line(13, 23 + k, 26, 8 + k, GREEN)
    ready.save(os.path.join(folder, "140.png"))
    faces = [("string", 1024), ("mute", 1028), ("barre", 1032), ("clear", 1036), ("copy", 1040), ("paste", 1044)]
    for kind, first in faces:
        tool_face(kind, False).save(os.path.join(folder, "%d.png" % first))
        tool_face(kind, True).save(os.path.join(folder, "%d.png" % (first + 1)))
    tool_face("paste", False, disabled=True).save(os.path.join(folder, "1046.png"))
    for kind, cid in (("string", 1024), ("mute", 1025), ("barre", 1026), ("drag", 1039)):
        cursor(kind).save(os.path.join(folder, "cursor_%d.png" % cid))


if __name__ == "__main__":
    main()
