#!/usr/bin/env python3
"""Draws the program's icon set: one SVG per icon into scalable/<context>/, and the resource list.

Every icon is drawn on a 20-unit grid and sized to the design size its name carries. Symbolic
icons use filled shapes only (GTK recolours fills, not strokes); colour icons carry their own
colours. Run it from this folder after changing a drawing, and commit the result.
"""
import math
import os
import re
import sys

INK = "#2e3436"


def f(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return s if s not in ("-0", "") else "0"


def pt(x, y):
    return f"{f(x)} {f(y)}"


def capsule(x1, y1, x2, y2, t=1.5):
    r = t / 2
    dx, dy = x2 - x1, y2 - y1
    length = math.hypot(dx, dy) or 1e-6
    nx, ny = -dy / length * r, dx / length * r
    return (f"M{pt(x1 + nx, y1 + ny)}L{pt(x2 + nx, y2 + ny)}A{f(r)} {f(r)} 0 0 0 {pt(x2 - nx, y2 - ny)}"
            f"L{pt(x1 - nx, y1 - ny)}A{f(r)} {f(r)} 0 0 0 {pt(x1 + nx, y1 + ny)}Z")


def circle(cx, cy, r, clockwise=True):
    s = 1 if clockwise else 0
    return f"M{pt(cx - r, cy)}A{f(r)} {f(r)} 0 1 {s} {pt(cx + r, cy)}A{f(r)} {f(r)} 0 1 {s} {pt(cx - r, cy)}Z"


def rounded(x, y, w, h, r):
    r = max(0.0, min(r, w / 2, h / 2))
    if r == 0:
        return f"M{pt(x, y)}H{f(x + w)}V{f(y + h)}H{f(x)}Z"
    return (f"M{pt(x + r, y)}H{f(x + w - r)}A{f(r)} {f(r)} 0 0 1 {pt(x + w, y + r)}V{f(y + h - r)}"
            f"A{f(r)} {f(r)} 0 0 1 {pt(x + w - r, y + h)}H{f(x + r)}A{f(r)} {f(r)} 0 0 1 {pt(x, y + h - r)}"
            f"V{f(y + r)}A{f(r)} {f(r)} 0 0 1 {pt(x + r, y)}Z")


def polygon(points):
    return "M" + "L".join(pt(x, y) for x, y in points) + "Z"


class Icon:
    def __init__(self):
        self.parts = []  # (d, fill, evenodd)

    def add(self, d, fill=INK, evenodd=False):
        self.parts.append((d, fill, evenodd))
        return self

    # Filled shapes.
    def box(self, x, y, w, h, r=0, fill=INK):
        return self.add(rounded(x, y, w, h, r), fill)

    def disc(self, cx, cy, r, fill=INK):
        return self.add(circle(cx, cy, r), fill)

    def poly(self, points, fill=INK):
        return self.add(polygon(points), fill)

    # Outlines, as filled shapes.
    def line(self, x1, y1, x2, y2, t=1.5, fill=INK):
        return self.add(capsule(x1, y1, x2, y2, t), fill)

    def lines(self, points, t=1.5, fill=INK, closed=False):
        pts = list(points) + ([points[0]] if closed else [])
        for (a, b), (c, d) in zip(pts, pts[1:]):
            self.line(a, b, c, d, t, fill)
        return self

    def frame(self, x, y, w, h, r=0, t=1.5, fill=INK):
        inner = rounded(x + t, y + t, w - 2 * t, h - 2 * t, max(0, r - t))
        return self.add(rounded(x, y, w, h, r) + inner, fill, True)

    def ring(self, cx, cy, r, t=1.5, fill=INK):
        return self.add(circle(cx, cy, r) + circle(cx, cy, r - t), fill, True)

    def arc(self, cx, cy, r, a0, a1, t=1.5, fill=INK, steps=24):
        pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
                cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
        return self.lines(pts, t, fill)

    def svg(self, size):
        body = "".join(
            f'<path d="{d}" fill="{fill}"' + (' fill-rule="evenodd"' if eo else "") + "/>"
            for d, fill, eo in self.parts)
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 20 20">'
                f"{body}</svg>\n")


def I():
    return Icon()


# Shared pieces.
def document(icon, fill=INK, fold=True):
    icon.lines([(5, 2.75), (11.5, 2.75), (15.25, 6.5), (15.25, 17.25), (4.75, 17.25), (4.75, 2.75)], 1.5, fill)
    if fold:
        icon.lines([(11.25, 2.75), (11.25, 6.75), (15, 6.75)], 1.5, fill)
    return icon


def folder(icon, fill=INK):
    icon.lines([(2.75, 4.5), (8, 4.5), (9.5, 6.25), (17.25, 6.25), (17.25, 15.75), (2.75, 15.75), (2.75, 4.5)], 1.5, fill)
    return icon


def screen(icon, y=3, h=10.5):
    icon.frame(2, y, 16, h, 1.5)
    return icon


def window(icon):
    icon.frame(2.5, 3.5, 15, 13, 2)
    icon.box(3.5, 6, 13, 1.25)
    return icon


def colour_document(icon, body, edge, fold_fill):
    icon.poly([(4, 1.5), (12, 1.5), (16, 5.5), (16, 18.5), (4, 18.5)], edge)
    icon.poly([(4.8, 2.3), (11.6, 2.3), (15.2, 5.9), (15.2, 17.7), (4.8, 17.7)], body)
    icon.poly([(12, 1.5), (16, 5.5), (12, 5.5)], fold_fill)
    return icon


def sheet(body="#ffffff"):
    return colour_document(I(), body, "#8a8a8a", "#c8c8c8")


def arrow(icon, x1, y1, x2, y2, head=4.5, t=1.5):
    icon.line(x1, y1, x2, y2, t)
    a = math.atan2(y2 - y1, x2 - x1)
    for s in (-1, 1):
        icon.line(x2, y2, x2 - head * math.cos(a + s * 0.75), y2 - head * math.sin(a + s * 0.75), t)
    return icon


def chevron(icon, direction, cx=10, cy=10, w=4, t=1.5):
    if direction == "down":
        icon.lines([(cx - w, cy - w / 2), (cx, cy + w / 2), (cx + w, cy - w / 2)], t)
    elif direction == "up":
        icon.lines([(cx - w, cy + w / 2), (cx, cy - w / 2), (cx + w, cy + w / 2)], t)
    elif direction == "left":
        icon.lines([(cx + w / 2, cy - w), (cx - w / 2, cy), (cx + w / 2, cy + w)], t)
    else:
        icon.lines([(cx - w / 2, cy - w), (cx + w / 2, cy), (cx - w / 2, cy + w)], t)
    return icon


def star_points(cx, cy, r1, r2):
    return [(cx + (r1 if i % 2 == 0 else r2) * math.sin(math.pi * i / 5),
             cy - (r1 if i % 2 == 0 else r2) * math.cos(math.pi * i / 5)) for i in range(10)]


def pin(icon, filled):
    head = [(7, 2.5), (13, 2.5), (12, 4), (12, 8.5), (14.5, 11.5), (5.5, 11.5), (8, 8.5), (8, 4)]
    if filled:
        icon.poly(head)
    else:
        icon.lines(head, 1.4, closed=True)
    icon.line(10, 11.5, 10, 17.5, 1.5)
    return icon


def cloud(icon, fill=INK):
    icon.disc(7, 11, 3.5, fill).disc(11.5, 8.5, 4.5, fill).disc(15, 12, 3, fill).box(4, 11, 12, 4.5, 2, fill)
    return icon


def gear(icon, cx=10, cy=10, r=6.5, teeth=8):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        rr = r if (i % 4) in (0, 1) else r - 1.8
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    icon.add(polygon(pts) + circle(cx, cy, 2.3), INK, True)
    return icon


def magnifier(icon, cx=8.5, cy=8.5, r=5.25):
    icon.ring(cx, cy, r, 1.5).line(cx + r * 0.72, cy + r * 0.72, 17, 17, 1.75)
    return icon


def drive(icon, y=6, h=8):
    icon.frame(2.5, y, 15, h, 2).disc(14, y + h / 2, 1)
    return icon


def colour_image(size_note=""):
    icon = I().box(2, 3, 16, 14, 2, "#5b8fd1").box(3, 4, 14, 12, 1, "#bfe1ff")
    icon.poly([(3, 16), (8, 9.5), (12, 14), (14, 12), (17, 16)], "#3f8f4f").disc(13.5, 7.5, 1.75, "#f5c242")
    return icon


def colour_video():
    return (I().box(2, 4, 16, 12, 2, "#b44a3a").box(3, 5, 14, 10, 1, "#e96a52")
            .poly([(8, 7), (13.5, 10), (8, 13)], "#ffffff"))


def colour_headphones():
    icon = I().arc(10, 11, 6.5, 180, 360, 2, "#6b4aa0")
    icon.box(2.5, 10.5, 4, 6.5, 1.5, "#9a79cb").box(13.5, 10.5, 4, 6.5, 1.5, "#9a79cb")
    return icon


def colour_table():
    icon = I().box(2, 3, 16, 14, 2, "#1f7a45").box(3, 6.5, 14, 9.5, 0.5, "#ffffff")
    for x in (7.5, 12.25):
        icon.box(x, 6.5, 0.75, 9.5, 0, "#1f7a45")
    for y in (9.5, 12.75):
        icon.box(3, y, 14, 0.75, 0, "#1f7a45")
    return icon


def colour_code():
    icon = I().box(2, 3, 16, 14, 2, "#2b3a55").box(3, 6, 14, 10, 1, "#3d5070")
    icon.lines([(8, 8), (5.5, 11), (8, 14)], 1.4, "#7fd1ff").lines([(12, 8), (14.5, 11), (12, 14)], 1.4, "#7fd1ff")
    return icon


def text_lines(icon, x0=7.5, x1=12.5, ys=(9.5, 12, 14.5), fill=INK, t=1.25):
    for y in ys:
        icon.line(x0, y, x1, y, t, fill)
    return icon


FLAT_FOLDER = lambda: (I().poly([(1.5, 4), (7.5, 4), (9.5, 6), (18.5, 6), (18.5, 16.5), (1.5, 16.5)], "#d9a630")
                       .box(1.5, 7.5, 17, 9, 1, "#f2c44f"))

ICONS = {
    "tw-add-20-symbolic": ("actions", lambda: I().line(10, 3.5, 10, 16.5).line(3.5, 10, 16.5, 10)),
    "tw-add-network-location-24-symbolic": ("actions", lambda: I().ring(9, 9, 6).line(3, 9, 15, 9, 1.2)
                                            .line(9, 3, 9, 15, 1.2).line(15.5, 12.5, 15.5, 18.5).line(12.5, 15.5, 18.5, 15.5)),
    "tw-apps-20-symbolic": ("actions", lambda: I().frame(3, 3, 6, 6, 1.5).frame(11, 3, 6, 6, 1.5)
                            .frame(3, 11, 6, 6, 1.5).frame(11, 11, 6, 6, 1.5)),
    "tw-apps-list-detail-20-symbolic": ("actions", lambda: I().frame(2.5, 3.5, 6, 5.5, 1.5).frame(2.5, 11, 6, 5.5, 1.5)
                                        .line(11, 5, 17, 5).line(11, 7.5, 15, 7.5).line(11, 12.5, 17, 12.5).line(11, 15, 15, 15)),
    "tw-arrow-autofit-height-20-symbolic": ("actions", lambda: arrow(arrow(I(), 10, 10, 10, 2.75, 3.5), 10, 10, 10, 17.25, 3.5)
                                            .line(4, 10, 16, 10, 1.2)),
    "tw-arrow-clockwise-20-symbolic": ("actions", lambda: I().arc(10, 10.5, 6, -60, 230).lines([(10.5, 1.75), (13.25, 5.25), (9.75, 7.5)])),
    "tw-arrow-counterclockwise-20-symbolic": ("actions", lambda: I().arc(10, 10.5, 6, 240, -50).lines([(9.5, 1.75), (6.75, 5.25), (10.25, 7.5)])),
    "tw-arrow-down-20-symbolic": ("actions", lambda: arrow(I(), 10, 3, 10, 17, 5.5)),
    "tw-arrow-download-20-symbolic": ("actions", lambda: arrow(I(), 10, 2.75, 10, 13, 4.5).line(4, 17, 16, 17)),
    "tw-arrow-eject-20-symbolic": ("actions", lambda: I().poly([(10, 3.5), (16.5, 11.5), (3.5, 11.5)]).box(3.5, 14, 13, 2, 1)),
    "tw-arrow-left-20-symbolic": ("actions", lambda: arrow(I(), 17, 10, 3, 10, 5.5)),
    "tw-arrow-redo-20-symbolic": ("actions", lambda: I().arc(9, 11.5, 5, 180, 360).line(4, 11.5, 4, 15)
                                  .lines([(11, 6.75), (14, 11.5), (17, 6.75)])),
    "tw-arrow-reset-20-symbolic": ("actions", lambda: I().arc(10, 10.5, 6, 200, 500).lines([(3.5, 4), (4.5, 8.5), (9, 7.5)])),
    "tw-arrow-right-20-symbolic": ("actions", lambda: arrow(I(), 3, 10, 17, 10, 5.5)),
    "tw-arrow-sort-20-symbolic": ("actions", lambda: arrow(arrow(I(), 6.5, 16.5, 6.5, 3.5, 3.5), 13.5, 3.5, 13.5, 16.5, 3.5)),
    "tw-arrow-swap-20-symbolic": ("actions", lambda: arrow(arrow(I(), 3.5, 6.5, 16.5, 6.5, 3.5), 16.5, 13.5, 3.5, 13.5, 3.5)),
    "tw-arrow-undo-20-symbolic": ("actions", lambda: I().arc(11, 11.5, 5, 180, 360).line(16, 11.5, 16, 15)
                                  .lines([(3, 6.75), (6, 11.5), (9, 6.75)])),
    "tw-arrow-up-20-symbolic": ("actions", lambda: arrow(I(), 10, 17, 10, 3, 5.5)),
    "tw-bluetooth-20-symbolic": ("devices", lambda: I().lines([(5.5, 6.5), (14, 13.5), (10, 17), (10, 3), (14, 6.5), (5.5, 13.5)])),
    "tw-braces-20-symbolic": ("actions", lambda: I().lines([(7.5, 3), (5.5, 4), (5.5, 8.5), (3.5, 10), (5.5, 11.5), (5.5, 16), (7.5, 17)])
                              .lines([(12.5, 3), (14.5, 4), (14.5, 8.5), (16.5, 10), (14.5, 11.5), (14.5, 16), (12.5, 17)])),
    "tw-branch-20-symbolic": ("actions", lambda: I().ring(6, 4.5, 2).ring(6, 15.5, 2).ring(14, 6.5, 2)
                              .line(6, 6.5, 6, 13.5).lines([(14, 8.5), (14, 10), (6.5, 12.5)])),
    "tw-caret-down-12-filled-symbolic": ("actions", lambda: I().poly([(4, 7), (16, 7), (10, 14)])),
    "tw-caret-up-12-filled-symbolic": ("actions", lambda: I().poly([(4, 13), (16, 13), (10, 6)])),
    "tw-checkbox-checked-20-symbolic": ("actions", lambda: I().frame(3, 3, 14, 14, 3).lines([(6.5, 10), (9, 12.5), (13.5, 7.5)])),
    "tw-checkmark-20-symbolic": ("emblems", lambda: I().lines([(3.5, 10.5), (8, 15), (16.5, 5.5)], 1.75)),
    "tw-chevron-double-left-16-symbolic": ("actions", lambda: chevron(chevron(I(), "left", 7.5), "left", 13)),
    "tw-chevron-double-right-16-symbolic": ("actions", lambda: chevron(chevron(I(), "right", 7), "right", 12.5)),
    "tw-chevron-down-16-symbolic": ("actions", lambda: chevron(I(), "down", w=5, t=1.75)),
    "tw-chevron-down-20-symbolic": ("actions", lambda: chevron(I(), "down", w=5)),
    "tw-chevron-left-16-symbolic": ("actions", lambda: chevron(I(), "left", w=5, t=1.75)),
    "tw-chevron-right-16-symbolic": ("actions", lambda: chevron(I(), "right", w=5, t=1.75)),
    "tw-chevron-up-16-symbolic": ("actions", lambda: chevron(I(), "up", w=5, t=1.75)),
    "tw-circle-small-20-filled-symbolic": ("emblems", lambda: I().disc(10, 10, 3.5)),
    "tw-clipboard-paste-20-symbolic": ("actions", lambda: I().frame(4, 3.5, 12, 14, 2).box(7, 2, 6, 3.5, 1).line(7, 10, 13, 10).line(7, 13, 11, 13)),
    "tw-clock-20-symbolic": ("status", lambda: I().ring(10, 10, 7.5).lines([(10, 5.5), (10, 10), (13, 12)])),
    "tw-cloud-20-symbolic": ("status", lambda: cloud(I())),
    "tw-code-20-color": ("mimetypes", colour_code),
    "tw-code-24-color": ("mimetypes", colour_code),
    "tw-content-view-20-symbolic": ("actions", lambda: I().frame(2.5, 3, 5.5, 5.5, 1).frame(2.5, 11.5, 5.5, 5.5, 1)
                                    .line(10.5, 4.5, 17, 4.5).line(10.5, 7, 15, 7).line(10.5, 13, 17, 13).line(10.5, 15.5, 15, 15.5)),
    "tw-copy-20-symbolic": ("actions", lambda: I().frame(6.5, 2.5, 10, 12, 2).lines([(3.5, 6), (3.5, 15.5), (4.5, 17.5), (12.5, 17.5)])),
    "tw-cut-20-symbolic": ("actions", lambda: I().ring(6, 14.5, 2.5).ring(14, 14.5, 2.5).line(7.5, 12.5, 14, 2.5).line(12.5, 12.5, 6, 2.5)),
    "tw-delete-20-symbolic": ("actions", lambda: I().line(3, 5, 17, 5).lines([(8, 5), (8, 2.75), (12, 2.75), (12, 5)])
                              .lines([(4.75, 5), (5.75, 17.25), (14.25, 17.25), (15.25, 5)]).line(8.5, 8, 8.5, 14).line(11.5, 8, 11.5, 14)),
    "tw-delete-dismiss-20-symbolic": ("actions", lambda: I().line(3, 5, 13, 5).lines([(4.75, 5), (5.75, 17.25), (10, 17.25)])
                                      .line(12.5, 11, 17.5, 16).line(17.5, 11, 12.5, 16)),
    "tw-desktop-16-symbolic": ("devices", lambda: screen(I(), 3.5, 10).line(10, 13.5, 10, 16.5).line(6.5, 16.5, 13.5, 16.5)),
    "tw-desktop-20-color": ("devices", lambda: I().box(1.5, 2.5, 17, 12, 1.5, "#3b5166").box(2.5, 3.5, 15, 10, 0.5, "#5ab0e8")
                            .box(9, 14.5, 2, 2.5, 0, "#6d7b88").box(6, 16.75, 8, 1.5, 0.75, "#3b5166")),
    "tw-desktop-20-symbolic": ("devices", lambda: screen(I()).line(10, 13.5, 10, 16.75).line(6, 16.75, 14, 16.75)),
    "tw-disconnect-network-drive-24-symbolic": ("actions", lambda: drive(I(), 3, 7.5).line(10, 10.5, 10, 13).line(4, 15.5, 16, 15.5)
                                                .line(12.5, 13.5, 17.5, 18.5).line(17.5, 13.5, 12.5, 18.5)),
    "tw-dismiss-16-symbolic": ("actions", lambda: I().line(5, 5, 15, 15, 1.75).line(15, 5, 5, 15, 1.75)),
    "tw-dismiss-20-symbolic": ("actions", lambda: I().line(4.5, 4.5, 15.5, 15.5).line(15.5, 4.5, 4.5, 15.5)),
    "tw-dismiss-circle-16-filled-symbolic": ("emblems", lambda: I().add(circle(10, 10, 8) + capsule(6.5, 6.5, 13.5, 13.5, 2)
                                                                         + capsule(13.5, 6.5, 6.5, 13.5, 2), INK, True)),
    "tw-dismiss-circle-32-color": ("status", lambda: I().disc(10, 10, 8.5, "#c42b1c").line(6.5, 6.5, 13.5, 13.5, 2, "#ffffff")
                                   .line(13.5, 6.5, 6.5, 13.5, 2, "#ffffff")),
    "tw-document-20-color": ("mimetypes", sheet),
    "tw-document-20-symbolic": ("mimetypes", lambda: document(I())),
    "tw-document-32-color": ("mimetypes", sheet),
    "tw-document-48-color": ("mimetypes", sheet),
    "tw-document-add-20-symbolic": ("actions", lambda: I().lines([(9, 17.25), (4.75, 17.25), (4.75, 2.75), (11.5, 2.75), (15.25, 6.5), (15.25, 9)])
                                    .line(14.5, 11.5, 14.5, 18).line(11.25, 14.75, 17.75, 14.75)),
    "tw-document-copy-20-symbolic": ("actions", lambda: I().lines([(7, 2.75), (12, 2.75), (16, 6.75), (16, 14.5), (7, 14.5), (7, 2.75)])
                                     .lines([(4, 6), (4, 17.25), (12.5, 17.25)])),
    "tw-document-text-20-color": ("mimetypes", lambda: text_lines(sheet(), 7, 13, (9, 11.5, 14), "#4a94d1", 1.2)),
    "tw-document-text-20-symbolic": ("mimetypes", lambda: text_lines(document(I()))),
    "tw-document-text-32-color": ("mimetypes", lambda: text_lines(sheet(), 7, 13, (9, 11.5, 14), "#4a94d1", 1.2)),
    "tw-document-text-48-color": ("mimetypes", lambda: text_lines(sheet(), 7, 13, (9, 11.5, 14), "#4a94d1", 1.2)),
    "tw-downloads-20-color": ("places", lambda: FLAT_FOLDER().line(10, 8.75, 10, 13.25, 1.5, "#138266")
                              .lines([(7.75, 11.5), (10, 13.75), (12.25, 11.5)], 1.5, "#138266")),
    "tw-expand-up-right-20-symbolic": ("actions", lambda: I().lines([(9, 3.5), (3.5, 3.5), (3.5, 16.5), (16.5, 16.5), (16.5, 11)])
                                       .line(10, 10, 16.5, 3.5).lines([(12, 3.5), (16.5, 3.5), (16.5, 8)])),
    "tw-eye-20-symbolic": ("actions", lambda: I().arc(10, 14, 8.5, 205, 335).arc(10, 6, 8.5, 25, 155).ring(10, 10, 3, 1.5)),
    "tw-file-folder-flat": ("places", FLAT_FOLDER),
    "tw-filter-20-symbolic": ("actions", lambda: I().lines([(3, 4), (17, 4), (11.5, 10.5), (11.5, 16), (8.5, 14.5), (8.5, 10.5), (3, 4)])),
    "tw-folder-20-symbolic": ("places", lambda: folder(I())),
    "tw-folder-add-20-symbolic": ("actions", lambda: I().lines([(10, 15.75), (2.75, 15.75), (2.75, 4.5), (8, 4.5), (9.5, 6.25), (17.25, 6.25), (17.25, 9.5)])
                                  .line(15, 11.5, 15, 18).line(11.75, 14.75, 18.25, 14.75)),
    "tw-folder-zip-20-symbolic": ("places", lambda: folder(I()).box(11, 6.5, 1.5, 2).box(12.5, 8.5, 1.5, 2).box(11, 10.5, 1.5, 2)
                                  .box(10.5, 12.5, 3.5, 2.5, 0.75)),
    "tw-globe-desktop-20-symbolic": ("places", lambda: I().ring(10, 8.5, 6).line(4.5, 8.5, 15.5, 8.5, 1.2).arc(10, 8.5, 6, 250, 290, 1.2)
                                     .line(10, 2.5, 10, 14.5, 1.2).line(10, 14.5, 10, 17, 1.5).line(5.5, 17.25, 14.5, 17.25)),
    "tw-grid-20-symbolic": ("actions", lambda: I().frame(3, 3, 14, 14, 2).line(10, 3.5, 10, 16.5).line(3.5, 10, 16.5, 10)),
    "tw-hard-drive-20-symbolic": ("devices", lambda: drive(I(), 5, 10).line(5.5, 10, 10.5, 10, 1.2)),
    "tw-headphones-20-color": ("mimetypes", colour_headphones),
    "tw-headphones-32-color": ("mimetypes", colour_headphones),
    "tw-headphones-48-color": ("mimetypes", colour_headphones),
    "tw-history-20-symbolic": ("actions", lambda: I().arc(10, 10, 7, 200, 520).lines([(2.5, 4), (3.25, 7.75), (7, 7)]).lines([(10, 6), (10, 10), (12.5, 12)])),
    "tw-home-20-color": ("places", lambda: I().poly([(10, 2), (18.5, 9.5), (16.5, 9.5), (16.5, 17.5), (3.5, 17.5), (3.5, 9.5), (1.5, 9.5)], "#0078d4")
                         .box(8, 11.5, 4, 6, 0.5, "#ffffff")),
    "tw-home-20-symbolic": ("places", lambda: I().lines([(2.5, 9.5), (10, 3), (17.5, 9.5)]).lines([(4.75, 8), (4.75, 17), (15.25, 17), (15.25, 8)])
                            .lines([(8.25, 17), (8.25, 12), (11.75, 12), (11.75, 17)])),
    "tw-image-20-color": ("mimetypes", colour_image),
    "tw-image-20-symbolic": ("mimetypes", lambda: I().frame(2.5, 3.5, 15, 13, 2).lines([(3.5, 15), (8, 10), (11.5, 13.5), (13.5, 11.5), (16.5, 14.5)])
                             .disc(13, 7.5, 1.5)),
    "tw-image-32-color": ("mimetypes", colour_image),
    "tw-image-48-color": ("mimetypes", colour_image),
    "tw-info-20-symbolic": ("status", lambda: I().ring(10, 10, 7.5).line(10, 9, 10, 14).disc(10, 6.25, 1)),
    "tw-invert-selection-24-symbolic": ("actions", lambda: I().frame(2.5, 2.5, 15, 15, 1.5, 1.2).poly([(3.5, 3.5), (16.5, 3.5), (3.5, 16.5)])),
    "tw-laptop-20-color": ("devices", lambda: I().box(3.5, 4, 13, 9, 1, "#3b5166").box(4.5, 5, 11, 7, 0.5, "#5ab0e8")
                           .poly([(2.5, 13.5), (17.5, 13.5), (19, 16.5), (1, 16.5)], "#6d7b88")),
    "tw-laptop-20-symbolic": ("devices", lambda: I().frame(3.5, 4, 13, 9.5, 1.5).line(1.75, 16, 18.25, 16)),
    "tw-link-20-symbolic": ("emblems", lambda: I().arc(6.5, 10, 3.5, 90, 270).arc(13.5, 10, 3.5, -90, 90)
                            .line(6.5, 6.5, 9, 6.5).line(6.5, 13.5, 9, 13.5).line(11, 6.5, 13.5, 6.5).line(11, 13.5, 13.5, 13.5).line(7, 10, 13, 10)),
    "tw-mail-20-color": ("places", lambda: I().box(2, 4, 16, 12, 1.5, "#0f6cbd").poly([(2.5, 5), (10, 11), (17.5, 5)], "#9cd0ff")),
    "tw-map-network-drive-24-symbolic": ("actions", lambda: drive(I(), 3, 7.5).line(10, 10.5, 10, 14).line(3, 16.5, 17, 16.5).disc(10, 16.5, 1.75)),
    "tw-markdown-20-symbolic": ("mimetypes", lambda: I().frame(1.5, 4.5, 17, 11, 2).lines([(4.5, 12.5), (4.5, 7.5), (7, 10), (9.5, 7.5), (9.5, 12.5)], 1.3)
                                .line(14, 7.5, 14, 12.5, 1.3).lines([(12, 10.5), (14, 12.5), (16, 10.5)], 1.3)),
    "tw-maximize-20-symbolic": ("actions", lambda: I().frame(4, 4, 12, 12, 1.5)),
    "tw-more-horizontal-20-symbolic": ("actions", lambda: I().disc(4.5, 10, 1.5).disc(10, 10, 1.5).disc(15.5, 10, 1.5)),
    "tw-music-20-color": ("places", lambda: FLAT_FOLDER().disc(8.5, 14, 1.6, "#c66b9c").box(9.25, 8.5, 1.1, 5.5, 0, "#c66b9c")
                          .poly([(9.25, 8.5), (13, 8), (13, 9.5), (10.35, 10)], "#c66b9c")),
    "tw-music-note-2-20-symbolic": ("places", lambda: I().disc(6, 15, 2.5).disc(14, 13, 2.5).line(7.75, 15, 7.75, 4.5).line(15.75, 13, 15.75, 2.75)
                                    .poly([(7, 4), (16.5, 2), (16.5, 5.5), (7, 7.5)])),
    "tw-network-20-color": ("places", lambda: I().box(6.5, 2, 7, 5, 1, "#318db9").box(1.5, 13, 7, 5, 1, "#318db9").box(11.5, 13, 7, 5, 1, "#318db9")
                            .line(10, 7, 10, 10, 1.5, "#5a6b78").lines([(5, 13), (5, 10), (15, 10), (15, 13)], 1.5, "#5a6b78")),
    "tw-open-20-symbolic": ("actions", lambda: I().lines([(9, 3.5), (3.5, 3.5), (3.5, 16.5), (16.5, 16.5), (16.5, 11)]).line(9, 11, 16.5, 3.5)
                            .lines([(11, 3.5), (16.5, 3.5), (16.5, 9)])),
    "tw-options-24-symbolic": ("actions", lambda: I().line(3, 6, 17, 6).line(3, 14, 17, 14).disc(7, 6, 2.5).disc(13, 14, 2.5)),
    "tw-organization-20-symbolic": ("places", lambda: I().frame(7, 2, 6, 5, 1, 1.3).frame(2, 13, 6, 5, 1, 1.3).frame(12, 13, 6, 5, 1, 1.3)
                                    .line(10, 7, 10, 10).lines([(5, 13), (5, 10), (15, 10), (15, 13)])),
    "tw-paint-brush-20-symbolic": ("actions", lambda: I().line(9.5, 10.5, 16.5, 3.5, 2.25).poly([(4, 12), (8, 10), (10, 12), (8, 16), (2.5, 17.5)])),
    "tw-panel-left-20-symbolic": ("actions", lambda: I().frame(2.5, 3.5, 15, 13, 2).box(7, 4, 1.5, 12)),
    "tw-panel-right-20-filled-symbolic": ("actions", lambda: I().frame(2.5, 3.5, 15, 13, 2).box(11.5, 4, 5.5, 12)),
    "tw-panel-right-20-symbolic": ("actions", lambda: I().frame(2.5, 3.5, 15, 13, 2).box(11.5, 4, 1.5, 12)),
    "tw-panel-right-gallery-20-symbolic": ("actions", lambda: I().frame(2.5, 3.5, 15, 13, 2).box(11.5, 4, 1.5, 12)
                                           .box(14, 6, 2, 2, 0.5).box(14, 9, 2, 2, 0.5).box(14, 12, 2, 2, 0.5)),
    "tw-pause-16-symbolic": ("actions", lambda: I().box(5, 3.5, 3.5, 13, 1).box(11.5, 3.5, 3.5, 13, 1)),
    "tw-phone-20-symbolic": ("devices", lambda: I().frame(5, 2, 10, 16, 2).line(8.5, 15, 11.5, 15, 1.2)),
    "tw-pin-16-filled-symbolic": ("emblems", lambda: pin(I(), True)),
    "tw-pin-16-symbolic": ("emblems", lambda: pin(I(), False)),
    "tw-pin-off-20-symbolic": ("actions", lambda: pin(I(), False).line(3, 3, 17, 17)),
    "tw-play-16-symbolic": ("actions", lambda: I().poly([(5.5, 3), (16, 10), (5.5, 17)])),
    "tw-rectangle-landscape-20-symbolic": ("actions", lambda: I().frame(2, 4.5, 16, 11, 2)),
    "tw-rename-20-symbolic": ("actions", lambda: I().lines([(7, 6), (2.5, 6), (2.5, 14), (7, 14)]).lines([(13, 6), (17.5, 6), (17.5, 14), (13, 14)])
                              .line(10, 3, 10, 17).line(8, 3, 12, 3).line(8, 17, 12, 17)),
    "tw-search-20-symbolic": ("actions", lambda: magnifier(I())),
    "tw-search-settings-20-symbolic": ("actions", lambda: magnifier(I(), 7.5, 7.5, 4.75).ring(14.5, 14.5, 3.25, 1.3).disc(14.5, 14.5, 1)),
    "tw-select-all-24-symbolic": ("actions", lambda: I().frame(2.5, 2.5, 15, 15, 2, 1.2).lines([(6, 10), (9, 13), (14, 7)])),
    "tw-select-all-off-20-symbolic": ("actions", lambda: I().frame(3, 3, 14, 14, 3)),
    "tw-select-all-on-20-symbolic": ("actions", lambda: I().add(rounded(3, 3, 14, 14, 3) + capsule(6.5, 10, 9, 12.5) + capsule(9, 12.5, 13.5, 7.5), INK, True)),
    "tw-select-none-24-symbolic": ("actions", lambda: I().frame(2.5, 2.5, 15, 15, 2, 1.2).line(7, 7, 13, 13).line(13, 7, 7, 13)),
    "tw-server-20-symbolic": ("devices", lambda: I().frame(4, 2, 12, 7, 1.5).frame(4, 11, 12, 7, 1.5).disc(7, 5.5, 1).disc(7, 14.5, 1)),
    "tw-settings-20-symbolic": ("actions", lambda: gear(I())),
    "tw-share-20-symbolic": ("actions", lambda: I().lines([(7, 8), (3.5, 8), (3.5, 17), (16.5, 17), (16.5, 8), (13, 8)]).line(10, 12, 10, 2.75)
                             .lines([(6.75, 6), (10, 2.75), (13.25, 6)])),
    "tw-shield-lock-20-symbolic": ("emblems", lambda: I().lines([(10, 2), (16.5, 4.5), (16.5, 9), (10, 18), (3.5, 9), (3.5, 4.5), (10, 2)])
                                   .box(7.5, 9, 5, 4, 1).arc(10, 9, 1.75, 180, 360, 1.1)),
    "tw-square-multiple-20-symbolic": ("actions", lambda: I().frame(3, 6, 11, 11, 1.5).lines([(6, 3.5), (16.5, 3.5), (16.5, 14)])),
    "tw-star-20-filled-symbolic": ("emblems", lambda: I().poly(star_points(10, 10.5, 8, 3.6))),
    "tw-star-20-symbolic": ("emblems", lambda: I().lines(star_points(10, 10.5, 7.5, 3.4), 1.4, closed=True)),
    "tw-subtract-20-symbolic": ("actions", lambda: I().line(4, 10, 16, 10)),
    "tw-table-20-color": ("mimetypes", colour_table),
    "tw-table-20-symbolic": ("mimetypes", lambda: I().frame(2.5, 3.5, 15, 13, 2).line(3, 8, 17, 8).line(3, 12, 17, 12).line(8, 4, 8, 16).line(12.5, 8, 12.5, 16)),
    "tw-table-32-color": ("mimetypes", colour_table),
    "tw-table-48-color": ("mimetypes", colour_table),
    "tw-tag-20-symbolic": ("emblems", lambda: I().lines([(3, 3), (10, 3), (17, 10), (10, 17), (3, 10), (3, 3)]).disc(7, 7, 1.5)),
    "tw-text-bullet-list-ltr-20-symbolic": ("actions", lambda: I().disc(4, 5, 1.25).disc(4, 10, 1.25).disc(4, 15, 1.25)
                                            .line(7.5, 5, 17, 5).line(7.5, 10, 17, 10).line(7.5, 15, 17, 15)),
    "tw-text-column-two-20-symbolic": ("actions", lambda: I().line(2.5, 5, 8.5, 5).line(2.5, 10, 8.5, 10).line(2.5, 15, 8.5, 15)
                                       .line(11.5, 5, 17.5, 5).line(11.5, 10, 17.5, 10).line(11.5, 15, 17.5, 15)),
    "tw-text-description-ltr-20-symbolic": ("actions", lambda: I().line(3, 5, 17, 5).line(3, 10, 17, 10).line(3, 15, 11, 15)),
    "tw-video-20-color": ("mimetypes", colour_video),
    "tw-video-20-symbolic": ("mimetypes", lambda: I().frame(2, 5, 11, 10, 2).poly([(13.5, 9), (18, 6), (18, 14), (13.5, 11)])),
    "tw-video-32-color": ("mimetypes", colour_video),
    "tw-video-48-color": ("mimetypes", colour_video),
    "tw-warning-32-color": ("status", lambda: I().poly([(10, 1.5), (19, 17.5), (1, 17.5)], "#f7c948").box(9, 6.5, 2, 6.5, 1, "#3b2f00")
                            .disc(10, 15, 1.1, "#3b2f00")),
    "tw-weather-moon-20-symbolic": ("status", lambda: crescent(10, 10, 7.5, 14.5, 6, 6.5)),
    "tw-weather-sunny-20-symbolic": ("status", lambda: sun()),
    "tw-window-console-20-symbolic": ("actions", lambda: window(I()).lines([(6, 9.5), (8.5, 11.5), (6, 13.5)], 1.3).line(10, 13.5, 14, 13.5, 1.3)),
    "tw-window-multiple-20-symbolic": ("actions", lambda: I().frame(5.5, 2.5, 12, 10, 2).lines([(3, 6), (3, 15.5), (4, 17), (14, 17)])),
    "tw-window-new-20-symbolic": ("actions", lambda: I().lines([(9.5, 16.5), (2.5, 16.5), (2.5, 3.5), (17.5, 3.5), (17.5, 10)]).box(3, 6, 14, 1.25)
                                  .line(14.5, 12, 14.5, 18).line(11.5, 15, 17.5, 15)),
    "tw-wrench-20-symbolic": ("actions", lambda: I().line(4, 16, 11, 9, 2.5).add(circle(13, 7, 4.5) + circle(15, 5, 2.5), INK, True)),
}


def crescent(ax, ay, ar, bx, by, br):
    # The part of circle A outside circle B: A's long arc between the crossings, then B's arc back.
    d = math.hypot(bx - ax, by - ay)
    a = (ar * ar - br * br + d * d) / (2 * d)
    h = math.sqrt(ar * ar - a * a)
    mx, my = ax + a * (bx - ax) / d, ay + a * (by - ay) / d
    p1 = (mx + h * (by - ay) / d, my - h * (bx - ax) / d)
    p2 = (mx - h * (by - ay) / d, my + h * (bx - ax) / d)
    return I().add(f"M{pt(*p1)}A{f(ar)} {f(ar)} 0 1 0 {pt(*p2)}A{f(br)} {f(br)} 0 0 1 {pt(*p1)}Z")


def sun():
    icon = I().disc(10, 10, 3.5)
    for i in range(8):
        a = math.pi * i / 4
        icon.line(10 + 5.5 * math.cos(a), 10 + 5.5 * math.sin(a), 10 + 7.75 * math.cos(a), 10 + 7.75 * math.sin(a))
    return icon


def design_size(name):
    m = re.search(r"-(\d+)-(?:filled-)?(?:symbolic|color)$", name)
    return int(m.group(1)) if m else 48


def main(out_dir):
    files = []
    for name, (context, draw) in sorted(ICONS.items()):
        folder_path = os.path.join(out_dir, "scalable", context)
        os.makedirs(folder_path, exist_ok=True)
        with open(os.path.join(folder_path, name + ".svg"), "w") as svg:
            svg.write(draw().svg(design_size(name)))
        files.append(f"scalable/{context}/{name}.svg")
    with open(os.path.join(out_dir, "icons.gresource.xml"), "w") as xml:
        xml.write('<?xml version="1.0" encoding="UTF-8"?>\n<gresources>\n'
                  '  <gresource prefix="/io/orvalend/Development/Native/icons">\n')
        for path in files:
            xml.write(f'    <file preprocess="xml-stripblanks">{path}</file>\n')
        xml.write("  </gresource>\n</gresources>\n")
    print(len(files), "icons")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
