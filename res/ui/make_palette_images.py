#!/usr/bin/env python3
"""Draws the buttons of the seven palette bars: one picture per tool command 16400..16573 in four
states (normal, hover, disabled, pressed), bitmap ids 43000 + 4 * (tool - 16400) + state. A tool
shows the Velkan11 glyph its element draws, or its short text ("ppp", "Allegro", "8va"). Magenta
(255, 0, 255) is the transparent colour.

    make_palette_images.py --font <build>/fonts/Velkan11.ttf --output <build>/generated/res/ui/images/palettes

palettes.ui beside this script lists the pictures; the script checks that the list is the one it
makes, and --write-list rewrites it after a change.
"""
import argparse
import os
import sys

from PIL import ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_bar_images as bars  # noqa: E402  (the shared drawing helpers and button states)

SIZE = 21
FIRST_TOOL = 16400
LAST_TOOL = 16573
FIRST_BITMAP = 43000
TEXT_FONTS = ("/usr/share/fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf",
              "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf")
PLAIN_FONTS = ("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
               "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")
_fonts = {}


def text_font(size, italic):
    key = (size, italic)
    if key not in _fonts:
        for path in TEXT_FONTS if italic else PLAIN_FONTS:
            if os.path.isfile(path):
                _fonts[key] = ImageFont.truetype(path, size)
                break
        else:
            sys.exit("make_palette_images.py: the Liberation fonts are missing (Debian package fonts-liberation)")
    return _fonts[key]


# ---- pictures: each takes (sources, width, height, ink) and gives an RGBA picture ----

def g(*codes, space=5):
    """Glyphs of the music font side by side, centred."""
    def draw(src, w, h, ink):
        art = bars.blank(w * 3, h * 3)
        x = w // 2
        for code in codes:
            part = bars.blank(w * 3, h * 3)
            bars.glyph(part, src, code, space, x, h * 2, ink)
            art.alpha_composite(part)
            box = bars.ink_box(part)
            x = (box[2] + 1) if box else x + 6
        return fit(w, h, art)
    return draw


def fit(w, h, art):
    """The ink of art centred, shrunk when it does not fit with a margin of 2 pixels."""
    box = bars.ink_box(art)
    if not box:
        return bars.blank(w, h)
    part = art.crop(box)
    room = (w - 4, h - 4)
    if part.width > room[0] or part.height > room[1]:
        k = min(room[0] / part.width, room[1] / part.height)
        part = part.resize((max(1, int(part.width * k)), max(1, int(part.height * k))), bars.Image.LANCZOS)
    out = bars.blank(w, h)
    out.alpha_composite(part, ((w - part.width) // 2, (h - part.height) // 2))
    return out


def on_line(code, above):
    """A rest with the staff line it hangs from (whole) or sits on (half), which tells them apart."""
    def draw(src, w, h, ink):
        art = g(code)(src, w, h, ink)
        box = bars.ink_box(art)
        if box:
            y = box[3] if above else box[1] - 1
            ImageDraw.Draw(art).line((max(0, box[0] - 3), y, min(w - 1, box[2] + 2), y), fill=ink + (255,))
        return art
    return draw


def flagged(flags, space=5):
    """A quarter note with 1 to 5 flags on its stem."""
    def draw(src, w, h, ink):
        art = bars.blank(w * 3, h * 3)
        bars.glyph(art, src, 0x3E, space, w, h * 2, ink)
        box = bars.ink_box(art)
        flag = bars.blank(w * 3, h * 3)
        bars.glyph(flag, src, 0x45 + flags, space, w, h * 2, ink)
        fbox = bars.ink_box(flag)
        if box and fbox:
            part = flag.crop(fbox)
            art.alpha_composite(part, (box[2] - 1, box[1]))
        return fit(w, h, art)
    return draw


def text(label, italic=True, size=12):
    def draw(src, w, h, ink):
        art = bars.blank(w * 4, h * 2)
        ImageDraw.Draw(art).text((4, h), label, font=text_font(size, italic), fill=ink + (255,), anchor="lm")
        return fit(w, h, art)
    return draw


def labelled(code, label, space=4.2):
    """A glyph with a small text beside it (the clefs on other lines, the key signatures)."""
    def draw(src, w, h, ink):
        art = bars.blank(w * 3, h * 3)
        bars.glyph(art, src, code, space, w, h * 2, ink)
        box = bars.ink_box(art)
        if box:
            ImageDraw.Draw(art).text((box[2] + 2, box[3]), label, font=text_font(10, False), fill=ink + (255,),
                                     anchor="ls")
        return fit(w, h, art)
    return draw


def stacked(top, bottom):
    """A time signature: two numbers one above the other."""
    def draw(src, w, h, ink):
        art = bars.blank(w, h * 2)
        d = ImageDraw.Draw(art)
        font = text_font(13, False)
        d.text((w // 2, h // 2 + 1), top, font=font, fill=ink + (255,), anchor="md")
        d.text((w // 2, h // 2 + 1), bottom, font=font, fill=ink + (255,), anchor="ma")
        return fit(w, h, art)
    return draw


def shape(fn):
    """A figure drawn with lines on a 28-pixel square at four times the size, then scaled."""
    def draw(src, w, h, ink):
        colour = ink + (255,)
        art = bars.fine(28, 28, lambda d, s: fn(d, s, colour))
        return art if (w, h) == (28, 28) else art.resize((w, h), bars.Image.LANCZOS)
    return draw


def beam(kind):
    def fn(d, s, c):
        d.line((7 * s, 8 * s, 7 * s, 21 * s), fill=c, width=s)
        d.line((20 * s, 8 * s, 20 * s, 21 * s), fill=c, width=s)
        x0, x1 = {0: (7, 14), 1: (7, 20), 2: (13, 20)}[kind]
        d.rectangle((x0 * s, 7 * s, x1 * s, 10 * s), fill=c)
    return shape(fn)


def arc(count, down=True):
    def fn(d, s, c):
        for i in range(count):
            y = 9 + i * 6
            box = (4 * s, (y - 4) * s, 24 * s, (y + 6) * s)
            d.arc(box, 20 if down else 200, 160 if down else 340, fill=c, width=int(1.5 * s))
    return shape(fn)


def hairpin(opening):
    def fn(d, s, c):
        a, b = (4, 24) if opening else (24, 4)
        d.line((a * s, 14 * s, b * s, 9 * s), fill=c, width=int(1.3 * s))
        d.line((a * s, 14 * s, b * s, 19 * s), fill=c, width=int(1.3 * s))
    return shape(fn)


def barline(parts):
    """Barlines: a string of t (thin), T (thick), : (repeat dots), read left to right."""
    def fn(d, s, c):
        x = 14 - len(parts) * 2
        for p in parts:
            if p == "t":
                d.rectangle((x * s, 5 * s, (x + 1) * s, 23 * s), fill=c)
                x += 3
            elif p == "T":
                d.rectangle((x * s, 5 * s, (x + 3) * s, 23 * s), fill=c)
                x += 5
            else:
                for y in (11, 16):
                    d.ellipse((x * s, y * s, (x + 2) * s, (y + 2) * s), fill=c)
                x += 4
    return shape(fn)


def gliss(d, s, c):
    d.line((5 * s, 21 * s, 23 * s, 7 * s), fill=c, width=int(1.3 * s))


def volta(closing):
    def fn(d, s, c):
        if closing:
            d.line((4 * s, 8 * s, 22 * s, 8 * s), fill=c, width=s)
            d.line((22 * s, 8 * s, 22 * s, 18 * s), fill=c, width=s)
        else:
            d.line((6 * s, 18 * s, 6 * s, 8 * s), fill=c, width=s)
            d.line((6 * s, 8 * s, 24 * s, 8 * s), fill=c, width=s)
            d.text((9 * s, 10 * s), "1.", font=text_font(9 * s, False), fill=c)
    return shape(fn)


def key(count, sharp):
    if count == 0:
        return labelled(0x76, "0")
    return labelled(0x72 if sharp else 0x74, str(count))


HEADS = (0x4D, 0xC8, 0xC6, 0xC4, 0xC5, 0xC7)

# The picture of every tool, by command id.
TOOLS = {
    16400: g(0x45), 16401: g(0x44), 16402: g(0x40), 16403: g(0x3E),
    16404: flagged(1), 16405: flagged(2), 16406: flagged(3), 16407: flagged(4), 16408: flagged(5),
    16409: g(0x4D, 0x4D, space=6), 16410: beam(0), 16411: beam(1), 16412: beam(2), 16413: flagged(1, space=4.5),
    16414: arc(1), 16415: arc(2), 16416: g(0x72), 16417: g(0x73), 16418: g(0x74), 16419: g(0x75),
    16420: g(0x76), 16421: text("( )", False),
    16422: g(0x62), 16423: on_line(0x61, False), 16424: on_line(0x63, True), 16425: g(0x64), 16426: g(0x65), 16427: g(0x66),
    16428: g(0x67), 16429: g(0x68), 16430: g(0x69), 16431: g(0x7B, space=5), 16432: g(0x42, space=9),
    16433: g(0x42, 0x42, space=9),
    16434: g(0x42, space=8), 16435: g(0x50), 16436: arc(1, down=False), 16437: g(0x53), 16438: g(0x51),
    16439: g(0x7C), 16440: g(0x9B), 16441: g(0x77), 16442: g(0x78), 16443: g(0x8F), 16444: g(0x90),
    16445: g(0x91), 16446: g(0x92),
    16447: g(0x6F, space=4.5), 16448: g(0x70, space=5), 16449: labelled(0x71, "Ms", 4.5),
    16450: labelled(0x71, "A", 4.5), 16451: labelled(0x71, "T", 4.5), 16452: text("8va"), 16453: text("8vb"),
    16454: text("15ma"), 16455: text("15mb"),
    16456: barline("t"), 16457: barline("tt"), 16458: barline("tT"), 16459: barline("Tt:"),
    16460: barline(":tT"), 16461: barline(":tTt:"), 16462: text("DC Coda", size=9), 16463: text("DC Fine", size=9),
    16464: text("DS Coda", size=9), 16465: text("DC Segno", size=9), 16466: text("Fine"), 16467: g(0x7E),
    16468: volta(False), 16469: volta(True), 16470: text("DS Fine", size=9), 16471: g(0x7D),
    16472: text("To Coda", size=9), 16473: g(0x8B),
    16474: g(0x6A), 16475: g(0x6B), 16476: stacked("2", "2"), 16477: stacked("2", "4"), 16478: stacked("3", "4"),
    16479: stacked("4", "4"), 16480: stacked("3", "8"), 16481: stacked("6", "8"),
    16482: key(0, True), 16483: key(1, True), 16484: key(2, True), 16485: key(3, True), 16486: key(4, True),
    16487: key(5, True), 16488: key(6, True), 16489: key(7, True), 16490: key(1, False), 16491: key(2, False),
    16492: key(3, False), 16493: key(4, False), 16494: key(5, False), 16495: key(6, False), 16496: key(7, False),
    16497: stacked("n", "m"),
    16498: text("2", size=14), 16499: text("3", size=14), 16500: text("4", size=14), 16501: text("5", size=14),
    16502: text("6", size=14), 16503: text("n:m", size=12),
    16504: hairpin(True), 16505: hairpin(False), 16506: text("cresc.", size=10), 16507: text("decresc.", size=9),
    16508: text("ppp"), 16509: text("pp"), 16510: text("p"), 16511: text("mp"), 16512: text("mf"), 16513: text("f"),
    16514: text("ff"), 16515: text("fff"), 16516: text("sfz"), 16517: text("sf"),
    16518: text("Lento", size=10), 16519: text("Largo", size=10), 16520: text("Adagio", size=10),
    16521: text("Andante", size=10), 16522: text("Allegro", size=10), 16523: text("Allegretto", size=10),
    16524: text("Presto", size=10), 16525: text("Prestiss.", size=10), 16526: text("rit.", size=11),
    16527: text("accel.", size=10), 16528: text("M.M.", False, size=11),
    16529: text("Abc", False), 16530: text("la", size=13), 16531: text("C7", False),
    16532: g(0x4B, space=5), 16533: g(0x59), 16534: text("Ped_", False, size=10), 16535: text("Ped^", False, size=10),
    16536: g(0xBA), 16537: g(0xBB), 16538: g(0xBC), 16539: g(0xBD), 16540: g(0xBE), 16541: g(0xBF),
    16542: g(0xC0), 16543: g(0xC1), 16544: g(0xC2), 16545: g(0xC3),
    16546: text("8va_"), 16547: text("8vb_"), 16548: g(0x79), 16549: g(0xB1), 16550: g(0xB2), 16551: g(0x21),
    16552: text("decel.", size=10), 16553: g(0xB3), 16554: text("pppp", size=11), 16555: text("ffff", size=11),
    16556: g(0x60), 16557: shape(gliss), 16558: text("fp"), 16559: text("D.C.", size=11), 16560: text("D.S.", size=11),
    16561: text("7", size=14), 16562: text("a tempo", size=10), 16563: text("espr.", size=10),
    16564: g(0x8F), 16565: g(0x90), 16566: g(0x91), 16567: g(0x92),
}
for i, code in enumerate(HEADS):
    TOOLS[16568 + i] = g(code)


def palette_pictures(src):
    out = []
    for tool in range(FIRST_TOOL, LAST_TOOL + 1):
        picture = TOOLS[tool]
        for k, state in enumerate(bars.STATES):
            rid = FIRST_BITMAP + 4 * (tool - FIRST_TOOL) + k
            out.append((rid, bars.button(src, SIZE, SIZE, picture, state)))
    return out


def listing(pictures):
    lines = ["# The buttons of the palette bars, four states a tool. The build draws them with",
             "# make_palette_images.py into its own generated/res/ui/images/palettes; run the script with",
             "# --write-list after a change of the list.", ""]
    for rid, _ in pictures:
        lines.append('bitmap %d IDB_PALETTE_%d "images/palettes/pal_%d.png"' % (rid, rid, rid))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", required=True, help="the built music font Velkan11.ttf")
    parser.add_argument("--output", required=True, help="the folder for the PNG files")
    parser.add_argument("--write-list", action="store_true", help="rewrite palettes.ui beside this script")
    parser.add_argument("--stamp", help="a file touched when every picture is written")
    args = parser.parse_args()

    missing = [t for t in range(FIRST_TOOL, LAST_TOOL + 1) if t not in TOOLS]
    if missing:
        sys.exit("make_palette_images.py: no picture for tools %s" % missing)
    pictures = palette_pictures(bars.Sources(None, args.font))
    text_ = listing(pictures)
    list_path = os.path.join(HERE, "palettes.ui")
    if args.write_list:
        with open(list_path, "w") as f:
            f.write(text_)
    else:
        with open(list_path) as f:
            if f.read() != text_:
                sys.exit("make_palette_images.py: %s does not list the pictures this script draws; "
                         "run it with --write-list" % list_path)
    os.makedirs(args.output, exist_ok=True)
    for rid, img in pictures:
        img.save(os.path.join(args.output, "pal_%d.png" % rid), optimize=True)
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("%d pictures\n" % len(pictures))


if __name__ == "__main__":
    main()
