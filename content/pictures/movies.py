"""The movies, written as uncompressed AVI files (24-bit DIB frames, bottom-up rows, with an
index): pictures/den-noc.avi, the sky of the day-and-night window, one frame for each half hour of
the day (48 frames), pictures/ksichtis.avi, the talking heads of the portrait window, and the
start's three logo videos and intro under intro/ (their sound tracks of the same names are made
by sounds/sounds.py; each video lasts as long as its track). draw.py calls draw_movies."""
import math
import os
import struct


def chunk(fourcc, data):
    out = fourcc + struct.pack("<I", len(data)) + data
    return out + (b"\0" if len(data) & 1 else b"")


def riff_list(kind, data):
    return chunk(b"LIST", kind + data)


def write_avi(path, width, height, frames, micro_per_frame=100000):
    """frames: a list of functions (x, y) -> (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    avih = struct.pack("<10I4I", micro_per_frame, 0, 0, 0x10, len(frames), 0, 1, stride * height, width, height,
                       0, 0, 0, 0)
    strh = b"vids" + b"DIB " + struct.pack("<IHHIIIIIIIIHHHH", 0, 0, 0, 0, micro_per_frame, 1000000, 0,
                                           len(frames), stride * height, 0xFFFFFFFF, 0, 0, 0, width, height)
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 0, 0, 0, 0)
    hdrl = chunk(b"avih", avih) + riff_list(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf))
    movi = b""
    index = b""
    for pixel in frames:
        rows = []
        for y in range(height - 1, -1, -1):
            row = bytearray()
            for x in range(width):
                r, g, b = pixel(x, y)
                row += bytes((b, g, r))
            row += bytes(stride - len(row))
            rows.append(bytes(row))
        data = b"".join(rows)
        index += b"00db" + struct.pack("<III", 0x10, 4 + len(movi), len(data))
        movi += chunk(b"00db", data)
    body = b"AVI " + riff_list(b"hdrl", hdrl) + riff_list(b"movi", movi) + chunk(b"idx1", index)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(chunk(b"RIFF", body))


def sky(half_hour):
    """The sky at a time of day: night blue, dawn, day with the sun's arc, dusk."""
    t = half_hour / 48.0
    light = max(0.0, math.sin((t - 0.25) * 2 * math.pi))
    top = (int(20 + 80 * light), int(25 + 130 * light), int(60 + 170 * light))
    horizon = (int(40 + 200 * light), int(40 + 170 * light), int(70 + 150 * light))
    sun_angle = (t - 0.25) * 2 * math.pi
    sx, sy = 36 - 30 * math.cos(sun_angle), 54 - 44 * math.sin(sun_angle)
    moon_angle = sun_angle + math.pi
    mx, my = 36 - 30 * math.cos(moon_angle), 54 - 44 * math.sin(moon_angle)

    def pixel(x, y):
        if (x - sx) ** 2 + (y - sy) ** 2 < 36:
            return (255, 230, 120)
        if (x - mx) ** 2 + (y - my) ** 2 < 16:
            return (220, 220, 240)
        if y > 46:
            return (int(30 + 60 * light), int(60 + 90 * light), int(20 + 40 * light))
        f = y / 46
        return tuple(int(top[i] * (1 - f) + horizon[i] * f) for i in range(3))
    return pixel


def face(frame):
    """A talking head: the mouth opens and closes."""
    mouth = (0, 2, 4, 2)[frame % 4]

    def pixel(x, y):
        if (x - 67) ** 2 / 44 ** 2 + (y - 70) ** 2 / 56 ** 2 < 1:
            if 52 <= x <= 82 and 98 - mouth <= y <= 100 + mouth:
                return (90, 30, 30)
            if ((x - 52) ** 2 + (y - 58) ** 2 < 16) or ((x - 82) ** 2 + (y - 58) ** 2 < 16):
                return (40, 40, 60)
            return (224, 180, 140)
        if y > 120:
            return (60, 90, 170)
        return (40, 50, 60)
    return pixel


def fade(frame, count, edge=4):
    """The brightness of a frame that fades in over the first frames and out over the last."""
    return max(0.0, min(1.0, frame / edge, (count - 1 - frame) / edge))


def scaled(colour, f):
    return tuple(int(c * f) for c in colour)


# The intro's frame size and rate: the player scales the frames to the screen.
INTRO_W, INTRO_H, INTRO_FPS = 128, 96, 10


def logo_ring(frame, count):
    """The first logo: a golden ring that closes around a spark, on black."""
    f = fade(frame, count)
    closed = min(1.0, frame / (count * 0.6)) * 2 * math.pi
    cx, cy = INTRO_W / 2, INTRO_H / 2

    def pixel(x, y):
        dx, dy = x - cx, y - cy
        r2 = dx * dx + dy * dy
        if 576 <= r2 <= 900 and (math.atan2(dy, dx) + math.pi) <= closed:
            return scaled((230, 190, 80), f)
        if r2 < 30 - 20 * abs(math.sin(frame * 0.7)):
            return scaled((255, 250, 220), f)
        return (0, 0, 0)
    return pixel


def logo_bars(frame, count):
    """The presenting picture: bars rising like the letters of a line, one after another."""
    f = fade(frame, count)

    def pixel(x, y):
        column = (x - 14) // 10
        if 0 <= column < 10 and (x - 14) % 10 < 7:
            height = min(1.0, max(0.0, (frame - column) / 6.0)) * (20 + 8 * ((column * 7) % 3))
            if 60 - height <= y < 60:
                return scaled((200, 200, 220), f)
        if 64 <= y < 66 and 14 <= x < 114:
            return scaled((120, 30, 30), f)
        return (0, 0, 0)
    return pixel


def logo_diamond(frame, count):
    """The second logo: a blue diamond turning, with a light sweeping over it."""
    f = fade(frame, count)
    turn = frame / count * math.pi / 2
    c, s = math.cos(turn), math.sin(turn)
    sweep = -40 + 120 * frame / count

    def pixel(x, y):
        dx, dy = x - INTRO_W / 2, y - INTRO_H / 2
        u, v = dx * c + dy * s, -dx * s + dy * c
        if abs(u) + abs(v) < 34:
            light = 1.6 if abs(u - sweep) < 6 else 1.0
            return scaled((min(255, int(60 * light)), min(255, int(110 * light)), min(255, int(200 * light))), f)
        return (0, 0, 0)
    return pixel


def intro_scene(frame, count):
    """The intro: dawn over hills, a castle on the ridge, the sun rising behind it."""
    f = fade(frame, count, 8)
    t = frame / count
    sun_y = 70 - 40 * t

    def pixel(x, y):
        ridge = 66 + 6 * math.sin(x * 0.07 + 1.0) + 3 * math.sin(x * 0.19)
        castle = 52 <= x < 76 and y >= 50 and (y >= 56 or (x - 52) % 6 < 3)
        tower = 60 <= x < 68 and y >= 40 and (y >= 44 or (x - 60) % 4 < 2)
        if y >= ridge or ((castle or tower) and y < ridge):
            return scaled((20 + int(30 * t), 30 + int(40 * t), 20), f)
        if (x - 90) ** 2 + (y - sun_y) ** 2 < 64:
            return scaled((255, 220, 120), f)
        k = y / INTRO_H
        sky = (int(40 + 160 * t * (1 - k) + 60 * k), int(30 + 120 * t * (1 - k)), int(80 + 100 * t))
        return scaled(tuple(min(255, v) for v in sky), f)
    return pixel


# The start's videos: name, frames (the length of its sound track at 10 frames a second) and the
# drawing of a frame.
INTRO_VIDEOS = [("logo_qarvel", 20, logo_ring), ("presents", 20, logo_bars), ("logo_vistral", 20, logo_diamond),
                ("intro", 60, intro_scene)]


def knight(frame):
    """The knight, the campaign's hero: a helmet with a visor slit over the face, the mouth
    opening and closing below it."""
    plain = face(frame)

    def pixel(x, y):
        if (x - 67) ** 2 / 48 ** 2 + (y - 52) ** 2 / 44 ** 2 < 1 and y < 64:
            if 40 <= x <= 94 and 54 <= y <= 60:
                return (20, 20, 30)
            return (150, 155, 170)
        if 60 <= x <= 74 and 20 <= y <= 64:
            return (170, 175, 190)
        return plain(x, y)
    return pixel


def draw_movies(out):
    write_avi(os.path.join(out, "pictures", "den-noc.avi"), 72, 58, [sky(i) for i in range(48)])
    # Frames 0 to 7 a bare head, 8 to 15 the knight (his person row's face clip).
    write_avi(os.path.join(out, "pictures", "ksichtis.avi"), 134, 146,
              [face(i) for i in range(8)] + [knight(i) for i in range(8)])
    for name, count, draw in INTRO_VIDEOS:
        write_avi(os.path.join(out, "intro", name + ".avi"), INTRO_W, INTRO_H, [draw(i, count) for i in range(count)],
                  1000000 // INTRO_FPS)
