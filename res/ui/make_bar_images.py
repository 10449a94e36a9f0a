#!/usr/bin/env python3
"""Draws the pictures of the main frame's bars: the tool box buttons (four states each: normal,
hover, disabled, pressed), the mini console's transport buttons and slider, and the status bar's
page-mode icons (normal, hover, current, disabled). Magenta (255, 0, 255) is the transparent
colour.

The pictures of common actions are taken from the Tango icon theme (Debian's tango-icon-theme);
the music pictures are drawn from the glyphs of the music font Velkan11. The build runs this script
(res/CMakeLists.txt) and writes the PNG files into the build tree:

    make_bar_images.py --icons /usr/share/icons/Tango --font <build>/fonts/Velkan11.ttf \
                       --output <build>/generated/res/ui/images/bars

bars.ui beside this script lists the pictures; the script checks that the list is the one it
makes, and --write-list rewrites it after a change of the buttons.
"""
import argparse
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
MAGENTA = (255, 0, 255)
FACE = (212, 208, 200)  # the bars' face colour, under the transparent parts
STATES = ("normal", "hover", "disabled", "pressed")
STATE_STYLE = {
    # state: ink of the music pictures, border light, border dark, fill (None: transparent)
    "normal": ((20, 60, 140), None, None, None),
    "hover": ((20, 60, 140), (255, 255, 255), (128, 128, 128), None),
    "disabled": ((160, 160, 160), None, None, None),
    "pressed": ((20, 60, 140), (90, 90, 90), (255, 255, 255), (182, 198, 232)),
}
# Colours of the two voices on the coloured voice-visibility picture.
VOICE_COLOURS = ((30, 70, 200), (200, 40, 40))


class Sources:
    def __init__(self, icons, font):
        self.icons = icons
        self.font_path = font
        self.fonts = {}

    def icon(self, name, size):
        for kind in ("actions", "apps", "devices", "mimetypes", "categories", "places", "status"):
            path = os.path.join(self.icons, "%dx%d" % (size, size), kind, name + ".png")
            if os.path.isfile(path):
                return Image.open(path).convert("RGBA")
        sys.exit("make_bar_images.py: icon %s (%d pixels) not found below %s (Debian package tango-icon-theme)"
                 % (name, size, self.icons))

    def font(self, space):
        """Velkan11 with a staff space of `space` pixels (the font has 250 units to the space)."""
        size = int(round(space * 1600 / 250))
        if size not in self.fonts:
            self.fonts[size] = ImageFont.truetype(self.font_path, size)
        return self.fonts[size]


# ---- drawing helpers (RGBA pictures on a transparent ground) ----

def blank(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


def glyph(img, src, code, space, x, baseline, colour):
    """Draws the font character `code` with its pen at x and its baseline at `baseline`."""
    ImageDraw.Draw(img).text((x, baseline), chr(code), font=src.font(space), fill=colour + (255,), anchor="ls")


def place(img, part, cx, cy):
    img.alpha_composite(part, (int(round(cx - part.width / 2)), int(round(cy - part.height / 2))))


def ink_box(img):
    return img.getchannel("A").point(lambda a: 255 if a > 40 else 0).getbbox()


def centred(w, h, art):
    """Moves the ink of `art` to the middle of a w x h picture."""
    box = ink_box(art)
    out = blank(w, h)
    if box:
        part = art.crop(box)
        out.alpha_composite(part, ((w - part.width) // 2, (h - part.height) // 2))
    return out


def fine(w, h, draw_fn, scale=4):
    """A shape drawn at four times the size and scaled down, for smooth edges."""
    big = blank(w * scale, h * scale)
    draw_fn(ImageDraw.Draw(big), scale)
    return big.resize((w, h), Image.LANCZOS)


# ---- pictures of the tool box buttons: each takes (sources, width, height, ink) ----

def tango(name):
    def draw(src, w, h, ink):
        size = 32 if min(w, h) >= 36 else 22 if min(w, h) >= 24 else 16
        out = blank(w, h)
        place(out, src.icon(name, size), w / 2, h / 2)
        return out
    return draw


def tango_pair(first, second):
    """Two small icons side by side (the wide print-preview buttons)."""
    def draw(src, w, h, ink):
        out = blank(w, h)
        place(out, src.icon(first, 16), w / 2 - 9, h / 2)
        place(out, src.icon(second, 16), w / 2 + 9, h / 2)
        return out
    return draw


def hand(src, w, h, ink):
    """An open hand (the theme has none): palm, four fingers and the thumb."""
    size = 28 if min(w, h) >= 36 else 16
    skin, line = (252, 233, 210, 255), (143, 89, 2, 255)

    def shape(d, s):
        u = s * size / 28.0
        parts = [("r", 6, 12, 22, 26, 5), ("r", 6.5, 5, 10.5, 17, 2), ("r", 10.5, 2, 14.5, 17, 2),
                 ("r", 14.5, 3, 18.5, 17, 2), ("r", 18.5, 6, 22.5, 17, 2)]
        thumb = [(6.5, 20), (1.5, 13), (2.5, 11), (5, 11.5), (8.5, 16)]
        width = max(1, int(round(1.6 * u)))
        for outline in (True, False):
            for _, x0, y0, x1, y1, r in parts:
                box = (x0 * u, y0 * u, x1 * u, y1 * u)
                if outline:
                    d.rounded_rectangle(box, radius=r * u, fill=line, outline=line, width=width)
                else:
                    d.rounded_rectangle((box[0] + width, box[1] + width, box[2] - width, box[3] - width),
                                        radius=max(1, r * u - width), fill=skin)
            pts = [(x * u, y * u) for x, y in thumb]
            d.polygon(pts, fill=line if outline else skin)
            if outline:
                d.line(pts + [pts[0]], fill=line, width=width * 2, joint="curve")
        # The lines between the fingers.
        for x in (10.5, 14.5, 18.5):
            d.line((x * u, 9 * u, x * u, 16 * u), fill=line, width=max(1, width // 2 + 1))

    out = blank(w, h)
    place(out, fine(size, size, shape), w / 2, h / 2)
    return out


def quarter(src, img, x, baseline, space, colour):
    """A quarter note with its stem up, its lowest ink on the row above `baseline`."""
    part = blank(img.width, img.height)
    glyph(part, src, 0x3E, space, 0, img.height // 2, colour)
    part = part.crop(ink_box(part))
    img.alpha_composite(part, (int(x), int(baseline - part.height)))


def select_tool(src, w, h, ink):
    """The selection arrow over a note."""
    art = blank(w, h)
    glyph(art, src, 0x3E, 6, 15, 32, ink)

    def arrow(d, s):
        pts = [(2, 2), (2, 19), (6.5, 14.5), (10, 22), (13, 20.5), (9.5, 13.5), (15, 13.5)]
        d.polygon([(x * s, y * s) for x, y in pts], fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
        d.line([(x * s, y * s) for x, y in pts + [pts[0]]], fill=(0, 0, 0, 255), width=s + s // 2)
    art.alpha_composite(fine(17, 24, arrow), (5, 4))
    return centred(w, h, art)


def head_with_stem(src, img, x, centre, space, colour, stem, up):
    """A filled note head of the font centred on `centre`, with a stem of `stem` pixels."""
    part = blank(img.width, img.height)
    glyph(part, src, 0x4D, space, x, img.height // 2, colour)
    box = ink_box(part)
    head = part.crop(box)
    top = int(round(centre - head.height / 2))
    img.alpha_composite(head, (x, top))
    d = ImageDraw.Draw(img)
    if up:
        d.rectangle((x + head.width - 1, top + head.height // 2 - stem, x + head.width - 1, top + head.height // 2),
                    fill=colour + (255,))
    else:
        d.rectangle((x, top + head.height // 2, x, top + head.height // 2 + stem), fill=colour + (255,))


def voices(coloured):
    """Two voices on one staff: stems up and stems down; coloured when each voice has its colour."""
    def draw(src, w, h, ink):
        art = blank(w, h)
        up, down = VOICE_COLOURS if coloured and ink != STATE_STYLE["disabled"][0] else (ink, ink)
        space = 5
        for i in range(5):
            y = 8 + i * space
            ImageDraw.Draw(art).line((3, y, w - 4, y), fill=ink + (150,), width=1)
        for x, v1, v2 in ((8, 15.5, 23), (22, 13, 25.5)):
            head_with_stem(src, art, x, v1, space, up, 12, True)
            head_with_stem(src, art, x, v2, space, down, 12, False)
        return centred(w, h, art)
    return draw


def drums(src, w, h, ink):
    """Two cross note heads on beamed stems, as on a drum staff."""
    art = blank(w, h)
    d = ImageDraw.Draw(art)
    stems = []
    for x, base in ((6, 32), (22, 28)):
        head = blank(w, h)
        glyph(head, src, 0xC8, 8, x, base, ink)
        box = ink_box(head)
        art.alpha_composite(head)
        stems.append((box[2] - 1, (box[1] + box[3]) // 2, box[1]))
    top = min(s[2] for s in stems) - 14
    for x, y, _ in stems:
        d.rectangle((x - 1, top, x, y), fill=ink + (255,))
    d.rectangle((stems[0][0] - 1, top, stems[1][0], top + 4), fill=ink + (255,))
    return centred(w, h, art)


def velocity(src, w, h, ink):
    """A note with an accent above it and a growing wedge: how hard the note is struck."""
    art = blank(w, h)
    quarter(src, art, 4, 36, 7, ink)
    glyph(art, src, 0x53, 7, 3, 9, ink)
    d = ImageDraw.Draw(art)
    for i in range(14):
        half = 1 + i * 0.45
        d.line((20 + i, 24 - half, 20 + i, 24 + half), fill=ink + (255,))
    return centred(w, h, art)


def tempo(src, w, h, ink):
    """A metronome mark: a quarter note and an equals sign."""
    art = blank(w, h)
    quarter(src, art, 6, 36, 8, ink)
    d = ImageDraw.Draw(art)
    d.rectangle((22, 23, 33, 24), fill=ink + (255,))
    d.rectangle((22, 29, 33, 30), fill=ink + (255,))
    return centred(w, h, art)


def keys(d, x0, y0, x1, y1, ink, white=(255, 255, 255, 255)):
    """A few piano keys between (x0, y0) and (x1, y1), the keys running from left to right."""
    d.rectangle((x0, y0, x1, y1), fill=white, outline=ink + (255,))
    n = 7
    step = (y1 - y0) / n
    for i in range(1, n):
        y = int(round(y0 + i * step))
        d.line((x0, y, x1, y), fill=ink + (255,))
    for i in (1, 2, 4, 5, 6):
        y = int(round(y0 + i * step))
        d.rectangle((x0, y - 1, x0 + (x1 - x0) * 3 // 5, y + 1), fill=ink + (255,))


def midi_views(src, w, h, ink):
    """A keyboard and a note: the MIDI views of the song."""
    art = blank(w, h)
    d = ImageDraw.Draw(art)
    keys(d, 4, 4, 14, 35, ink)
    quarter(src, art, 20, 34, 7, ink)
    return centred(w, h, art)


def piano_roll(src, w, h, ink):
    """A keyboard at the left and the notes as bars on its rows."""
    art = blank(w, h)
    d = ImageDraw.Draw(art)
    keys(d, 3, 4, 12, 35, (40, 40, 40))
    for x0, x1, row in ((14, 22, 1), (20, 30, 3), (25, 36, 5), (15, 27, 6), (30, 36, 2)):
        y = 4 + row * 31 / 7
        d.rectangle((x0, int(y) + 1, x1, int(y + 31 / 7) - 1), fill=ink + (255,), outline=(0, 0, 0, 255))
    return centred(w, h, art)


def overview(src, w, h, ink):
    """The tracks as lanes with their filled bars."""
    art = blank(w, h)
    d = ImageDraw.Draw(art)
    lanes = ((0, 1, 1, 1, 0), (1, 1, 0, 1, 1), (0, 0, 1, 1, 1), (1, 0, 1, 0, 1), (1, 1, 1, 0, 0))
    d.rectangle((3, 5, 36, 34), fill=(255, 255, 255, 255), outline=(60, 60, 60, 255))
    for row, bars in enumerate(lanes):
        y = 7 + row * 5 + row // 2
        for col, full in enumerate(bars):
            x = 5 + col * 6 + col // 2
            if full:
                d.rectangle((x, y, x + 5, y + 3), fill=ink + (255,))
    return art


def event_list(src, w, h, ink):
    """A list of events: rows, each a small note head and its values."""
    art = blank(w, h)
    d = ImageDraw.Draw(art)
    d.rectangle((5, 3, 34, 36), fill=(255, 255, 255, 255), outline=(60, 60, 60, 255))
    for row in range(5):
        y = 9 + row * 6
        glyph(art, src, 0x5B, 7, 8, y + 2, ink)
        d.line((16, y, 23, y), fill=(90, 90, 90, 255), width=2)
        d.line((26, y, 31, y), fill=(90, 90, 90, 255), width=2)
    return art


# (ids in the order normal, hover, disabled, pressed), picture
MAIN = [
    ((521, 523, 522, 520), tango("document-open")), ((533, 535, 534, 532), tango("document-print")),
    ((561, 563, 562, 560), tango("system-search")), ((609, 611, 610, 608), hand),
    ((557, 559, 558, 556), tango("preferences-system-windows")), ((625, 627, 626, 624), select_tool),
    ((645, 647, 646, 644), voices(True)), ((649, 651, 650, 648), voices(False)),
    ((605, 607, 606, 604), drums), ((589, 591, 590, 588), velocity), ((581, 583, 582, 580), tempo),
    ((529, 531, 530, 528), tango("go-previous")), ((517, 519, 518, 516), tango("go-next")),
    ((617, 619, 618, 616), tango("multimedia-player")), ((874, 877, 876, 875), midi_views),
    ((849, 851, 850, 848), tango("audio-card")),
    ((686, 688, 687, 685), tango("audio-input-microphone")), ((694, 696, 695, 693), overview),
    ((698, 700, 699, 697), piano_roll), ((690, 692, 691, 689), event_list),
    ((714, 716, 715, 713), tango("media-seek-forward")), ((853, 855, 854, 852), tango("audio-x-generic")),
]
PREVIEW = [
    ((818, 820, 819, 817), tango("document-print")), ((822, 824, 823, 821), hand),
    ((826, 828, 827, 825), tango("system-search")), ((830, 832, 831, 829), tango("document-properties")),
    ((834, 846, 835, 833), tango_pair("go-previous", "x-office-document")),
]
MINI = [
    ((661, 663, 662, 660), (31, 24), tango("media-skip-backward")),
    ((665, 667, 666, 664), (29, 24), tango("media-playback-stop")),
    ((653, 655, 654, 652), (29, 24), tango("media-playback-start")),
    ((657, 659, 658, 656), (31, 24), tango("media-record")),
]


def faded(art):
    """The disabled look: grey, light and flat."""
    grey = art.convert("LA")
    l, a = grey.split()
    l = l.point(lambda v: 130 + v * 100 // 255)
    a = a.point(lambda v: v * 3 // 4)
    return Image.merge("RGBA", (l, l, l, a))


def button(src, w, h, picture, state):
    ink, light, dark, fill = STATE_STYLE[state]
    art = picture(src, w, h, ink)
    if state == "disabled":
        art = faded(art)
    ground = Image.new("RGBA", (w, h), FACE + (255,))
    d = ImageDraw.Draw(ground)
    if fill:
        d.rectangle((1, 1, w - 2, h - 2), fill=fill + (255,))
    shift = 1 if state == "pressed" else 0
    ground.alpha_composite(art.crop((0, 0, w - shift, h - shift)), (shift, shift))
    # Magenta where the picture leaves the ground bare; the rest keeps the picture over the face.
    alpha = art.getchannel("A")
    out = ground.convert("RGB")
    bare = Image.new("L", (w, h), 0)
    bare.paste(alpha.point(lambda a: 255 if a < 48 else 0), (shift, shift))
    if shift:
        ImageDraw.Draw(bare).rectangle((0, 0, w - 1, 0), fill=255)
        ImageDraw.Draw(bare).rectangle((0, 0, 0, h - 1), fill=255)
    if not fill:
        out.paste(MAGENTA, (0, 0, w, h), bare)
    if light:
        d = ImageDraw.Draw(out)
        d.line((0, 0, w - 1, 0), fill=light)
        d.line((0, 0, 0, h - 1), fill=light)
        d.line((0, h - 1, w - 1, h - 1), fill=dark)
        d.line((w - 1, 0, w - 1, h - 1), fill=dark)
    return out


# ---- the slider and the status bar's icons ----

def status_icon(slot, state):
    img = Image.new("RGB", (30, 20), MAGENTA)
    d = ImageDraw.Draw(img)
    paper = {0: (255, 255, 255), 1: (255, 255, 210), 2: (200, 220, 255), 3: (220, 220, 220)}[state]
    ink = (110, 110, 110) if state == 3 else (30, 30, 30)
    if state == 2:
        d.rectangle((0, 0, 29, 19), fill=(60, 90, 160))
    elif state == 1:
        d.line((0, 0, 29, 0), fill=(255, 255, 255))
        d.line((0, 0, 0, 19), fill=(255, 255, 255))
        d.line((0, 19, 29, 19), fill=(128, 128, 128))
        d.line((29, 0, 29, 19), fill=(128, 128, 128))

    def page(x, y, w, h):
        d.rectangle((x, y, x + w - 1, y + h - 1), fill=paper, outline=ink)

    if slot == 0:
        page(9, 3, 12, 14)
        d.rectangle((13, 9, 18, 10), fill=ink)
        d.rectangle((15, 7, 16, 12), fill=ink)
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


def bar_pictures(src):
    """Every picture: (kind, id, leaf name, image)."""
    out = []
    for ids, picture in MAIN:
        for rid, state in zip(ids, STATES):
            out.append(("bitmap", rid, "tool", button(src, 40, 40, picture, state)))
    for ids, picture in PREVIEW:
        for rid, state in zip(ids, STATES):
            out.append(("bitmap", rid, "preview", button(src, 67, 21, picture, state)))
    for ids, (w, h), picture in MINI:
        for rid, state in zip(ids, STATES):
            out.append(("bitmap", rid, "mini", button(src, w, h, picture, state)))
    # The slider: the track (enabled, disabled) and the thumb (normal, hot, disabled).
    for rid, enabled in ((668, True), (669, False)):
        img = Image.new("RGB", (120, 16), MAGENTA)
        colour = (90, 90, 90) if enabled else (170, 170, 170)
        ImageDraw.Draw(img).rectangle((2, 7, 117, 8), fill=colour)
        ImageDraw.Draw(img).rectangle((59, 3, 60, 12), fill=colour)
        out.append(("bitmap", rid, "slider", img))
    for rid, fill in ((670, (60, 90, 160)), (671, (90, 140, 230)), (672, (170, 170, 170))):
        img = Image.new("RGB", (15, 16), MAGENTA)
        d = ImageDraw.Draw(img)
        d.rectangle((3, 1, 11, 14), fill=fill)
        d.line((3, 1, 11, 1), fill=(255, 255, 255))
        d.line((3, 1, 3, 14), fill=(255, 255, 255))
        d.line((3, 14, 11, 14), fill=(40, 40, 40))
        d.line((11, 1, 11, 14), fill=(40, 40, 40))
        out.append(("bitmap", rid, "thumb", img))
    for slot in range(5):
        for state in range(4):
            out.append(("icon", 40900 + 4 * slot + state, "status", status_icon(slot, state)))
    return out


def listing(pictures):
    lines = ["# The pictures of the main frame's bars. The build draws them with make_bar_images.py into its",
             "# own generated/res/ui/images/bars; run the script with --write-list after a change of the list.", ""]
    for kind, rid, name, _ in pictures:
        lines.append('%s %d %s_%d "images/bars/%s_%d.png"' % (kind, rid, "IDB_BAR" if kind == "bitmap" else "IDI_STATUS",
                                                             rid, name, rid))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--icons", default="/usr/share/icons/Tango", help="the Tango icon theme's folder")
    parser.add_argument("--font", required=True, help="the built music font Velkan11.ttf")
    parser.add_argument("--output", required=True, help="the folder for the PNG files")
    parser.add_argument("--write-list", action="store_true", help="rewrite bars.ui beside this script")
    parser.add_argument("--stamp", help="a file touched when every picture is written")
    args = parser.parse_args()

    pictures = bar_pictures(Sources(args.icons, args.font))
    text = listing(pictures)
    list_path = os.path.join(HERE, "bars.ui")
    if args.write_list:
        with open(list_path, "w") as f:
            f.write(text)
    else:
        with open(list_path) as f:
            if f.read() != text:
                sys.exit("make_bar_images.py: %s does not list the pictures this script draws; "
                         "run it with --write-list" % list_path)
    os.makedirs(args.output, exist_ok=True)
    for kind, rid, name, img in pictures:
        img.save(os.path.join(args.output, "%s_%d.png" % (name, rid)), optimize=True)
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("%d pictures\n" % len(pictures))


if __name__ == "__main__":
    main()
