#!/usr/bin/env python3
"""Writes the descriptions of the large maps, reka and kriz, with their watch variants, as
FOLDER/reka.txt, reka-ai.txt, kriz.txt and kriz-ai.txt (build.py runs it into the build's folder
and mokmap build turns each into its map files):

    python3 content/maps/makemaps.py FOLDER

The output depends on nothing but this script: the same bytes every run.

reka (128 x 128): two towns, west and east, mirrored across the middle column; a river runs
from north to south between them with three fords, the only ways across. Each town has wood
behind and beside it, a gold deposit inside its building area and another further out; two more
lie at the fords' ends, one on each bank.

kriz (192 x 192): four towns in the four quarters, mirrored across both middles; a river cross
divides the land, each arm with two fords, and each quarter has its wood, its gold deposits and a
pond.

vyprava1, vyprava2 and vyprava3 (64 x 64 each): the three missions of the campaign's first
episode, not mirrored. The console player's knight (a hero) with a few soldiers in the west, a
stream with a ford in the middle, and in the east a post of the other side to destroy: a
dwelling, a barracks with two guards, a town hall with its guards. The knight himself is made
by the mission's script at the map's start.

The map's building area leaves margins (three columns on the left, four on the right, eleven
rows at the top, twenty at the bottom); the mirror axes lie in the middle of what is left, so
that every town has the same room to build.
"""
import os
import sys

TREE = 1
GOLD = 232


class Map:
    def __init__(self, width, height, mirror_x, mirror_y):
        self.w, self.h = width, height
        # The mirror of column x is mirror_x - x, of row y mirror_y - y (an even sum keeps the
        # row's half-cell shift of the staggered grid).
        self.mx, self.my = mirror_x, mirror_y
        self.cells = [["." for _ in range(width)] for _ in range(height)]
        for y in range(height):
            for x in range(width):
                if x < 2 or y < 3 or x >= width - 2 or y >= height - 3:
                    self.cells[y][x] = "#"
        self.things = {}

    def inside(self, x, y):
        return 2 <= x < self.w - 2 and 3 <= y < self.h - 3

    def images(self, x, y, both):
        out = [(x, y), (self.mx - x, y)]
        if both:
            out += [(x, self.my - y), (self.mx - x, self.my - y)]
        return out

    def set(self, x, y, c, both):
        for px, py in self.images(x, y, both):
            if self.inside(px, py):
                self.cells[py][px] = c

    def disc(self, cx, cy, rx, ry, c, both):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
                    self.set(x, y, c, both)

    def wood(self, x0, y0, x1, y1, both):
        """Forest ground over the rectangle, a tree on every other cell of it."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, "F", both)
                if (x + y) % 2 == 0:
                    for px, py in self.images(x, y, both):
                        if self.inside(px, py):
                            self.things[(px, py)] = (TREE, 0)

    def gold(self, x, y, amount, both):
        for px, py in self.images(x, y, both):
            self.things[(px, py)] = (GOLD, amount)

    def clear(self, x0, y0, x1, y1, both):
        """Grass without things (a ford, a town's ground)."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                for px, py in self.images(x, y, both):
                    if self.inside(px, py):
                        self.cells[py][px] = "."
                        self.things.pop((px, py), None)

    def text(self, name, comment, header, units):
        lines = ["# " + l if l else "#" for l in comment.split("\n")]
        lines.append("# Written by content/maps/makemaps.py; built by mokmap build into SCRIPT/maps/%s.map,"
                     " .sav and .nav." % name)
        lines += header
        lines += units
        for (x, y) in sorted(self.things, key=lambda p: (p[1], p[0])):
            thing, amount = self.things[(x, y)]
            lines.append("thing %d %d %d" % (thing, x, y) + (" %d" % amount if amount else ""))
        lines.append("terrain")
        lines += ["".join(row) for row in self.cells]
        return "\n".join(lines) + "\n"


# The people of a race: a worker, a soldier and an archer (or thrower), and the hall, by race.
RACES = {1: dict(worker=61, melee=63, ranged=64, hall=21), 2: dict(worker=71, melee=73, ranged=74, hall=25)}


def town_units(town, owner, race, hx, hy, toward):
    """A hall at (hx, hy) with three workers and two soldiers in front of it (toward: +1 the
    soldiers stand east of the hall, -1 west)."""
    r = RACES[race]
    out = ["building %d %d %d %d hall" % (r["hall"], town, hx, hy)]
    for i in range(3):
        out.append("soldier %d %d %d %d" % (r["worker"], owner, hx - 2 + i, hy + 7))
    out.append("soldier %d %d %d %d" % (r["melee"], owner, hx + 4 * toward, hy + 6))
    out.append("soldier %d %d %d %d" % (r["ranged"], owner, hx + 5 * toward, hy + 6))
    return out


def reka():
    w = h = 128
    # Building columns 3 to 123, rows 11 to 107.
    m = Map(w, h, 126, 118)
    # The river: deep in the middle, shallow at its banks, from the north edge to the south.
    for y in range(3, h - 3):
        for x in range(58, 64):
            m.set(x, y, "=" if x >= 60 else "~", False)
    # Three fords across it.
    for y0, y1 in ((20, 27), (56, 63), (92, 99)):
        m.clear(55, y0, 63, y1, False)
    # Wood: a belt behind each town and two groves beside it.
    m.wood(6, 36, 12, 80, False)
    m.wood(22, 30, 34, 36, False)
    m.wood(22, 84, 34, 90, False)
    m.wood(44, 44, 50, 52, False)
    # Gold: one deposit inside each town's area, one further out, one by the northern and one
    # by the southern ford.
    m.gold(34, 62, 6000, False)
    m.gold(18, 100, 8000, False)
    m.gold(48, 24, 5000, False)
    m.gold(48, 98, 5000, False)
    # Water: a pond south-west of each town, and marsh at the river's mouths.
    m.disc(40, 76, 4, 3, "~", False)
    m.disc(40, 76, 2, 1, "=", False)
    m.disc(61, 8, 6, 3, "b", False)
    m.disc(61, 114, 6, 3, "b", False)
    m.clear(20, 48, 30, 72, False)

    units = town_units(1, 1, 1, 24, 58, 1) + town_units(2, 2, 2, 126 - 24, 58, -1)
    comment = ("reka: two towns, west (race 1) and east (race 2), mirrored across the middle; a river\n"
               "with three fords between them; wood, a gold deposit in each town's area, one further\n"
               "out and two by the fords; a pond by each town.")
    common = ["size %d %d" % (w, h)]
    towns = ["town Horni 1 1", "town Dolni 2 2"]
    play = common + ["view 24 58", "player Sever 1 human 1000", "player Jih 2 computer 1000"] + towns
    watch = common + ["view 64 58", "player Sever 1 computer 1000", "player Jih 2 computer 1000",
                      "player Divak 1 human 0"] + towns
    write("reka", m.text("reka", comment + "\nThe console player holds the west town, a computer player the east.",
                         play, units))
    write("reka-ai", m.text("reka-ai", comment + "\nBoth towns are computer players'; a third, human player without\n"
                            "town or units is the console player and watches.", watch, units))


def kriz():
    w = h = 192
    # Building columns 3 to 187, rows 11 to 171.
    m = Map(w, h, 190, 182)
    both = True
    # The river cross: the arms along the middle column and the middle row.
    for y in range(3, 92):
        for x in range(91, 96):
            m.set(x, y, "=" if 93 <= x <= 94 else "~", both)
    for y in range(86, 92):
        for x in range(2, 96):
            m.set(x, y, "=" if y >= 89 else "~", both)
    # Two fords on each arm of each quarter's border.
    m.clear(88, 26, 96, 32, both)
    m.clear(88, 62, 96, 68, both)
    m.clear(30, 84, 36, 92, both)
    m.clear(64, 84, 70, 92, both)
    # A lake where the arms meet.
    m.disc(95, 91, 8, 5, "=", both)
    # Wood and gold of the north-west quarter (mirrored into the others).
    m.wood(6, 22, 12, 60, both)
    m.wood(20, 14, 40, 18, both)
    m.wood(56, 40, 62, 50, both)
    m.gold(44, 48, 6000, both)
    m.gold(20, 74, 8000, both)
    m.gold(78, 22, 5000, both)
    m.disc(70, 66, 4, 3, "~", both)
    m.disc(70, 66, 2, 1, "=", both)
    m.clear(22, 30, 40, 56, both)

    units = []
    races = (1, 2, 1, 2)
    for i, (x, y, toward) in enumerate(((30, 40, 1), (190 - 30, 40, -1), (30, 182 - 40, 1), (190 - 30, 182 - 40, -1))):
        units += town_units(i + 1, i + 1, races[i], x, y, toward)
    comment = ("kriz: four towns, one in each quarter (races 1, 2, 1, 2 from the north-west, north-east,\n"
               "south-west, south-east), mirrored across both middles; a river cross between the\n"
               "quarters with two fords on each arm; wood, two gold deposits and a pond in each quarter\n"
               "and one deposit by a ford.")
    names = ["Sever", "Jih", "Zapad", "Vychod"]
    towns = ["town %s %d %d" % (t, races[i], i + 1) for i, t in enumerate(["Horni", "Dolni", "Levy", "Pravy"])]
    common = ["size %d %d" % (w, h)]
    play = common + ["view 30 40"] + ["player %s %d %s 1000" % (names[i], races[i], "human" if i == 0 else "computer")
                                      for i in range(4)] + towns
    watch = common + ["view 95 91"] + ["player %s %d computer 1000" % (names[i], races[i]) for i in range(4)] + \
        ["player Divak 1 human 0"] + towns
    write("kriz", m.text("kriz", comment + "\nThe console player holds the north-west town, computer players the\n"
                         "others.", play, units))
    write("kriz-ai", m.text("kriz-ai", comment + "\nAll four towns are computer players'; a fifth, human player\n"
                            "without town or units is the console player and watches.", watch, units))


class Plain(Map):
    """A map drawn as it is, without mirror images."""

    def __init__(self, width, height):
        super().__init__(width, height, 0, 0)

    def images(self, x, y, both):
        return [(x, y)]


def campaign():
    w = h = 64
    header = ["size %d %d" % (w, h), "view 16 22", "player Sever 1 human 1000", "player Jih 2 computer 1000"]
    missions = {
        1: ("vyprava1: the first mission. The knight, a warrior and an archer by the console player's\n"
            "hall in the west; a stream with a ford in the middle; an unguarded dwelling of the other\n"
            "side in the east.",
            ["town Horni 1 1", "town Dolni 2 2", "building 21 1 12 14 hall",
             "soldier 61 1 10 21", "soldier 61 1 11 21",
             "soldier 63 1 17 22", "soldier 64 1 18 22",
             "building 26 2 48 38"]),
        2: ("vyprava2: the second mission. The knight with two warriors and an archer in the west;\n"
            "a barracks of the other side with two guards in the east.",
            ["town Horni 1 1", "town Dolni 2 2",
             "soldier 63 1 17 22", "soldier 63 1 17 23", "soldier 64 1 18 22",
             "building 27 2 48 38", "soldier 73 2 45 43", "soldier 73 2 47 44"]),
        3: ("vyprava3: the third mission. The knight with his men by the console player's hall in the\n"
            "west, an old gold deposit by the ford, and the town hall of the other side in the east\n"
            "with two guards.",
            ["town Horni 1 1", "town Dolni 2 2", "building 21 1 12 14 hall",
             "soldier 61 1 10 21", "soldier 61 1 11 21",
             "soldier 63 1 17 22", "soldier 63 1 17 23", "soldier 64 1 18 22",
             "building 25 2 48 36 hall", "soldier 73 2 45 42", "soldier 74 2 47 43"]),
    }
    for n, (comment, units) in missions.items():
        m = Plain(w, h)
        # The stream from north to south with its ford.
        for y in range(3, h - 3):
            for x in range(30, 33):
                m.set(x, y, "=" if x == 31 else "~", False)
        m.clear(29, 28, 33, 34, False)
        m.wood(4, 30, 10, 44, False)
        m.wood(40, 6, 58, 10, False)
        m.wood(52, 46, 58, 56, False)
        m.gold(22, 12, 4000, False)
        m.gold(36, 36, 3000, False)
        write("vyprava%d" % n, m.text("vyprava%d" % n, comment, header, units))


def write(name, text):
    with open(os.path.join(FOLDER, name + ".txt"), "w", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: makemaps.py FOLDER")
    FOLDER = sys.argv[1]
    reka()
    kriz()
    campaign()
