#!/usr/bin/env python3
"""Writes the icon-font fixture of the TrueType tests: private-use glyphs of known outlines.

U+E700 a square; U+E701 three off-curve points; U+E702 an off-curve point before an on-curve one;
U+E703 a composite of the square moved by (100, 50) and a point-matched component that is passed
over; U+E708 a chain of composites 8 deep, U+E709 9 deep; U+E70A 16,384 points, U+E70B 16,385;
U+E70C maps to glyph 0. The (3,1) format 4 map sends U+E720 to the square, the (3,10) format 12
map sends it to the triangle: the second must win. Code points given after the path (as hex,
"E8C8") map to the square too.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent, GlyphCoordinates


def simple(points, ends, on):
    g = Glyph()
    g.numberOfContours = len(ends)
    g.coordinates = GlyphCoordinates(points)
    g.endPtsOfContours = ends
    g.flags = bytearray(1 if o else 0 for o in on)
    g.program = None
    from fontTools.ttLib.tables import ttProgram
    g.program = ttProgram.Program()
    g.program.fromBytecode(b"")
    return g


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, x, y in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.flags = 0
        if x is None:
            c.firstPt, c.secondPt = 0, 0
        else:
            c.x, c.y = x, y
        g.components.append(c)
    return g


def main(path, squares=()):
    names = [".notdef", "square", "offs", "offfirst", "compo", "many", "toomany"]
    glyphs = {
        ".notdef": simple([], [], []),
        "square": simple([(0, 0), (1024, 0), (1024, 1024), (0, 1024)], [3], [1, 1, 1, 1]),
        "offs": simple([(0, 0), (1000, 0), (500, 800)], [2], [0, 0, 0]),
        "offfirst": simple([(0, 0), (1000, 0), (1000, 1000)], [2], [0, 1, 1]),
        "compo": composite([("square", 100, 50), ("offs", None, None)]),
    }
    for depth in range(1, 10):
        name = f"deep{depth}"
        names.append(name)
        glyphs[name] = composite([("square" if depth == 1 else f"deep{depth - 1}", 0, 0)])
    glyphs["many"] = simple([(i % 1000, i // 1000) for i in range(16384)], [16383], [1] * 16384)
    glyphs["toomany"] = simple([(i % 1000, i // 1000) for i in range(16385)], [16384], [1] * 16385)

    fb = FontBuilder(2048, isTTF=True)
    fb.setupGlyphOrder(names)
    mapping = {0xE700: "square", 0xE701: "offs", 0xE702: "offfirst", 0xE703: "compo", 0xE708: "deep8",
               0xE709: "deep9", 0xE70A: "many", 0xE70B: "toomany", 0xE70C: ".notdef"}
    mapping.update({point: "square" for point in squares})
    fb.setupCharacterMap(mapping)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (2048, 0) for n in names})
    fb.setupHorizontalHeader(ascent=1800, descent=-248)
    fb.setupNameTable({"familyName": "Fixture Icons", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.setupMaxp()
    cmap = fb.font["cmap"]
    f4 = CmapSubtable.newSubtable(4)
    f4.platformID, f4.platEncID, f4.language = 3, 1, 0
    f4.cmap = {**mapping, 0xE720: "square"}
    f12 = CmapSubtable.newSubtable(12)
    f12.platformID, f12.platEncID, f12.language = 3, 10, 0
    f12.cmap = {**mapping, 0xE720: "offs"}
    cmap.tables = [f4, f12]
    fb.font.save(path)


if __name__ == "__main__":
    main(sys.argv[1], [int(word, 16) for word in sys.argv[2:]])
