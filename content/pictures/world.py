"""The pictures of the world: the people of the two races (six families of eight facings, drawn in
five directions and mirrored for the other three), their buildings with the stages of building,
the deposits, the felled trees, the missiles, and the ground of the five terrain types the maps
use with their transition masks and the water's frames. draw.py calls draw_world."""
import math
import os
import random

from draw import Canvas, shade

CLEAR = (0, 0, 0, 0)
DARK = (30, 24, 18, 255)
SKIN = (224, 180, 140, 255)

# The people's sprites: one frame is 32 x 40, the feet at (16, 36).
UNIT_W, UNIT_H = 32, 40
# The families in the object table, in the order of their offsets from the set's first id, with
# their frame counts: standing, walking, attacking, dying, working, defending.
FAMILIES = [("pos", 1), ("chu", 6), ("uto", 6), ("smr", 6), ("spe", 6), ("obr", 1)]
# The sets of pictures: first object id, race, kind, tunic colour.
UNIT_SETS = [
    (2000, 1, "worker", (170, 140, 90, 255)),
    (2100, 2, "worker", (150, 110, 70, 255)),
    (2200, 1, "warrior", (60, 90, 170, 255)),
    (2300, 1, "archer", (60, 140, 70, 255)),
    (2400, 2, "warrior", (160, 50, 40, 255)),
    (2500, 2, "thrower", (170, 100, 40, 255)),
    # The heroes, the beast form, the summoned spirit and the two units research unlocks.
    (2700, 1, "knight", (200, 200, 220, 255)),
    (2800, 1, "mage", (90, 60, 170, 255)),
    (2900, 2, "knight", (110, 90, 70, 255)),
    (3000, 2, "mage", (60, 130, 120, 255)),
    (3100, 2, "beast", (120, 110, 100, 255)),
    (3200, 1, "spirit", (190, 220, 240, 160)),
    (3300, 1, "spear", (50, 70, 140, 255)),
    (3400, 2, "warrior", (200, 70, 30, 255)),
]
# Facing f points the figure at this angle (0 faces down the screen, turning clockwise).
FACING_DX = [0, -1, -1, -1, 0, 1, 1, 1]
FACING_DY = [1, 1, 0, -1, -1, -1, 0, 1]


def mirrored(c):
    out = Canvas(c.w, c.h)
    for y in range(c.h):
        out.px[y * c.w:(y + 1) * c.w] = [tuple(p) for p in reversed(c.px[y * c.w:(y + 1) * c.w])]
    return out


def figure(kind, tunic, direction, family, frame, frames):
    """One frame of a person facing one of the five drawn directions (0 down, 1 down-left, 2 left,
    3 up-left, 4 up)."""
    c = Canvas(UNIT_W, UNIT_H)
    dx, dy = FACING_DX[direction], FACING_DY[direction]
    t = frame / max(frames - 1, 1)
    if kind == "beast":
        return beast(c, tunic, dx, dy, family, t)
    if family == "smr":
        # Falling over: the figure sinks and lies down.
        lie = t
        c.polygon([(8, 36 - 2 * (1 - lie)), (24, 36 - 2 * (1 - lie)), (24 - 8 * lie, 34 - 20 * (1 - lie)),
                   (8 + 8 * lie, 34 - 20 * (1 - lie))], shade(tunic, 0.8))
        c.disc(16 - 10 * lie, 34 - 22 * (1 - lie) + 2 * lie, 4, SKIN)
        return c
    step = math.sin(t * 2 * math.pi) if family == "chu" else 0.0
    # Legs, body, head.
    c.line(14, 28, 13 - 3 * step, 36, DARK, 2)
    c.line(18, 28, 19 + 3 * step, 36, DARK, 2)
    c.polygon([(10, 16), (22, 16), (21, 29), (11, 29)], tunic)
    c.frame(10, 16, 22, 29, shade(tunic, 0.6))
    c.disc(16, 11, 4.5, SKIN)
    # The face: eyes on the side the figure looks to.
    if dy >= 0:
        c.put(14 + 2 * dx, 11, DARK)
        c.put(18 + 2 * dx, 11, DARK)
    # The arm and what it holds, pointing where the figure faces; a blow swings it.
    swing = math.sin(t * math.pi) if family in ("uto", "spe") else 0.0
    hx, hy = 16 + dx * (6 + 5 * swing), 20 + dy * (3 + 3 * swing) - 4 * swing
    c.line(16, 19, hx, hy, SKIN, 2)
    tool = {"worker": (140, 100, 50, 255), "warrior": (200, 200, 210, 255), "archer": (120, 80, 40, 255),
            "thrower": (150, 150, 160, 255), "knight": (220, 220, 230, 255), "mage": (130, 90, 50, 255),
            "spirit": (230, 240, 255, 200), "spear": (150, 110, 60, 255)}[kind]
    if kind == "knight":
        # A plumed helmet and a long blade.
        c.rect(12, 5, 21, 9, (170, 170, 180, 255))
        c.line(16, 5, 16, 1, (200, 40, 40, 255), 2)
        c.line(hx, hy, hx + dx * 9, hy + dy * 5 - 9, tool, 2)
    elif kind == "mage":
        # A pointed hat and a staff with a glowing head; a cast lights it up.
        c.polygon([(11, 8), (21, 8), (16, -1)], shade(tunic, 0.7))
        c.line(hx, hy + 6, hx, hy - 10, tool, 2)
        c.disc(hx, hy - 11, 3 if family != "spe" else 3 + 2 * swing, (250, 230, 120, 255))
    elif kind == "spirit":
        c.line(hx, hy, hx + dx * 4, hy + dy * 3 - 4, tool, 3)
    elif kind == "spear":
        c.line(hx - dx * 4, hy + 6, hx + dx * 10, hy + dy * 6 - 12, tool, 1)
        c.disc(hx + dx * 10, hy + dy * 6 - 12, 1.5, (210, 210, 220, 255))
    elif kind == "archer":
        c.line(hx - 3 * dy, hy - 3 + 3 * dx, hx + 3 * dy, hy + 3 - 3 * dx, tool, 1)
    elif kind == "worker":
        c.line(hx, hy, hx + dx * 3, hy - 7, tool, 2)
        c.line(hx + dx * 3 - 3, hy - 7, hx + dx * 3 + 3, hy - 7, (110, 110, 120, 255), 2)
    else:
        c.line(hx, hy, hx + dx * 6, hy + dy * 4 - 6, tool, 2)
    if family == "obr":
        c.rect(int(16 + dx * 4) - 3, 17, int(16 + dx * 4) + 3, 25, (120, 80, 40, 255))
    return c


def beast(c, fur, dx, dy, family, t):
    """A wolf on four legs; it lies on its side when it dies."""
    if family == "smr":
        c.polygon([(6, 34), (26, 34), (26 - 4 * t, 30), (6 + 4 * t, 30)], shade(fur, 0.8))
        c.disc(27 - 20 * t, 31, 3.5, fur)
        return c
    step = math.sin(t * 2 * math.pi) if family == "chu" else 0.0
    lunge = math.sin(t * math.pi) * 3 if family in ("uto", "spe") else 0.0
    for x, s in ((9, 1), (13, -1), (19, 1), (23, -1)):
        c.line(x, 28, x + 2 * s * step, 36, shade(fur, 0.6), 2)
    c.polygon([(7, 20), (25, 20), (25, 29), (7, 29)], fur)
    hx, hy = 16 + dx * (9 + lunge), 20 + dy * (3 + lunge)
    c.disc(hx, hy, 4.5, shade(fur, 1.1))
    c.put(int(hx) - 1, int(hy) - 1, (250, 200, 40, 255))
    c.put(int(hx) + 2, int(hy) - 1, (250, 200, 40, 255))
    return c


def person_pictures(out, rows):
    """Writes each facing of each family of each set, and its object-table row."""
    for first, race, kind, tunic in UNIT_SETS:
        for offset, (family, frames) in enumerate(FAMILIES):
            for facing in range(8):
                direction = facing if facing <= 4 else 8 - facing
                strip = Canvas(UNIT_W, UNIT_H * frames)
                for frame in range(frames):
                    f = figure(kind, tunic, direction, family, frame, frames)
                    if facing > 4:
                        f = mirrored(f)
                    strip.paste(f, 0, UNIT_H * frame)
                name = f"objects/lide/{first}-{family}-{facing}"
                strip.save(os.path.join(out, "PICTURES", name + ".png"))
                row = dict(ID=first + 8 * offset + facing, FILENAME=name + ".dds", WIDTH=UNIT_W, HEIGHT=UNIT_H,
                           RELAT_X=16, RELAT_Y=36, ANIM_COUNT=frames, SIZE_LT=1, SIZE_RT=1, SIZE_TOP=1,
                           TYP_UNIT="T")
                if family == "uto":
                    row["FAZE"] = 3
                    if kind in ("archer", "thrower"):
                        row["ID_EFECT"] = 30 if race == 1 else 31
                        row["ANIM_X"] = 2
                        row["ANIM_Y"] = 6
                rows.append(row)


# The buildings: first object id, race, roof and wall colours. Each building has four pictures:
# finished (first), foundation, half built and, for the hall, the same finished picture again.
BUILDING_SETS = [(2600, 1, (150, 60, 40, 255), (200, 180, 140, 255)),
                 (2620, 2, (110, 80, 40, 255), (150, 120, 90, 255))]
# The kinds in the order of their ids (hall, dwelling, barracks, mine): cells a side and picture.
BUILDING_KINDS = [("radnice", 3), ("obydli", 2), ("kasarna", 2), ("dul", 2), ("chram", 3)]


def building_picture(kind, cells, roof, wall, stage):
    """A building on a footprint of cells x cells; stage 0 foundation, 1 half built, 2 finished."""
    w = 32 * cells
    h = 16 * cells + 40
    c = Canvas(w, h)
    base = h - 4
    # The ground plan: a diamond of the footprint.
    ground = [(w / 2, base - 16 * cells), (w, base - 8 * cells), (w / 2, base), (0, base - 8 * cells)]
    c.polygon(ground, (110, 90, 60, 255) if stage < 2 else (90, 80, 60, 255))
    if stage == 0:
        for i in range(0, w, 8):
            c.line(i, base - 8 * cells - 2, i + 4, base - 8 * cells + 2, (80, 60, 40, 255), 1)
        return c
    top = 22 if stage == 2 else 10
    # Walls: the two front faces of a box over the plan.
    left = [(0, base - 8 * cells), (w / 2, base), (w / 2, base - top), (0, base - 8 * cells - top)]
    right = [(w / 2, base), (w, base - 8 * cells), (w, base - 8 * cells - top), (w / 2, base - top)]
    c.polygon(left, wall)
    c.polygon(right, shade(wall, 0.75))
    if stage == 1:
        for x in range(4, w - 4, 10):
            c.line(x, base - 8 * cells - top - 4, x, base - 8 * cells + 8, (120, 90, 50, 255), 2)
        return c
    # The roof and what marks each kind.
    peak = base - 8 * cells - top - 10 * cells
    c.polygon([(0, base - 8 * cells - top), (w / 2, base - top), (w / 2, peak + 8 * cells)], shade(roof, 0.8))
    c.polygon([(w / 2, base - top), (w, base - 8 * cells - top), (w / 2, peak + 8 * cells)], roof)
    c.polygon([(0, base - 8 * cells - top), (w / 2, peak), (w, base - 8 * cells - top), (w / 2, peak + 8 * cells)],
              shade(roof, 1.1))
    door = (60, 40, 25, 255)
    c.rect(int(w / 2) - 5, base - 16, int(w / 2) + 1, base - 3, door)
    if kind == "radnice":
        c.line(w / 2, peak, w / 2, peak - 14, DARK, 1)
        c.polygon([(w / 2, peak - 14), (w / 2 + 10, peak - 11), (w / 2, peak - 8)], (230, 200, 40, 255))
    elif kind == "kasarna":
        c.line(6, base - 8 * cells - 6, 14, base - 8 * cells - 16, (200, 200, 210, 255), 2)
        c.line(14, base - 8 * cells - 6, 6, base - 8 * cells - 16, (200, 200, 210, 255), 2)
    elif kind == "chram":
        # A tower with a glowing window over the hall of heroes.
        c.rect(int(w / 2) - 6, peak - 18, int(w / 2) + 6, peak + 8, shade(wall, 0.9))
        c.polygon([(w / 2 - 8, peak - 18), (w / 2 + 8, peak - 18), (w / 2, peak - 30)], roof)
        c.disc(w / 2, peak - 8, 3, (250, 220, 110, 255))
    elif kind == "dul":
        c.disc(w * 3 / 4, base - 6 * cells, 5, (20, 20, 20, 255))
        c.disc(w / 4, base - 4, 3, (230, 200, 40, 255))
    return c


def building_pictures(out, rows):
    for first, race, roof, wall in BUILDING_SETS:
        for k, (kind, cells) in enumerate(BUILDING_KINDS):
            obj = first + 4 * k
            for n, stage in enumerate((2, 0, 1)):
                name = f"objects/budovy/{kind}{race}-{stage}"
                picture = building_picture(kind, cells, roof, wall, stage)
                picture.save(os.path.join(out, "PICTURES", name + ".png"))
                # The door is one cell in front of the middle of the front edges.
                rows.append(dict(ID=obj + n, FILENAME=name + ".dds", WIDTH=picture.w, HEIGHT=picture.h,
                                 RELAT_X=picture.w // 2, RELAT_Y=picture.h - 4 - 8 * cells, ANIM_COUNT=1,
                                 SIZE_LT=cells, SIZE_RT=cells, SIZE_TOP=2, TYP_BUILD="T", BUILDING="T",
                                 DVERE_LT=cells, DVERE_RT=cells // 2))


def small_things(out, rows):
    """The felled trees (122 to 127: a falling trunk, then stumps fading), the deposits and the
    missiles' pictures."""
    for i in range(6):
        c = Canvas(40, 56)
        if i < 2:
            angle = (i + 1) * 0.6
            c.line(20, 50, 20 + 30 * math.sin(angle), 50 - 30 * math.cos(angle), (110, 70, 40, 255), 4)
            c.disc(20 + 34 * math.sin(angle), 50 - 34 * math.cos(angle), 8, (40, 120, 40, 255))
        c.rect(16, 44, 24, 51, shade((120, 80, 45, 255), 1.0 - 0.08 * i))
        c.rect(17, 44, 23, 46, (190, 160, 110, 255))
        name = f"objects/parez{i + 1}"
        c.save(os.path.join(out, "PICTURES", name + ".png"))
        rows.append(dict(ID=122 + i, FILENAME=name + ".dds", WIDTH=40, HEIGHT=56, RELAT_X=20, RELAT_Y=50,
                         ANIM_COUNT=1, SIZE_LT=1, SIZE_RT=1, SIZE_TOP=1, PRUCHOZI="T", TYP_UNOWN="T"))
    for thing, colour in ((232, (230, 200, 40, 255)), (233, (150, 150, 160, 255))):
        c = Canvas(60, 36)
        rnd = random.Random(thing)
        c.polygon([(30, 4), (58, 18), (30, 32), (2, 18)], (120, 100, 70, 255))
        for _ in range(14):
            c.disc(rnd.randint(14, 46), rnd.randint(10, 26), rnd.randint(2, 4), colour)
        name = f"objects/lozisko{thing}"
        c.save(os.path.join(out, "PICTURES", name + ".png"))
        # The deposit covers a block of 8 x 8 cells: the mine is placed over it.
        rows.append(dict(ID=thing, FILENAME=name + ".dds", WIDTH=60, HEIGHT=36, RELAT_X=30, RELAT_Y=18,
                         ANIM_COUNT=1, SIZE_LT=8, SIZE_RT=8, SIZE_TOP=0, PRUCHOZI="T", TYP_UNOWN="T"))


def missiles(out, anims):
    """Arrow (1), axe (2), the puff of an impact (3) and a falling tree (4); the missiles in eight
    directions."""
    arrow = Canvas(24, 24 * 8)
    axe = Canvas(24, 24 * 8)
    for d in range(8):
        a = d * math.pi / 4
        dx, dy = math.sin(a), -math.cos(a)
        arrow.line(12 - 9 * dx, 24 * d + 12 - 9 * dy, 12 + 9 * dx, 24 * d + 12 + 9 * dy, (120, 80, 40, 255), 1)
        arrow.line(12 + 9 * dx, 24 * d + 12 + 9 * dy, 12 + 6 * dx, 24 * d + 12 + 6 * dy, (220, 220, 230, 255), 2)
        axe.line(12 - 6 * dx, 24 * d + 12 - 6 * dy, 12 + 6 * dx, 24 * d + 12 + 6 * dy, (120, 80, 40, 255), 2)
        axe.disc(12 + 6 * dx, 24 * d + 12 + 6 * dy, 3, (200, 200, 210, 255))
    fall = Canvas(40, 56 * 6)
    for i in range(6):
        angle = i * 0.3
        fall.line(20, 56 * i + 50, 20 + 34 * math.sin(angle), 56 * i + 50 - 34 * math.cos(angle),
                  (110, 70, 40, 255), 4)
        fall.disc(20 + 36 * math.sin(angle), 56 * i + 50 - 36 * math.cos(angle), 9, (40, 120, 40, 255))
    puff = Canvas(32, 32 * 6)
    for i in range(6):
        puff.ellipse_ring(16 - 3 - 2 * i, 32 * i + 16 - 3 - 2 * i, 16 + 3 + 2 * i, 32 * i + 16 + 3 + 2 * i,
                          (230, 220, 200, 255 - 35 * i), 2)
    for n, (picture, name, frames, size, directions) in enumerate(
            ((arrow, "sip", 8, 24, "T"), (axe, "sekera", 8, 24, "T"), (puff, "zasah", 6, 32, ""),
             (fall, "strompada", 6, 40, ""))):
        picture.save(os.path.join(out, "PICTURES", "ANIMS", name + ".png"))
        height = picture.h // frames
        anims.append(dict(ID=n + 1, WIDTH=size, HEIGHT=height, ANIMCOUNT=frames, RELAT_X=size // 2,
                          RELAT_Y=height - 6 if name == "strompada" else height // 2, SMERY=directions,
                          FILENAME=name + ".dds"))


def spell_animations(out, anims):
    """The spells' effects: the bolt in eight directions (5), its burst (6), a glowing ring (7), a
    cloud (8), smoke (9) and a flame (10)."""
    bolt = Canvas(32, 32 * 8)
    for d in range(8):
        a = d * math.pi / 4
        dx, dy = math.sin(a), -math.cos(a)
        px, py = 16 - 12 * dx, 32 * d + 16 - 12 * dy
        for k in range(1, 5):
            x, y = 16 - 12 * dx + 6 * k * dx + 3 * (k % 2) * dy, 32 * d + 16 - 12 * dy + 6 * k * dy - 3 * (k % 2) * dx
            bolt.line(px, py, x, y, (180, 210, 255, 255), 2)
            px, py = x, y
        bolt.disc(16 + 12 * dx, 32 * d + 16 + 12 * dy, 3, (255, 255, 255, 255))
    burst = Canvas(40, 40 * 6)
    for i in range(6):
        for k in range(8):
            a = k * math.pi / 4
            r0, r1 = 3 + 2 * i, 8 + 3 * i
            burst.line(20 + r0 * math.sin(a), 40 * i + 20 + r0 * math.cos(a), 20 + r1 * math.sin(a),
                       40 * i + 20 + r1 * math.cos(a), (200, 220, 255, 255 - 30 * i), 2)
    ring = Canvas(48, 32 * 6)
    for i in range(6):
        g = 180 + 12 * i
        ring.ellipse_ring(24 - 10 - 2 * i, 32 * i + 16 - 5 - i, 24 + 10 + 2 * i, 32 * i + 16 + 5 + i,
                          (g, 255, 150, 230 - 25 * i), 2)
        ring.disc(24, 32 * i + 16 - 4 * i, 2, (255, 255, 200, 230 - 25 * i))
    cloud = Canvas(64, 48 * 6)
    for i in range(6):
        rnd = random.Random(40 + i)
        for _ in range(7):
            cloud.disc(rnd.randint(16, 48), 48 * i + rnd.randint(10, 20), rnd.randint(6, 10), (150, 160, 180, 220))
        for _ in range(6):
            x = rnd.randint(10, 54)
            cloud.line(x, 48 * i + 26, x - 2, 48 * i + 40, (200, 220, 255, 255), 1)
    smoke = Canvas(40, 56 * 6)
    for i in range(6):
        for k in range(4):
            smoke.disc(20 + 4 * math.sin(i + k), 56 * i + 48 - 9 * k - 2 * i, 5 + k + i / 2, (200, 200, 215, 200 - 25 * k))
    flame = Canvas(32, 40 * 6)
    for i in range(6):
        for k, colour in enumerate(((220, 60, 20, 255), (250, 150, 30, 255), (255, 230, 120, 255))):
            h = 26 - 7 * k + 3 * math.sin(i * 1.3 + k)
            flame.polygon([(16 - 9 + 3 * k, 40 * i + 36), (16 + 9 - 3 * k, 40 * i + 36), (16 + math.sin(i), 40 * i + 36 - h)],
                          colour)
    for n, (picture, name, frames, size, directions) in enumerate(
            ((bolt, "blesk", 8, 32, "T"), (burst, "vybuch", 6, 40, ""), (ring, "zare", 6, 48, ""),
             (cloud, "mrak", 6, 64, ""), (smoke, "dym", 6, 40, ""), (flame, "plamen", 6, 32, ""))):
        picture.save(os.path.join(out, "PICTURES", "ANIMS", name + ".png"))
        height = picture.h // frames
        anims.append(dict(ID=n + 5, WIDTH=size, HEIGHT=height, ANIMCOUNT=frames, RELAT_X=size // 2,
                          RELAT_Y=height - 4 if name in ("dym", "plamen") else height // 2, SMERY=directions,
                          FILENAME=name + ".dds"))


# The ground: terrain stem, base colour, speckle colour.
TERRAINS = [("Trava", (70, 130, 50), (95, 160, 60)), ("Les", (40, 90, 35), (25, 60, 25)),
            ("Skala", (120, 115, 105), (90, 85, 80)), ("vodaMelka", (60, 120, 160), (90, 150, 190)),
            ("vodaHluboka", (25, 60, 120), (40, 80, 150))]


def save_rgba(path, w, h, data):
    c = Canvas.__new__(Canvas)
    c.w, c.h = w, h
    c.px = [data[i:i + 4] for i in range(0, len(data), 4)]
    c.save(path)


def ground(base, speck, seed, phase=0.0):
    """A 256 x 256 ground texture: the base colour with soft waves and specks, tiling."""
    rnd = random.Random(seed)
    data = bytearray(256 * 256 * 4)
    waves = [(rnd.randint(1, 4), rnd.randint(1, 4), rnd.random() * 6.28) for _ in range(3)]
    specks = set((rnd.randrange(256), rnd.randrange(256)) for _ in range(900))
    # A wave's value depends on fx * x + fy * y only (below 8 * 256): a table for each wave, of the
    # values the sum below took one by one.
    (ax, ay, _), (bx, by, _), (cx, cy, _) = waves
    ta, tb, tc = ([math.sin(k * math.pi / 128 + p + phase) for k in range(8 * 256)] for fx, fy, p in waves)
    for y in range(256):
        for x in range(256):
            f = 1.0 + 0.06 * (0.0 + ta[ax * x + ay * y] + tb[bx * x + by * y] + tc[cx * x + cy * y])
            c = speck if (x, y) in specks else base
            i = 4 * (y * 256 + x)
            data[i:i + 4] = bytes((min(255, int(c[0] * f)), min(255, int(c[1] * f)), min(255, int(c[2] * f)),
                                   255))
    return data


def mask(index, rotation):
    """A 32 x 32 transition mask: where its alpha is high the overlay's ground shows. The four
    masks cover a corner, a side, three corners and a diagonal half; each rotation turns it by a
    quarter."""
    data = bytearray(32 * 32 * 4)
    for y in range(32):
        for x in range(32):
            u, v = x, y
            for _ in range(rotation):
                u, v = 31 - v, u
            if index == 0:
                d = math.hypot(u, v) / 32
            elif index == 1:
                d = u / 32
            elif index == 2:
                d = 1.0 - math.hypot(31 - u, 31 - v) / 32
            else:
                d = (u + v) / 64
            a = max(0.0, min(1.0, (0.75 - d) * 3))
            i = 4 * (y * 32 + x)
            data[i:i + 4] = bytes((255, 255, 255, int(255 * a)))
    return data


def terrain(out):
    folder = os.path.join(out, "PICTURES", "terains")
    os.makedirs(folder, exist_ok=True)
    for n, (stem, base, speck) in enumerate(TERRAINS):
        for k in range(1, 5):
            save_rgba(os.path.join(folder, f"{stem}_ex_{k}.png"), 256, 256, ground(base, speck, 100 * n + k))
            for m in range(1, 5):
                save_rgba(os.path.join(folder, f"{stem}_ex_p{k}_{m}.png"), 32, 32, mask(m - 1, k - 1))
    for stem, (base, speck) in (("voda-melka-pohyb", TERRAINS[3][1:]), ("voda-hluboka-pohyb", TERRAINS[4][1:])):
        for i in range(8):
            save_rgba(os.path.join(folder, f"{stem}{i:04d}.png"), 256, 256,
                      ground(base, speck, 7, phase=i * math.pi / 4))


def draw_world(out):
    """Draws every world picture into OUT and gives the rows of the object and animation tables
    they need."""
    objects, anims = [], []
    person_pictures(out, objects)
    building_pictures(out, objects)
    small_things(out, objects)
    missiles(out, anims)
    spell_animations(out, anims)
    terrain(out)
    return objects, anims
