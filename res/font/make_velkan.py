#!/usr/bin/python3
"""Builds the music font Velkan11.ttf.

Every symbol of the score renderer is one character of "Velkan11", drawn by byte code. This script
takes the outlines from Debian's Emmentaler font (lilypond-fonts), a few letters and digits from
Liberation Sans Bold (fonts-liberation) for the rehearsal-mark frames, and draws the handful of
shapes that neither has (tremolo strokes, the multi-measure rest bar, the repeat-measure sign, the
arpeggio wave, the frames). Where each symbol goes is read from calibration.tsv beside this script.

Font geometry, in font units (units per em 1600):
  staff space S        250 units (Emmentaler-20 uses 250 units per staff space too)
  ascent / descent     1000 / 600 units, so the cell (ascent + descent) is one em = 6.4 S
A LOGFONT with lfHeight = S * 480 / 75 (positive: cell height) therefore gives a staff space of S
pixels. Each code b is mapped at b and at U+F000 + b in the Unicode cmaps, and at U+F000 + b in a
Microsoft symbol cmap, so that a symbol-font lookup and a plain lookup both find it.

Run with Debian's /usr/bin/python3 (it needs python3-fonttools):
  make_velkan.py --emmentaler emmentaler-20.otf --text-font LiberationSans-Bold.ttf \
                 --table calibration.tsv --output Velkan11.ttf
"""

import argparse
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, TTLibError, newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

FAMILY = "Velkan11"
UNITS_PER_EM = 1600
STAFF_SPACE = 250          # font units per staff space
ASCENT = 1000              # 4.0 staff spaces
DESCENT = 600              # 2.4 staff spaces
SYMBOL_BASE = 0xF000
# 2026-01-01 00:00:00 UTC in seconds since 1904-01-01, so that every build gives the same bytes.
FIXED_TIMESTAMP = 3850070400

# Shapes of our own, in staff-space units of 250 (the same as Emmentaler-20's).
STEM_WIDTH = 32            # stems of the metronome notes (0.13 S)
STEM_LENGTH = 875          # 3.5 S from the head's centre to the tip
TREMOLO_WIDTH = 300        # one tremolo stroke: 1.2 S wide,
TREMOLO_THICKNESS = 75     # 0.3 S thick,
TREMOLO_RISE = 75          # rising 0.3 S from left to right,
TREMOLO_PITCH = 125        # strokes 0.5 S apart (the drawing code places them by this pitch)
ARPEGGIO_PERIOD = 250      # the arpeggio element is exactly one period high, so copies join
ARPEGGIO_AMPLITUDE = 50
ARPEGGIO_HALF_WIDTH = 28
FRAME_HEIGHT = 500         # rehearsal-mark frames: 2 S high,
FRAME_STROKE = 30          # with a 0.12 S line,
FRAME_MIN_WIDTH = 500      # at least 2 S wide,
FRAME_PADDING = 80         # and this much room between the line and the text
FRAME_TEXT_HEIGHT = 290    # capital height of the framed text


class BuildError(Exception):
    pass


class Sources:
    """The fonts the outlines come from."""

    def __init__(self, emmentaler_path, text_font_path):
        self.music = TTFont(emmentaler_path)
        self.music_glyphs = self.music.getGlyphSet()
        self.music_metrics = self.music["hmtx"]
        self.text = TTFont(text_font_path)
        self.text_glyphs = self.text.getGlyphSet()
        self.text_cmap = self.text.getBestCmap()
        self.text_scale = FRAME_TEXT_HEIGHT / self.text["OS/2"].sCapHeight
        if self.music["head"].unitsPerEm != 1000:
            raise BuildError("unexpected Emmentaler units per em %d" % self.music["head"].unitsPerEm)

    def music_glyph(self, name):
        if name not in self.music_glyphs:
            raise BuildError("Emmentaler has no glyph %r" % name)
        return self.music_glyphs[name]

    def music_advance(self, name):
        return self.music_metrics[name][0]


def transform(pen, scale=1.0, dx=0.0, dy=0.0):
    return TransformPen(pen, (scale, 0, 0, scale, dx, dy))


def bounds(recording):
    pen = BoundsPen(None)
    recording.replay(pen)
    return pen.bounds


def polygon(pen, points):
    """A closed polygon; points run counter-clockwise like the PostScript outlines of Emmentaler."""
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


def rectangle(pen, x0, y0, x1, y1):
    polygon(pen, [(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


class Piece:
    """One symbol before placement: outlines in staff units and the advance its source gives it."""

    def __init__(self):
        self.outline = RecordingPen()
        self.advance = 0

    def add_music(self, sources, name, scale=1.0, dx=0.0, dy=0.0):
        sources.music_glyph(name).draw(transform(self.outline, scale, dx, dy))

    def add_text(self, sources, text, dx, dy):
        """Draws text of the text font (its clockwise TrueType contours turned round)."""
        scale = sources.text_scale
        x = dx
        for ch in text:
            name = sources.text_cmap.get(ord(ch))
            if name is None:
                raise BuildError("the text font has no %r" % ch)
            glyph = sources.text_glyphs[name]
            glyph.draw(transform(ReverseContourPen(self.outline), scale, x, dy))
            x += glyph.width * scale


def text_width(sources, text):
    return sum(sources.text_glyphs[sources.text_cmap[ord(ch)]].width for ch in text) * sources.text_scale


# Builders of the symbols that are not one Emmentaler glyph. Each answers a Piece.

def build_space(sources, args):
    piece = Piece()
    piece.advance = STAFF_SPACE // 2
    return piece


def build_stemnote(sources, args):
    """A note head with an upward stem on its right edge (the note of a metronome mark)."""
    (head,) = args
    piece = Piece()
    piece.add_music(sources, head)
    box = bounds(piece.outline)
    rectangle(piece.outline, box[2] - STEM_WIDTH, 40, box[2], STEM_LENGTH)
    piece.advance = box[2]
    return piece


def build_bracketed(sources, args):
    """An accidental between parentheses; a second argument scales the accidental alone, so that it
    matches the plain accidental of that scale while the parentheses keep their size."""
    if not 1 <= len(args) <= 2:
        raise BuildError("bracketed takes an accidental and an optional scale")
    accidental = args[0]
    try:
        inner = float(args[1]) if len(args) > 1 else 1.0
    except ValueError as e:
        raise BuildError("bracketed scale: %s" % e)
    if inner <= 0:
        raise BuildError("bracketed scale %g" % inner)
    piece = Piece()
    piece.add_music(sources, accidental, scale=inner)
    box = bounds(piece.outline)
    # The parentheses of Emmentaler are drawn around their origin: the left one ends left of it,
    # the right one starts right of it.
    piece.add_music(sources, "accidentals.leftparen", dx=box[0])
    piece.add_music(sources, "accidentals.rightparen", dx=box[2])
    piece.advance = bounds(piece.outline)[2]
    return piece


def build_trill(sources, args):
    """The trill sign with a small accidental above it."""
    (accidental,) = args
    piece = Piece()
    piece.add_music(sources, "scripts.trill")
    trill = bounds(piece.outline)
    small = Piece()
    small.add_music(sources, accidental, scale=0.6)
    acc = bounds(small.outline)
    dx = (trill[0] + trill[2]) / 2 - (acc[0] + acc[2]) / 2
    dy = trill[3] + 0.15 * STAFF_SPACE - acc[1]
    piece.add_music(sources, accidental, scale=0.6, dx=dx, dy=dy)
    piece.advance = sources.music_advance("scripts.trill")
    return piece


def build_tremolo(sources, args):
    """Stem tremolo: n slanted strokes, the lowest starting at y = 0."""
    count = int(args[0])
    if not 1 <= count <= 8:
        raise BuildError("tremolo stroke count %d" % count)
    piece = Piece()
    half = TREMOLO_WIDTH / 2
    for k in range(count):
        y = k * TREMOLO_PITCH
        polygon(piece.outline, [(-half, y), (half, y + TREMOLO_RISE),
                                (half, y + TREMOLO_RISE + TREMOLO_THICKNESS),
                                (-half, y + TREMOLO_THICKNESS)])
    piece.advance = TREMOLO_WIDTH
    return piece


def build_multirest(sources, args):
    """The multi-measure rest: a thick bar between two upright strokes, centred on y = 0."""
    piece = Piece()
    width, bar, serif, stroke = 750, 62, 250, 37
    rectangle(piece.outline, 0, -bar, width, bar)
    rectangle(piece.outline, 0, -serif, stroke, serif)
    rectangle(piece.outline, width - stroke, -serif, width, serif)
    piece.advance = width
    return piece


def build_percent(sources, args):
    """The sign of a measure that repeats the previous one: a slash between two dots."""
    piece = Piece()
    polygon(piece.outline, [(-300, -250), (-170, -250), (300, 250), (170, 250)])
    dot = bounds_of_music(sources, "dots.dot")
    r = (dot[2] - dot[0]) / 2
    piece.add_music(sources, "dots.dot", dx=-230 - r, dy=150)
    piece.add_music(sources, "dots.dot", dx=230 - r, dy=-150)
    piece.advance = 600
    return piece


def build_arpeggio(sources, args):
    """One period of the arpeggio's wavy line, cut flat at y = 0 and y = period."""
    piece = Piece()
    steps = 24
    centre = ARPEGGIO_AMPLITUDE + ARPEGGIO_HALF_WIDTH
    ys = [ARPEGGIO_PERIOD * i / steps for i in range(steps + 1)]
    xs = [centre + ARPEGGIO_AMPLITUDE * math.sin(2 * math.pi * y / ARPEGGIO_PERIOD) for y in ys]
    right = [(x + ARPEGGIO_HALF_WIDTH, y) for x, y in zip(xs, ys)]
    left = [(x - ARPEGGIO_HALF_WIDTH, y) for x, y in zip(xs, ys)]
    polygon(piece.outline, right + list(reversed(left)))
    piece.advance = 2 * centre
    return piece


def build_frame(sources, args):
    """A rehearsal mark: its text in a rectangular frame standing on y = 0."""
    (text,) = args
    piece = Piece()
    inner = text_width(sources, text) + 2 * FRAME_PADDING
    width = max(FRAME_MIN_WIDTH, inner + 2 * FRAME_STROKE)
    t = FRAME_STROKE
    rectangle(piece.outline, 0, 0, width, FRAME_HEIGHT)
    # The hole runs clockwise.
    polygon(piece.outline, [(t, t), (t, FRAME_HEIGHT - t), (width - t, FRAME_HEIGHT - t),
                            (width - t, t)])
    text_piece = Piece()
    text_piece.add_text(sources, text, 0, 0)
    box = bounds(text_piece.outline)
    dx = (width - (box[2] - box[0])) / 2 - box[0]
    dy = (FRAME_HEIGHT - (box[3] - box[1])) / 2 - box[1]
    piece.add_text(sources, text, dx, dy)
    piece.advance = width
    return piece


def bounds_of_music(sources, name):
    pen = BoundsPen(sources.music_glyphs)
    sources.music_glyph(name).draw(pen)
    return pen.bounds


BUILDERS = {
    "space": build_space,
    "stemnote": build_stemnote,
    "bracketed": build_bracketed,
    "trill": build_trill,
    "tremolo": build_tremolo,
    "multirest": build_multirest,
    "percent": build_percent,
    "arpeggio": build_arpeggio,
    "frame": build_frame,
}


def build_piece(sources, spec):
    """spec is an Emmentaler glyph name or @builder(arg, ...)."""
    if not spec.startswith("@"):
        piece = Piece()
        piece.add_music(sources, spec)
        piece.advance = sources.music_advance(spec)
        return piece
    name, _, rest = spec[1:].partition("(")
    args = [a.strip() for a in rest.rstrip(")").split(",")] if rest else []
    if name not in BUILDERS:
        raise BuildError("unknown builder %r" % name)
    return BUILDERS[name](sources, args)


class Row:
    """One line of the calibration table."""

    FIELDS = ("code", "source", "scale", "anchor", "dy", "xmode", "lsb", "rsb", "use")

    def __init__(self, fields, line_no):
        if len(fields) < len(self.FIELDS) - 1:
            raise BuildError("line %d: expected %d fields" % (line_no, len(self.FIELDS)))
        try:
            self.code = int(fields[0], 16)
            self.source = fields[1]
            self.scale = float(fields[2])
            self.anchor = fields[3]
            self.dy = float(fields[4])
            self.xmode = fields[5]
            self.lsb = float(fields[6])
            self.rsb = float(fields[7])
        except ValueError as e:
            raise BuildError("line %d: %s" % (line_no, e))
        self.use = fields[8] if len(fields) > 8 else ""
        if not 0x20 <= self.code <= 0xFF:
            raise BuildError("line %d: code %02X outside 20..FF" % (line_no, self.code))
        if self.anchor not in ("origin", "top", "bottom", "centre"):
            raise BuildError("line %d: anchor %r" % (line_no, self.anchor))
        if self.xmode not in ("ink", "source"):
            raise BuildError("line %d: x mode %r" % (line_no, self.xmode))
        if self.scale <= 0:
            raise BuildError("line %d: scale %g" % (line_no, self.scale))


def read_table(path):
    rows = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for line_no, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            row = Row(line.split("\t"), line_no)
            if row.code in seen:
                raise BuildError("line %d: code %02X listed twice" % (line_no, row.code))
            seen.add(row.code)
            rows.append(row)
    return rows


def place(sources, row):
    """Scales and moves one symbol as its table row says; answers (TrueType glyph, advance)."""
    piece = build_piece(sources, row.source)
    s = row.scale
    box = bounds(piece.outline)
    if box is None:
        tx = ty = 0.0
        advance = piece.advance * s
    else:
        xmin, ymin, xmax, ymax = (v * s for v in box)
        target = row.dy * STAFF_SPACE
        ty = {"origin": target,
              "top": target - ymax,
              "bottom": target - ymin,
              "centre": target - (ymin + ymax) / 2}[row.anchor]
        if row.xmode == "ink":
            tx = row.lsb * STAFF_SPACE - xmin
            advance = row.lsb * STAFF_SPACE + (xmax - xmin) + row.rsb * STAFF_SPACE
        else:
            tx = 0.0
            advance = piece.advance * s
    pen = TTGlyphPen(None)
    # Emmentaler's outlines run counter-clockwise; TrueType wants them clockwise.
    piece.outline.replay(TransformPen(Cu2QuPen(pen, 1.0, reverse_direction=True), (s, 0, 0, s, tx, ty)))
    return pen.glyph(), max(0, int(round(advance)))


def glyph_name(code):
    return "v%02X" % code


def build_font(sources, rows):
    order = [".notdef"] + [glyph_name(r.code) for r in rows]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    advances = {".notdef": STAFF_SPACE}
    for row in rows:
        try:
            glyph, advance = place(sources, row)
        except BuildError as e:
            raise BuildError("code %02X (%s): %s" % (row.code, row.source, e))
        glyphs[glyph_name(row.code)] = glyph
        advances[glyph_name(row.code)] = advance

    unicode_map = {}
    symbol_map = {}
    for row in rows:
        name = glyph_name(row.code)
        unicode_map[row.code] = name
        unicode_map[SYMBOL_BASE + row.code] = name
        symbol_map[SYMBOL_BASE + row.code] = name

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(unicode_map)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        metrics[name] = (advances[name], getattr(g, "xMin", 0) if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "copyright": "Outlines from the Emmentaler font, (c) 1996-2017 The LilyPond authors, "
                     "SIL Open Font License 1.1; frame letters from Liberation Sans, "
                     "SIL Open Font License 1.1.",
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": "Kantorel Player: " + FAMILY,
        "fullName": FAMILY,
        "version": "Version 1.000",
        "psName": FAMILY,
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, "
                              "Version 1.1.",
    })
    fb.setupOS2(version=4, sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT,
                fsSelection=0x40 | 0x80,            # regular, use the typographic metrics
                ulCodePageRange1=(1 << 0) | (1 << 31),  # Latin 1 and symbol
                ulCodePageRange2=0,
                achVendID="KNTR", usWeightClass=400, usWidthClass=5,
                sxHeight=0, sCapHeight=0)
    fb.setupPost(isFixedPitch=0)
    fb.setupHead(unitsPerEm=UNITS_PER_EM, created=FIXED_TIMESTAMP, modified=FIXED_TIMESTAMP)
    fb.setupMaxp()
    fb.font.recalcTimestamp = False

    # A Microsoft symbol cmap as well, so that the font is known as a symbol font.
    symbol = cmap_format_4(4)
    symbol.platformID = 3
    symbol.platEncID = 0
    symbol.language = 0
    symbol.cmap = symbol_map
    fb.font["cmap"].tables.append(symbol)
    fb.font["cmap"].tables.sort(key=lambda t: (t.platformID, t.platEncID))

    gasp = newTable("gasp")
    gasp.gaspRange = {0xFFFF: 0x000A}     # smooth at every size, no grid fitting
    fb.font["gasp"] = gasp
    return fb.font


def main(argv):
    parser = argparse.ArgumentParser(description="Builds the music font Velkan11.ttf.")
    parser.add_argument("--emmentaler", required=True, help="emmentaler-20.otf of lilypond-fonts")
    parser.add_argument("--text-font", required=True, help="LiberationSans-Bold.ttf")
    parser.add_argument("--table", required=True, help="the calibration table")
    parser.add_argument("--output", required=True, help="the font file to write")
    args = parser.parse_args(argv)
    try:
        sources = Sources(args.emmentaler, args.text_font)
        rows = read_table(args.table)
        font = build_font(sources, rows)
        # Written beside the target and renamed over it, so a failed run leaves no half font.
        temporary = args.output + ".part"
        try:
            font.save(temporary)
            os.replace(temporary, args.output)
        finally:
            if os.path.exists(temporary):
                os.remove(temporary)
    except (BuildError, OSError, TTLibError, KeyError) as e:
        print("make_velkan: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
