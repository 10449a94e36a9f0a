#!/usr/bin/python3
"""Writes res/strings/credits.str: the about box's credit pages (strings 1300 to 1303), stored
scrambled with the one-byte mask 0x1F applied to every character from the space upward, as the
credits dialog unscrambles them. Edit the pages here and run the script again."""
import os

MASK = 0x1F
PAGES = [
    "Kantorel Player for Linux stands on free software. These pages name the components it uses "
    "and their licences.\r\n\r\n"
    "Drawing: cairo, under the GNU Lesser General Public License 2.1 or the Mozilla Public License 1.1.",
    "Text and fonts: FreeType, under the FreeType License or the GNU General Public License 2; "
    "fontconfig, under its MIT-style licence.\r\n\r\n"
    "Scanned pages: libtiff, under the libtiff licence (BSD-style).",
    "Built and checked with GoogleTest, under the BSD 3-Clause License.",
    "Music symbols: the Emmentaler glyphs, under the SIL Open Font License 1.1 or the GNU General "
    "Public License 3 or later with the font exception.\r\n\r\n"
    "Sound: FluidSynth, under the GNU Lesser General Public License 2.1 or later.",
]


def scramble(text):
    out = []
    for ch in text.encode("cp1252"):
        b = ch ^ MASK if ch >= 0x20 else ch
        if b < 0x20:
            out.append({0x0D: "\\r", 0x0A: "\\n", 0x09: "\\t"}.get(b, "\\x%02X" % b))
        elif chr(b).isalnum() and b < 0x80:
            out.append(chr(b))
        else:
            out.append("\\x%02X" % b)
    return "".join(out)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "credits.str")
    with open(out, "w", encoding="utf-8") as f:
        f.write("# The credit pages of the about box, scrambled (written by make_credits.py).\n")
        for i, page in enumerate(PAGES):
            f.write('%d IDS_CREDITS_PAGE%d "%s"\n' % (1300 + i, i + 1, scramble(page)))


if __name__ == "__main__":
    main()
