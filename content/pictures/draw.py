#!/usr/bin/env python3
"""Draws the pack's pictures as PNG files: every picture is made here from shapes, so the pack
holds nothing it did not draw itself. Usage: draw.py OUTDIR. The build converts each PNG with
texconv into the BMP or DDS file the program opens (see content/README.md)."""
import itertools
import math
import os
import struct
import sys
import zlib

# The build reads the sources and writes nothing beside them.
sys.dont_write_bytecode = True

MAGENTA = (255, 0, 255, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    # Each pixel is a tuple of its four channels, which no drawing changes in place: a pixel is
    # replaced whole, so one tuple may stand for many pixels.
    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.px = [tuple(fill)] * (w * h)

    def put(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = tuple(c)

    def get(self, x, y):
        return tuple(self.px[y * self.w + x])

    def rect(self, x0, y0, x1, y1, c):
        xa, xb = max(0, x0), min(self.w, x1)
        if xa >= xb:
            return
        row = [tuple(c)] * (xb - xa)
        for y in range(max(0, y0), min(self.h, y1)):
            self.px[y * self.w + xa:y * self.w + xb] = row

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def ellipse_ring(self, x0, y0, x1, y1, c, thickness=2.0):
        cx, cy = (x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2
        rx, ry = (x1 - x0) / 2, (y1 - y0) / 2
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = math.hypot((x - cx) / rx, (y - cy) / ry)
                edge = (1 - d) * min(rx, ry)
                if 0 <= edge < thickness:
                    self.put(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if math.hypot(x - cx, y - cy) <= r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            t = i / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dy in range(width):
                for dx in range(width):
                    self.put(round(x) + dx - width // 2, round(y) + dy - width // 2, c)

    def polygon(self, points, c):
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            xs = []
            for i in range(len(points)):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
                if (ay <= y + 0.5 < by) or (by <= y + 0.5 < ay):
                    xs.append(ax + (y + 0.5 - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(round(a)), int(round(b))):
                    self.put(x, y, c)

    def paste(self, other, ox, oy):
        if not (isinstance(ox, int) and isinstance(oy, int)):
            for y in range(other.h):
                for x in range(other.w):
                    self.put(ox + x, oy + y, other.get(x, y))
            return
        # Row by row, the part that lies on this canvas.
        xa, xb = max(0, -ox), min(other.w, self.w - ox)
        if xa >= xb:
            return
        for y in range(max(0, -oy), min(other.h, self.h - oy)):
            row = other.px[y * other.w + xa:y * other.w + xb]
            start = (oy + y) * self.w + ox
            self.px[start + xa:start + xb] = [tuple(p) for p in row]

    def save(self, path):
        raw = b"".join(b"\0" + bytes(itertools.chain.from_iterable(self.px[y * self.w:(y + 1) * self.w]))
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def shade(c, f):
    return (min(255, int(c[0] * f)), min(255, int(c[1] * f)), min(255, int(c[2] * f)), c[3])


def stone(w, h, base, seed):
    """A rough stone face: the base colour with a fixed pattern of lighter and darker specks."""
    c = Canvas(w, h, base)
    state = seed
    for y in range(h):
        for x in range(w):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            f = 0.85 + (state >> 16) % 30 / 100
            c.put(x, y, shade(base, f))
    return c


# ---- the world's pictures ----

def light_spot():
    c = Canvas(128, 128)
    for y in range(128):
        for x in range(128):
            d = math.hypot(x - 63.5, y - 63.5) / 64
            a = max(0, 1 - d) ** 1.5
            c.put(x, y, (255, 255, 255, int(255 * a)))
    return c


def line_picture():
    c = Canvas(32, 32)
    for y in range(32):
        a = max(0, 1 - abs(y - 15.5) / 16)
        c.rect(0, y, 32, y + 1, (255, 255, 255, int(255 * a)))
    return c


def order_picture():
    """The order picture: the selection ring (65,65)-(104,86), the large ring (65,0)-(176,63),
    the four corners of a selected building and, in the first 32 columns from row 53, a cell
    outline for each slope (20 rows a slope; the flat one 16)."""
    c = Canvas(256, 256)
    white = (255, 255, 255, 255)
    c.ellipse_ring(65, 65, 104, 86, white, 2)
    c.ellipse_ring(65, 0, 176, 63, white, 3)
    # Corners: bottom (94,109)-(132,126), left (65,90)-(92,114), right (134,90)-(161,114),
    # top (94,90)-(132,107); each a bracket pointing into the building.
    c.line(94, 109, 113, 125, white, 2)
    c.line(113, 125, 131, 109, white, 2)
    c.line(65, 102, 80, 90, white, 2)
    c.line(65, 102, 80, 113, white, 2)
    c.line(160, 102, 145, 90, white, 2)
    c.line(160, 102, 145, 113, white, 2)
    c.line(94, 106, 113, 91, white, 2)
    c.line(113, 91, 131, 106, white, 2)
    for slope in range(10):
        top = 53 if slope == 0 else 53 + 20 * slope
        bottom = 69 if slope == 0 else 73 + 20 * slope
        mid = (top + bottom) / 2
        pts = [(16, top), (31, mid), (16, bottom - 1), (0, mid)]
        for i in range(4):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % 4]
            c.line(ax, ay, bx, by, white)
    return c


def range_ring():
    c = Canvas(128, 128)
    c.ellipse_ring(0, 0, 128, 128, (255, 255, 255, 200), 3)
    return c


def spell_cursor():
    c = Canvas(64, 64)
    c.ellipse_ring(0, 0, 64, 64, (120, 180, 255, 230), 3)
    c.ellipse_ring(20, 20, 44, 44, (120, 180, 255, 160), 2)
    return c


def report_mark():
    c = Canvas(16, 16)
    c.disc(7.5, 7.5, 6, (255, 220, 60, 255))
    c.disc(7.5, 7.5, 3, (200, 40, 20, 255))
    return c


def wall_texture(n):
    c = stone(32, 32, (120 + 8 * n, 110 + 4 * n, 100, 255), 7 * n + 1)
    for y in range(0, 32, 8):
        c.rect(0, y, 32, y + 1, (70, 60, 55, 255))
        off = 0 if (y // 8) % 2 == 0 else 8
        for x in range(off, 32, 16):
            c.rect(x, y, x + 1, y + 8, (70, 60, 55, 255))
    return c


def tree():
    c = Canvas(40, 56)
    c.rect(17, 38, 23, 56, (110, 70, 35, 255))
    for (cx, cy, r, f) in [(20, 18, 14, 0.8), (13, 28, 10, 0.9), (27, 28, 10, 0.95), (20, 26, 11, 1.1)]:
        c.disc(cx, cy, r, shade((40, 120, 45, 255), f))
    return c


def rock():
    c = Canvas(32, 24)
    c.polygon([(3, 22), (6, 9), (14, 3), (24, 5), (30, 14), (28, 22)], (120, 118, 112, 255))
    c.polygon([(14, 3), (24, 5), (20, 12), (10, 10)], (160, 158, 150, 255))
    return c


def wall_piece(style, n):
    base = (150, 140, 125, 255) if style == 1 else (110, 105, 120, 255)
    c = Canvas(32, 40)
    body = stone(24, 30, base, 31 * style + n)
    c.paste(body, 4, 8)
    for i in range(3):
        c.rect(4 + i * 9, 4, 4 + i * 9 + 6, 8, base)
    c.rect(4, 8 + 10 * (n % 3), 28, 9 + 10 * (n % 3), shade(base, 0.6))
    return c


# ---- the GUI's pictures ----

GOLD = (214, 178, 92, 255)
DARK = (40, 30, 24, 255)


def thermometer():
    # As tall as the step from a unit's hit-point bar to its mana bar under it, so that neither
    # bar reaches over the other.
    c = Canvas(100, 6)
    c.frame(0, 0, 100, 6, GOLD)
    return c


def scroll_bar():
    """The scroll bar parts: arrows, thumbs and tracks at the rectangles the bar cuts."""
    c = Canvas(74, 96)
    parts = [(1, 0, 27, 17), (1, 19, 27, 37), (1, 39, 18, 65), (0, 67, 18, 93),
             (45, 0, 72, 17), (45, 19, 72, 37), (20, 39, 38, 65), (20, 67, 38, 93)]
    for i, (x0, y0, x1, y1) in enumerate(parts):
        c.rect(x0, y0, x1, y1, shade(GOLD, 0.7 if i % 2 else 1.0))
        c.frame(x0, y0, x1, y1, DARK)
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        vertical = y1 - y0 > x1 - x0
        first = i < 4
        d = -1 if first else 1
        if vertical:
            c.polygon([(cx - 5, cy - 3 * d), (cx + 5, cy - 3 * d), (cx, cy + 4 * d)][::1], DARK)
        else:
            c.polygon([(cx - 4 * d, cy - 5), (cx - 4 * d, cy + 5), (cx + 4 * d, cy)], DARK)
    for i, (x0, y0, x1, y1) in enumerate([(29, 0, 43, 16), (29, 19, 43, 37), (40, 39, 57, 53), (40, 67, 57, 81)]):
        c.rect(x0, y0, x1, y1, shade(GOLD, 1.1 if i % 2 else 0.9))
        c.frame(x0, y0, x1, y1, DARK)
    c.rect(40, 88, 71, 92, shade(GOLD, 0.5))
    c.rect(59, 39, 63, 70, shade(GOLD, 0.5))
    return c


def hint_frame():
    c = Canvas(32, 32, (30, 24, 20, 220))
    c.frame(0, 0, 32, 32, GOLD)
    return c


def hint_name_frame():
    c = Canvas(64, 16, (60, 44, 30, 230))
    c.frame(0, 0, 64, 16, GOLD)
    return c


def icon_frame(state):
    c = Canvas(40, 40)
    colour = [GOLD, (255, 230, 150, 255), (150, 110, 50, 255)][state]
    c.frame(0, 0, 40, 40, colour, 2)
    return c


def menu_button():
    """The menu buttons' skin: three frames of 200 x 40 stacked, pressed on top, then the mouse
    over the button, then the button at rest."""
    c = Canvas(200, 120)
    for i, f in enumerate([0.7, 1.15, 1.0]):
        face = stone(200, 40, shade((120, 84, 52, 255), f), 11 + i)
        c.paste(face, 0, 40 * i)
        c.frame(0, 40 * i, 200, 40 * i + 40, GOLD, 2)
        c.frame(3, 40 * i + 3, 197, 40 * i + 37, shade(GOLD, 0.6), 1)
    return c


def menu_background():
    c = stone(400, 360, (64, 48, 36, 255), 5)
    c.frame(0, 0, 400, 360, GOLD, 3)
    c.frame(8, 8, 392, 352, shade(GOLD, 0.6), 1)
    for (x, y) in [(8, 8), (392 - 16, 8), (8, 352 - 16), (392 - 16, 352 - 16)]:
        c.rect(x, y, x + 16, y + 16, shade(GOLD, 0.8))
    return c


def loading_background():
    c = Canvas(64, 32)
    for y in range(32):
        c.rect(0, y, 64, y + 1, (20 + y, 16 + y // 2, 12, 255))
    return c


def loading_frame():
    c = Canvas(312, 40, (0, 0, 0, 255))
    c.frame(0, 0, 312, 40, GOLD, 2)
    return c


def loading_bar():
    c = Canvas(64, 32)
    for y in range(32):
        c.rect(0, y, 64, y + 1, shade((200, 120, 40, 255), 0.7 + 0.6 * (1 - abs(y - 16) / 16)))
    return c


# ---- the cursors: frames stacked downward, magenta where nothing is drawn ----

RACE_COLOURS = {"clovek": (230, 200, 120), "barbar": (200, 90, 60), "trpaslik": (200, 150, 90),
                "elf": (140, 210, 120)}
# Where each people's arrow points: the hot spot the program gives its three arrows.
RACE_HOT_SPOTS = {"clovek": (1, 1), "barbar": (10, 10), "trpaslik": (1, 1), "elf": (2, 1)}
ARROW = [(0, 0), (0, 17), (4, 13), (8, 21), (11, 20), (7, 12), (13, 12)]


def arrow(colour, offset=(1, 1), scale=1.0):
    c = Canvas(32, 32, MAGENTA)
    pts = [(offset[0] + x * scale, offset[1] + y * scale) for x, y in ARROW]
    c.polygon(pts, (colour[0], colour[1], colour[2], 255))
    for i in range(len(pts)):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
        c.line(ax, ay, bx, by, (1, 1, 1, 255))
    return c


def stack(frames):
    out = Canvas(frames[0].w, frames[0].h * len(frames), MAGENTA)
    for i, f in enumerate(frames):
        out.paste(f, 0, f.h * i)
    return out


def no_sign(c, cx, cy, r):
    red = (220, 30, 30, 255)
    c.ellipse_ring(int(cx - r), int(cy - r), int(cx + r), int(cy + r), red, 2)
    c.line(cx - r * 0.7, cy - r * 0.7, cx + r * 0.7, cy + r * 0.7, red, 2)


def cursors(out):
    for race, colour in RACE_COLOURS.items():
        hx, hy = RACE_HOT_SPOTS[race]
        stack([arrow(colour, (hx, hy))]).save(f"{out}/PICTURES/CURSORS/{race}-arrow.png")
        stack([arrow(shade(colour + (255,), 0.7)[:3], (hx + 1, hy + 1), 0.9)]).save(
            f"{out}/PICTURES/CURSORS/{race}-arrow-down.png")
        click = [arrow(shade(colour + (255,), 0.6 + 0.05 * i)[:3], (hx + i % 2, hy + i % 2), 1.0 - 0.02 * i)
                 for i in range(8)]
        stack(click).save(f"{out}/PICTURES/CURSORS/{race}-arrow-click.png")
        if race != "clovek":
            c = arrow(colour, (hx, hy))
            no_sign(c, 20, 20, 7)
            stack([c]).save(f"{out}/PICTURES/CURSORS/{race}-arrow-no.png")
    frames = []
    for i in range(16):
        c = Canvas(32, 32, MAGENTA)
        no_sign(c, 16, 16, 8 + (i % 8 if i < 8 else 16 - i) // 2)
        frames.append(c)
    stack(frames).save(f"{out}/PICTURES/CURSORS/barbar-arrow-noclick.png")
    hour = []
    for i in range(8):
        c = Canvas(36, 36, MAGENTA)
        c.polygon([(8, 4), (28, 4), (18, 18)], (230, 200, 120, 255))
        c.polygon([(18, 18), (8, 32), (28, 32)], (230, 200, 120, 255))
        sand = 4 + i * 12 // 7
        c.polygon([(18 - sand / 2, 32 - sand), (18 + sand / 2, 32 - sand), (28, 32), (8, 32)], (160, 110, 40, 255))
        c.frame(6, 2, 30, 4, DARK)
        c.frame(6, 32, 30, 34, DARK)
        hour.append(c)
    stack(hour).save(f"{out}/PICTURES/CURSORS/hodiny.png")
    c = Canvas(24, 24, MAGENTA)
    c.ellipse_ring(2, 0, 18, 16, (230, 230, 230, 255), 2)
    c.line(15, 14, 22, 22, (150, 100, 50, 255), 3)
    stack([c]).save(f"{out}/PICTURES/CURSORS/lupa.png")
    c = Canvas(24, 24, MAGENTA)
    c.polygon([(6, 2), (14, 2), (14, 14), (22, 16), (22, 22), (6, 22)], (120, 80, 40, 255))
    stack([c]).save(f"{out}/PICTURES/CURSORS/bota.png")
    c = Canvas(24, 24, MAGENTA)
    c.line(3, 3, 19, 19, (220, 220, 230, 255), 3)
    c.line(14, 20, 20, 14, (150, 100, 50, 255), 3)
    c.line(3, 19, 19, 3, (220, 220, 230, 255), 3)
    c.line(4, 14, 10, 20, (150, 100, 50, 255), 3)
    stack([c]).save(f"{out}/PICTURES/CURSORS/attack.png")
    frames = []
    for i in range(8):
        c = Canvas(36, 30, MAGENTA)
        no_sign(c, 18, 15, 10 + (i if i < 4 else 7 - i))
        frames.append(c)
    stack(frames).save(f"{out}/PICTURES/CURSORS/zakaz.png")
    frames = []
    for i in range(16):
        c = Canvas(32, 24, MAGENTA)
        c.rect(2, 2, 30, 22, (220, 200, 150, 255))
        c.frame(2, 2, 30, 22, DARK)
        c.line(6, 18, 6 + i, 6 + (i * 7) % 12, (200, 40, 20, 255), 2)
        frames.append(c)
    stack(frames).save(f"{out}/PICTURES/CURSORS/mapa.png")


def main():
    out = sys.argv[1]
    pictures = {
        "PICTURES/flek.png": light_spot,
        "PICTURES/line.png": line_picture,
        "PICTURES/order.png": order_picture,
        "PICTURES/dosah20.png": range_ring,
        "PICTURES/curSpell.png": spell_cursor,
        "pictures/znacka.png": report_mark,
        "PICTURES/objects/strom.png": tree,
        "PICTURES/objects/kamen.png": rock,
        "script/image/teplomerS.png": thermometer,
        "script/image/ScrollBar.png": scroll_bar,
        "pictures/hint2.png": hint_frame,
        "pictures/hint2name.png": hint_name_frame,
        "script/image/ico_out.png": lambda: icon_frame(0),
        "script/image/ico_over.png": lambda: icon_frame(1),
        "script/image/ico_press.png": lambda: icon_frame(2),
        "script/image/button4.png": menu_button,
        "SCRIPT/image/menu.png": menu_background,
        "SCRIPT/image/uvod-screen1280.png": loading_background,
        "script/Progress/InitProgress.png": loading_frame,
        "script/Progress/status.png": loading_bar,
    }
    for n in range(1, 9):
        pictures[f"PICTURES/wall/wall{n:02d}.png"] = (lambda n=n: wall_texture(n))
    for style in (1, 2):
        for n in range(1, 5):
            pictures[f"PICTURES/objects/zed{style}-{n}.png"] = (lambda s=style, n=n: wall_piece(s, n))
    for name, draw in pictures.items():
        draw().save(os.path.join(out, name))
    cursors(out)
    # The world's pictures come with the object and animation rows that name them.
    import json
    import campaign
    import interface
    import movies
    import world
    interface.draw_interface(out)
    campaign.draw_campaign(out)
    movies.draw_movies(out)
    objects, anims = world.draw_world(out)
    with open(os.path.join(out, "rows.json"), "w") as f:
        json.dump({"objects.csv": objects, "anims.csv": anims}, f)


if __name__ == "__main__":
    main()
