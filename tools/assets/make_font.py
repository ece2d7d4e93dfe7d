#!/usr/bin/python3
"""Builds the game's pixel font, assets/font/FAMania/FAMania2.6.TTF.

Every glyph is drawn on an 8x8 grid and every advance is the full em, so a
font opened at size N draws N-pixel cells and a text of k characters is
exactly k*N pixels wide: the screen layout of the titles and announcements
relies on that. Capitals and digits use rows 0-6 and columns 0-6, leaving a
blank row and column as spacing; row 7 holds descenders (it sits on the
baseline: the font has no descent, so the line box is exactly the cell).

Run with Debian's python3 (it has FontForge's module):
    /usr/bin/python3 tools/assets/make_font.py [output.ttf]
The output is byte-for-byte the same on every run.
"""
import os
import sys

# FontForge stamps the head table with this time instead of the clock.
os.environ["SOURCE_DATE_EPOCH"] = "1700000000"

import fontforge  # noqa: E402  (needs the epoch set first)

EM = 1024
PIXEL = EM // 8
# The baseline is the cell's bottom: with no descent the line box is exactly
# the cell at every size, so a text's top is row 0's top without rounding.
ASCENT = EM
DESCENT = 0
FAMILY = "FAMania"
VERSION = "2.6"

# Glyphs, 8 rows of 8 columns; '#' is ink. Rows shorter than 8 are padded,
# and a glyph with fewer than 8 rows is padded below.
GLYPHS = {
    " ": [],
    "!": ["..##", "..##", "..##", "..##", "..##", "", "..##"],
    '"': [".##.##", ".##.##", ".#..#"],
    "#": [".##.##", ".##.##", "#######", ".##.##", "#######", ".##.##", ".##.##"],
    "$": ["...#", ".######", "##.#", ".#####", "...#.##", "######", "...#"],
    "%": ["##...#", "##..##", "...##", "..##", ".##", "##..##", "#...##"],
    "&": [".###", "##.##", "##.##", ".###", "##.##.#", "##..##", ".###.##"],
    "'": ["..##", "..##", ".##"],
    "(": ["...##", "..##", ".##", ".##", ".##", "..##", "...##"],
    ")": [".##", "..##", "...##", "...##", "...##", "..##", ".##"],
    "*": ["", ".##.##", "..###", "#######", "..###", ".##.##"],
    "+": ["", "..##", "..##", "######", "..##", "..##"],
    ",": ["", "", "", "", "", "..##", "..##", ".##"],
    "-": ["", "", "", "######"],
    ".": ["", "", "", "", "", "..##", "..##"],
    "/": [".....##", "....##", "...##", "..##", ".##", "##", "#"],
    "0": [".#####", "##...##", "##..###", "##.#.##", "###..##", "##...##", ".#####"],
    "1": ["..##", ".###", "..##", "..##", "..##", "..##", "######"],
    "2": [".#####", "##...##", ".....##", "..####", ".##", "##", "#######"],
    "3": ["#######", "....##", "...##", "..####", ".....##", "##...##", ".#####"],
    "4": ["...###", "..####", ".##.##", "##..##", "#######", "....##", "....##"],
    "5": ["######", "##", "######", ".....##", ".....##", "##...##", ".#####"],
    "6": ["..####", ".##", "##", "######", "##...##", "##...##", ".#####"],
    "7": ["#######", "##...##", "....##", "...##", "..##", "..##", "..##"],
    "8": [".#####", "##...##", "##...##", ".#####", "##...##", "##...##", ".#####"],
    "9": [".#####", "##...##", "##...##", ".######", ".....##", "....##", ".####"],
    ":": ["", "..##", "..##", "", "..##", "..##"],
    ";": ["", "..##", "..##", "", "..##", "..##", ".##"],
    "<": ["....##", "...##", "..##", ".##", "..##", "...##", "....##"],
    "=": ["", "", "######", "", "######"],
    ">": [".##", "..##", "...##", "....##", "...##", "..##", ".##"],
    "?": [".#####", "##...##", ".....##", "...###", "..##", "", "..##"],
    "@": [".#####", "##...##", "##.####", "##.####", "##.###", "##", ".#####"],
    "A": ["..###", ".##.##", "##...##", "##...##", "#######", "##...##", "##...##"],
    "B": ["######", "##...##", "##...##", "######", "##...##", "##...##", "######"],
    "C": ["..####", ".##..##", "##", "##", "##", ".##..##", "..####"],
    "D": ["#####", "##..##", "##...##", "##...##", "##...##", "##..##", "#####"],
    "E": ["#######", "##", "##", "######", "##", "##", "#######"],
    "F": ["#######", "##", "##", "######", "##", "##", "##"],
    "G": ["..####", ".##", "##", "##..###", "##...##", ".##..##", "..#####"],
    "H": ["##...##", "##...##", "##...##", "#######", "##...##", "##...##", "##...##"],
    "I": ["######", "..##", "..##", "..##", "..##", "..##", "######"],
    "J": ["...####", ".....##", ".....##", ".....##", "##...##", "##...##", ".#####"],
    "K": ["##...##", "##..##", "##.##", "####", "#####", "##..##", "##...##"],
    "L": ["##", "##", "##", "##", "##", "##", "#######"],
    "M": ["##...##", "###.###", "#######", "##.#.##", "##...##", "##...##", "##...##"],
    "N": ["##...##", "###..##", "####.##", "##.####", "##..###", "##...##", "##...##"],
    "O": [".#####", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####"],
    "P": ["######", "##...##", "##...##", "######", "##", "##", "##"],
    "Q": [".#####", "##...##", "##...##", "##...##", "##.#.##", "##..##", ".###.##"],
    "R": ["######", "##...##", "##...##", "######", "##.##", "##..##", "##...##"],
    "S": [".#####", "##...##", "##", ".#####", ".....##", "##...##", ".#####"],
    "T": ["######", "..##", "..##", "..##", "..##", "..##", "..##"],
    "U": ["##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####"],
    "V": ["##...##", "##...##", "##...##", "###.###", ".#####", "..###", "...#"],
    "W": ["##...##", "##...##", "##...##", "##.#.##", "#######", "###.###", "##...##"],
    "X": ["##...##", "###.###", ".#####", "..###", ".#####", "###.###", "##...##"],
    "Y": ["##..##", "##..##", "##..##", ".####", "..##", "..##", "..##"],
    "Z": ["#######", "....###", "...###", "..###", ".###", "###", "#######"],
    "[": [".####", ".##", ".##", ".##", ".##", ".##", ".####"],
    "\\": ["##", ".##", "..##", "...##", "....##", ".....##", "......#"],
    "]": [".####", "...##", "...##", "...##", "...##", "...##", ".####"],
    "^": ["..##", ".####", "##..##"],
    "_": ["", "", "", "", "", "", "", "#######"],
    "`": [".##", "..##"],
    "a": ["", "", ".#####", ".....##", ".######", "##...##", ".######"],
    "b": ["##", "##", "######", "##...##", "##...##", "##...##", "######"],
    "c": ["", "", ".#####", "##", "##", "##", ".#####"],
    "d": [".....##", ".....##", ".######", "##...##", "##...##", "##...##", ".######"],
    "e": ["", "", ".#####", "##...##", "#######", "##", ".#####"],
    "f": ["...###", "..##", "######", "..##", "..##", "..##", "..##"],
    "g": ["", "", ".######", "##...##", "##...##", ".######", ".....##", ".#####"],
    "h": ["##", "##", "######", "##...##", "##...##", "##...##", "##...##"],
    "i": ["..##", "", ".###", "..##", "..##", "..##", ".####"],
    "j": ["....##", "", "...###", "....##", "....##", "....##", "##..##", ".####"],
    "k": ["##", "##", "##..##", "##.##", "####", "##.##", "##..##"],
    "l": [".###", "..##", "..##", "..##", "..##", "..##", ".####"],
    "m": ["", "", "###.##", "#######", "##.#.##", "##.#.##", "##...##"],
    "n": ["", "", "######", "##...##", "##...##", "##...##", "##...##"],
    "o": ["", "", ".#####", "##...##", "##...##", "##...##", ".#####"],
    "p": ["", "", "######", "##...##", "##...##", "######", "##", "##"],
    "q": ["", "", ".######", "##...##", "##...##", ".######", ".....##", ".....##"],
    "r": ["", "", "##.###", "###..##", "##", "##", "##"],
    "s": ["", "", ".######", "##", ".#####", ".....##", "######"],
    "t": ["..##", "..##", "######", "..##", "..##", "..##", "...###"],
    "u": ["", "", "##...##", "##...##", "##...##", "##...##", ".######"],
    "v": ["", "", "##...##", "##...##", "###.###", ".#####", "..###"],
    "w": ["", "", "##...##", "##.#.##", "##.#.##", "#######", ".##.##"],
    "x": ["", "", "##...##", ".##.##", "..###", ".##.##", "##...##"],
    "y": ["", "", "##...##", "##...##", "##...##", ".######", ".....##", ".#####"],
    "z": ["", "", "#######", "....##", "..###", ".##", "#######"],
    "{": ["...###", "..##", "..##", "###", "..##", "..##", "...###"],
    "|": ["..##", "..##", "..##", "..##", "..##", "..##", "..##", "..##"],
    "}": ["###", "..##", "..##", "...###", "..##", "..##", "###"],
    "~": ["", "", ".###.##", "##.###"],
    "\u2605": ["...#", "..###", "#######", ".#####", "..###", ".##.##", ".#...#"],
}

NOTDEF = ["######", "#....#", "#....#", "#....#", "#....#", "#....#", "######"]


def bitmap(rows):
    """The glyph as 8 rows of 8 booleans."""
    if len(rows) > 8 or any(len(r) > 8 or set(r) - set(".#") for r in rows):
        raise ValueError("bad glyph rows: %r" % (rows,))
    padded = [r.ljust(8, ".") for r in rows] + ["." * 8] * (8 - len(rows))
    return [[ch == "#" for ch in r] for r in padded]


def outline(bits):
    """Merged rectilinear contours of the inked pixels, in font units.

    Each pixel contributes its four edges walked clockwise (y up, the
    TrueType direction for ink); edges shared by two pixels cancel, and the
    rest link into loops: outer loops clockwise, holes counter-clockwise.
    Where two pixels touch only at a corner the walk turns right, so the
    loops separate at the corner instead of crossing."""
    edges = {}
    for r in range(8):
        for c in range(8):
            if not bits[r][c]:
                continue
            x0, x1 = c, c + 1
            y0, y1 = 7 - r, 8 - r   # grid units, y up
            corners = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
            for i in range(4):
                a, b = corners[i], corners[(i + 1) % 4]
                if (b, a) in edges:
                    del edges[(b, a)]
                else:
                    edges[(a, b)] = True
    outgoing = {}
    for a, b in edges:
        outgoing.setdefault(a, []).append(b)

    def turn_order(prev, cur, nxt):
        # Right turn first, then straight, then left (y up).
        dx0, dy0 = cur[0] - prev[0], cur[1] - prev[1]
        dx1, dy1 = nxt[0] - cur[0], nxt[1] - cur[1]
        cross = dx0 * dy1 - dy0 * dx1
        return 0 if cross < 0 else (1 if cross == 0 else 2)

    loops = []
    remaining = set(edges)
    while remaining:
        start = min(remaining)  # lowest x, then y: a stable start point
        loop = [start[0]]
        prev, cur = start
        remaining.discard(start)
        while cur != start[0]:
            loop.append(cur)
            choices = [n for n in outgoing[cur] if (cur, n) in remaining]
            nxt = min(choices, key=lambda n: turn_order(prev, cur, n))
            remaining.discard((cur, nxt))
            prev, cur = cur, nxt
        # Drop points in the middle of straight runs.
        pts = []
        n = len(loop)
        for i in range(n):
            p, q, s = loop[i - 1], loop[i], loop[(i + 1) % n]
            if (q[0] - p[0]) * (s[1] - q[1]) - (q[1] - p[1]) * (s[0] - q[0]) != 0:
                pts.append(q)
        loops.append([(x * PIXEL, y * PIXEL) for x, y in pts])
    return loops


def add_glyph(font, code, name, rows):
    glyph = font.createChar(code, name) if code >= 0 else font.createChar(-1, name)
    pen = glyph.glyphPen()
    for loop in outline(bitmap(rows)):
        pen.moveTo(loop[0])
        for p in loop[1:]:
            pen.lineTo(p)
        pen.closePath()
    pen = None
    glyph.width = EM
    return glyph


def build(path):
    font = fontforge.font()
    font.em = EM
    font.is_quadratic = True
    font.encoding = "UnicodeBmp"
    font.fontname = FAMILY
    font.familyname = FAMILY
    font.fullname = FAMILY
    font.weight = "Regular"
    font.version = VERSION
    font.copyright = "Made for the game HOLLOWDRAWN."
    font.ascent = ASCENT
    font.descent = DESCENT
    for attr, value in (
        ("hhea_ascent", ASCENT), ("hhea_ascent_add", False),
        ("hhea_descent", -DESCENT), ("hhea_descent_add", False),
        ("hhea_linegap", 0),
        ("os2_typoascent", ASCENT), ("os2_typoascent_add", False),
        ("os2_typodescent", -DESCENT), ("os2_typodescent_add", False),
        ("os2_typolinegap", 0),
        ("os2_winascent", ASCENT), ("os2_winascent_add", False),
        ("os2_windescent", DESCENT), ("os2_windescent_add", False),
        ("os2_use_typo_metrics", True),
        ("os2_vendor", "HLDW"),
    ):
        setattr(font, attr, value)
    font.appendSFNTName("English (US)", "UniqueID", "HOLLOWDRAWN:FAMania:" + VERSION)
    font.appendSFNTName("English (US)", "Version", "Version " + VERSION)

    # A font with no TrueType program at all is handed to FreeType's
    # autohinter, which nudges rows by a pixel at sizes that are not a
    # multiple of 8. One harmless instruction (set vectors to y) keeps the
    # native hinter, which leaves these uninstructed outlines exactly scaled.
    font.setTableData("prep", b"\x00")

    add_glyph(font, -1, ".notdef", NOTDEF)
    # TrueType's customary empty glyphs, made here so they too are one em
    # wide (FontForge would otherwise add a zero-width .null).
    add_glyph(font, -1, ".null", [])
    add_glyph(font, -1, "nonmarkingreturn", [])
    for ch in sorted(GLYPHS):
        code = ord(ch)
        name = fontforge.nameFromUnicode(code)
        add_glyph(font, code, name, GLYPHS[ch])

    os.makedirs(os.path.dirname(path), exist_ok=True)
    font.generate(path, flags=("no-FFTM-table", "short-post"))
    font.close()


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    default = os.path.join(root, "assets", "font", "FAMania", "FAMania2.6.TTF")
    build(sys.argv[1] if len(sys.argv) > 1 else default)


if __name__ == "__main__":
    main()
