"""The in-game interface's pictures for the two races in play: the bars around the view with their
speed and menu buttons, the order and panel icons, the papers' backgrounds, the progress bars and
the unit and building icons of the rule rows. Pictures saved as NAME.bmp.png become BMP surfaces,
the others 4444 textures. draw.py calls draw_interface."""
import os

from draw import Canvas, shade

MAGENTA = (255, 0, 255, 255)
DARK = (30, 24, 18, 255)
GOLD = (230, 200, 40, 255)

# The bar sets by the race's file prefix: bar colour, trim colour, top height, bottom height, the
# day-and-night window, the minimap, the portrait and the button grid (columns, rows) of the
# bottom bar, in the bars' own 1280-wide pixels.
BARS = {
    "human": ((120, 85, 50, 255), (200, 170, 110, 255), 70, 290, (9, 9, 71, 58), (44, 53, 235, 222),
              (354, 73, 134, 145), (424, 515, 606, 696), (16, 106, 191)),
    "barbar": ((95, 70, 55, 255), (170, 120, 80, 255), 64, 320, (4, 7, 78, 55), (49, 107, 231, 263),
               (349, 107, 138, 150), (424, 516, 605, 698), (47, 135, 220)),
}


def wood(w, h, colour, seed):
    c = Canvas(w, h, colour)
    for y in range(0, h, 3):
        f = 0.9 + 0.1 * ((y * 7 + seed) % 5) / 4
        c.rect(0, y, w, y + 1, shade(colour, f))
    return c


def bevel(c, x0, y0, x1, y1, trim):
    c.frame(x0, y0, x1, y1, shade(trim, 1.2), 2)
    c.frame(x0 + 2, y0 + 2, x1 - 2, y1 - 2, shade(trim, 0.6), 1)


def bars(out):
    folder = os.path.join(out, "script", "1280x1024")
    for prefix, (colour, trim, top_h, bottom_h, day, minimap, portrait, columns, rows) in BARS.items():
        top = wood(1280, top_h, colour, 1)
        bevel(top, 0, 0, 1280, top_h, trim)
        x, y, w, h = day
        top.rect(x, y, x + w, y + h, DARK)
        bevel(top, x - 2, y - 2, x + w + 2, y + h + 2, trim)
        # The counters' places: units, raw material, money, population.
        for cx in (110, 240, 540, 780):
            top.rect(cx, 8, cx + 110, top_h - 12, shade(colour, 0.6))
        top.save(os.path.join(folder, f"{prefix}1.bmp.png"))
        # The bottom bar: keyed out above its frame, so the view shows through.
        bottom = Canvas(1280, bottom_h, MAGENTA)
        body = wood(1280, bottom_h - 30, colour, 2)
        bottom.paste(body, 0, 30)
        bevel(bottom, 0, 30, 1280, bottom_h, trim)
        left, t, right, b = minimap
        bottom.rect(left, t, right, b, DARK)
        bevel(bottom, left - 3, t - 3, right + 3, b + 3, trim)
        x, y, w, h = portrait
        bottom.rect(x, y, x + w, y + h, DARK)
        bevel(bottom, x - 3, y - 3, x + w + 3, y + h + 3, trim)
        for cx in columns:
            for ry in rows:
                bottom.rect(cx, ry + 30, cx + 80, ry + 110, shade(colour, 0.55))
        bottom.save(os.path.join(folder, f"{prefix}2.bmp.png"))
        for name, label in (("speed", "speed"), ("menu", "menu")):
            for state in (0, 1):
                b = wood(190, 30, shade(trim, 0.8 if state else 1.0), 3)
                bevel(b, 0, 0, 190, 30, trim)
                if label == "speed":
                    for i in range(3):
                        b.polygon([(70 + 16 * i, 8), (84 + 16 * i, 15), (70 + 16 * i, 22)], DARK)
                else:
                    for i in range(3):
                        b.rect(75, 8 + 6 * i, 115, 11 + 6 * i, DARK)
                b.save(os.path.join(folder, f"{prefix}-{name}{state}.bmp.png"))
    for name in ("pasek1280-up2", "pasek1280-down2"):
        Canvas(1280, 96, (0, 0, 0, 255)).save(os.path.join(folder, name + ".bmp.png"))


def icon_base(size=55, colour=(90, 80, 70, 255)):
    c = Canvas(size, size, colour)
    c.frame(0, 0, size, size, shade(colour, 1.5), 2)
    c.frame(2, 2, size - 2, size - 2, shade(colour, 0.6), 1)
    return c


def order_icons(out):
    """The order buttons and the panels' small icons, each a sign on a framed plate."""
    folder = os.path.join(out, "script", "ikony")
    light = (235, 230, 220, 255)
    red = (200, 40, 30, 255)

    def boot(c):
        c.polygon([(18, 12), (30, 12), (30, 32), (42, 36), (42, 44), (18, 44)], (120, 80, 40, 255))

    def sword(c):
        c.line(14, 42, 40, 14, light, 4)
        c.line(12, 32, 24, 44, (150, 100, 50, 255), 3)

    def bow(c):
        c.ellipse_ring(14, 10, 40, 46, (150, 100, 50, 255), 3)
        c.rect(14, 10, 27, 46, (90, 80, 70, 255))
        c.line(27, 10, 27, 46, light, 1)
        c.line(12, 28, 42, 28, light, 2)

    def shield(c):
        c.polygon([(14, 12), (41, 12), (41, 30), (27, 44), (14, 30)], (60, 90, 170, 255))
        c.frame(14, 12, 41, 30, light, 2)

    def circle_arrow(c):
        c.ellipse_ring(12, 12, 43, 43, light, 3)
        c.polygon([(38, 10), (46, 20), (34, 22)], light)

    def letter_i(c):
        c.disc(27, 15, 4, light)
        c.rect(24, 22, 31, 44, light)

    def hammer(c):
        c.line(16, 42, 34, 20, (150, 100, 50, 255), 4)
        c.rect(26, 10, 44, 22, (160, 160, 170, 255))

    def house(c, n):
        c.polygon([(12, 28), (27, 12), (42, 28)], (150, 60, 40, 255))
        c.rect(16, 28, 38, 44, (200, 180, 140, 255))
        for i in range(n):
            c.rect(20 + 10 * i, 34, 25 + 10 * i, 44, DARK)

    def flag(c):
        c.line(18, 44, 18, 10, light, 2)
        c.polygon([(18, 10), (40, 16), (18, 24)], red)

    def two_arrows(c):
        c.polygon([(10, 20), (30, 20), (30, 14), (42, 24), (30, 34), (30, 28), (10, 28)], light)
        c.polygon([(44, 36), (24, 36), (24, 42), (12, 32), (24, 22), (24, 30), (44, 30)], (150, 200, 150, 255))

    def anchor(c):
        c.line(27, 12, 27, 44, light, 3)
        c.ellipse_ring(14, 30, 41, 48, light, 3)
        c.rect(12, 26, 43, 30, (90, 80, 70, 255))

    def cross(c):
        c.line(14, 14, 41, 41, red, 5)
        c.line(41, 14, 14, 41, red, 5)

    def point(c):
        c.disc(27, 27, 9, GOLD)
        c.ellipse_ring(10, 10, 45, 45, GOLD, 2)

    def design(c):
        c.rect(14, 12, 40, 44, light)
        for i in range(4):
            c.line(18, 18 + 6 * i, 36, 18 + 6 * i, DARK, 1)

    def blade(c):
        c.line(14, 42, 42, 14, light, 5)

    def bones(c):
        c.line(14, 14, 41, 41, light, 4)
        c.line(41, 14, 14, 41, light, 4)

    def iron(c):
        c.rect(14, 22, 42, 34, (150, 150, 160, 255))

    def coins(c):
        for i in range(3):
            c.disc(20 + 8 * i, 32 - 4 * i, 7, GOLD)

    def people(c):
        for i in range(3):
            c.disc(16 + 11 * i, 20, 4, (224, 180, 140, 255))
            c.rect(13 + 11 * i, 26, 20 + 11 * i, 40, (60, 90, 170, 255))

    def note(c, mark):
        c.rect(14, 10, 40, 46, (240, 230, 200, 255))
        for i in range(4):
            c.line(18, 18 + 7 * i, 36, 18 + 7 * i, DARK, 1)
        if mark:
            c.disc(38, 12, 5, red)

    signs = {"presun": boot, "attack": sword, "arrow": bow, "Obrana": shield, "Patrol": circle_arrow,
             "info": letter_i, "work": hammer, "postavit": lambda c: house(c, 1), "postavit2": lambda c: house(c, 2),
             "Okupation": flag, "Convertion": two_arrows, "Vylodit": anchor, "cancel": cross, "point": point,
             "navrh-jednotky": design, "UtocneCislo": blade, "ObranneCislo": shield, "Populace": people,
             "Kosti": bones, "Zelezo": iron, "Zlato": coins, "Note": lambda c: note(c, False),
             "Note1": lambda c: note(c, True), "Tutorial": letter_i, "Tutorial1": lambda c: (letter_i(c), point(c))}
    for name, sign in signs.items():
        c = icon_base()
        sign(c)
        c.save(os.path.join(folder, name + ".bmp.png"))
    for name, colour in (("ramecek", GOLD), ("ramecek2", (220, 220, 230, 255))):
        c = Canvas(66, 66)
        c.frame(0, 0, 66, 66, colour, 3)
        c.save(os.path.join(folder, name + ".png"))
    c = Canvas(24, 24)
    c.disc(12, 12, 9, (120, 200, 255, 255))
    c.save(os.path.join(folder, "Vlivy.png"))


def unit_icons(out):
    """The icons the rule rows name (pictures/<Ikon_File>) and the fall-back "no.bmp"."""
    folder = os.path.join(out, "pictures")
    tunics = {"delnik1": (170, 140, 90, 255), "bojovnik1": (60, 90, 170, 255), "lucistnik1": (60, 140, 70, 255),
              "delnik2": (150, 110, 70, 255), "bojovnik2": (160, 50, 40, 255), "vrhac2": (170, 100, 40, 255),
              "rytir1": (200, 200, 220, 255), "mag1": (90, 60, 170, 255), "vlkodlak2": (110, 90, 70, 255),
              "saman2": (60, 130, 120, 255), "vlk2": (120, 110, 100, 255), "duch": (190, 220, 240, 255),
              "kopinik1": (50, 70, 140, 255), "berserkr2": (200, 70, 30, 255),
              "zbrojnos1": (150, 110, 70, 255), "sekernik2": (120, 100, 80, 255)}
    for name, tunic in tunics.items():
        c = icon_base(55, (70, 90, 110, 255))
        c.disc(27, 17, 8, (224, 180, 140, 255))
        c.polygon([(15, 28), (39, 28), (42, 52), (12, 52)], tunic)
        c.save(os.path.join(folder, name + ".bmp.png"))
    roofs = {1: (150, 60, 40, 255), 2: (110, 80, 40, 255)}
    for race, roof in roofs.items():
        for kind, windows in (("radnice", 3), ("obydli", 1), ("kasarna", 2), ("dul", 0),
                              ("chram" if race == 1 else "svatyne", 1)):
            c = icon_base(55, (70, 110, 70, 255))
            c.polygon([(8, 28), (27, 10), (46, 28)], roof)
            c.rect(12, 28, 42, 48, (200, 180, 140, 255))
            for i in range(windows):
                c.rect(16 + 9 * i, 33, 21 + 9 * i, 40, DARK)
            if kind == "dul":
                c.disc(27, 40, 6, DARK)
                c.disc(40, 46, 3, GOLD)
            if kind in ("chram", "svatyne"):
                c.rect(23, 4, 31, 28, (200, 180, 140, 255))
                c.disc(27, 12, 3, GOLD)
            c.save(os.path.join(folder, f"{kind}{race}.bmp.png"))
    c = icon_base(55)
    c.line(14, 14, 41, 41, (120, 110, 100, 255), 3)
    c.save(os.path.join(folder, "no.bmp.png"))
    c = icon_base(55)
    c.ellipse_ring(12, 18, 43, 38, (230, 230, 230, 255), 2)
    c.disc(27, 28, 5, DARK)
    c.save(os.path.join(folder, "vliv", "pozorovatel.bmp.png"))


def glyph_icon(colour, shape, accent):
    """A 55 x 55 icon of one of the rows the heroes use: a shape in the accent colour on a ground."""
    c = icon_base(55, colour)
    if shape == "bolt":
        c.line(32, 8, 22, 27, accent, 3)
        c.line(22, 27, 33, 27, accent, 3)
        c.line(33, 27, 21, 47, accent, 3)
    elif shape == "cross":
        c.rect(23, 10, 32, 45, accent)
        c.rect(10, 23, 45, 32, accent)
    elif shape == "ring":
        c.ellipse_ring(10, 10, 45, 45, accent, 3)
        c.disc(27, 27, 6, accent)
    elif shape == "cloud":
        for x, y, r in ((20, 22, 9), (32, 20, 10), (38, 27, 7), (16, 29, 7)):
            c.disc(x, y, r, accent)
        for x in (18, 26, 34):
            c.line(x, 36, x - 3, 47, (200, 220, 255, 255), 2)
    elif shape == "ghost":
        c.disc(27, 22, 11, accent)
        c.rect(16, 22, 39, 44, accent)
        c.disc(23, 21, 2, DARK)
        c.disc(31, 21, 2, DARK)
    elif shape == "flame":
        c.polygon([(15, 46), (40, 46), (28, 8)], accent)
        c.polygon([(21, 46), (34, 46), (28, 24)], GOLD)
    elif shape == "fist":
        c.rect(17, 18, 38, 38, accent)
        c.rect(17, 14, 38, 18, shade(accent, 0.8))
    elif shape == "claw":
        for x in (16, 25, 34):
            c.line(x, 12, x + 6, 44, accent, 3)
    elif shape == "arrows":
        c.line(12, 27, 43, 27, accent, 3)
        c.polygon([(43, 20), (50, 27), (43, 34)], accent)
        c.polygon([(12, 20), (5, 27), (12, 34)], accent)
    elif shape == "sun":
        c.disc(27, 27, 9, accent)
        for k in range(8):
            import math
            a = k * math.pi / 4
            c.line(27 + 12 * math.sin(a), 27 + 12 * math.cos(a), 27 + 19 * math.sin(a), 27 + 19 * math.cos(a), accent, 2)
    elif shape == "heart":
        c.disc(20, 22, 8, accent)
        c.disc(34, 22, 8, accent)
        c.polygon([(12, 25), (42, 25), (27, 44)], accent)
    elif shape == "drop":
        c.disc(27, 33, 11, accent)
        c.polygon([(17, 30), (37, 30), (27, 9)], accent)
    elif shape == "coat":
        c.polygon([(14, 12), (41, 12), (44, 46), (11, 46)], accent)
        c.line(27, 12, 27, 46, DARK, 1)
    elif shape == "sword":
        c.line(14, 42, 40, 12, accent, 3)
        c.line(14, 30, 26, 44, (140, 100, 50, 255), 3)
    elif shape == "greatsword":
        c.line(10, 46, 44, 8, accent, 5)
        c.line(10, 32, 24, 46, (140, 100, 50, 255), 3)
    elif shape == "shield":
        c.polygon([(12, 10), (43, 10), (43, 28), (27, 46), (12, 28)], accent)
        c.line(27, 10, 27, 44, DARK, 1)
    elif shape == "axe":
        c.line(18, 46, 36, 10, (140, 100, 50, 255), 3)
        c.polygon([(30, 12), (44, 14), (40, 28), (33, 22)], accent)
    elif shape == "greataxe":
        c.line(14, 48, 40, 8, (140, 100, 50, 255), 4)
        c.polygon([(30, 8), (48, 10), (44, 32), (35, 24)], accent)
        c.polygon([(32, 22), (20, 14), (24, 30)], accent)
    elif shape == "hammer":
        c.line(18, 44, 34, 16, (140, 100, 50, 255), 3)
        c.rect(26, 8, 44, 20, accent)
    elif shape == "spear":
        c.line(12, 46, 40, 12, (140, 100, 50, 255), 2)
        c.polygon([(38, 8), (46, 6), (44, 16)], accent)
    elif shape == "star":
        c.polygon([(27, 6), (33, 22), (49, 22), (36, 32), (41, 48), (27, 38), (13, 48), (18, 32), (5, 22), (21, 22)],
                  accent)
    elif shape == "book":
        c.rect(12, 12, 43, 44, accent)
        c.line(27, 12, 27, 44, DARK, 2)
    return c


# Spells, items, perks, research, restores and auras: the file (under pictures/), its ground and shape.
ROW_ICONS = [
    ("kouzla/leceni", (40, 90, 50, 255), "cross", (240, 240, 240, 255)),
    ("kouzla/slabost", (70, 40, 80, 255), "ring", (180, 90, 220, 255)),
    ("kouzla/kroupy", (50, 60, 90, 255), "cloud", (220, 225, 235, 255)),
    ("kouzla/duch", (40, 50, 70, 255), "ghost", (200, 225, 245, 255)),
    ("kouzla/blesk", (30, 40, 80, 255), "bolt", (200, 220, 255, 255)),
    ("kouzla/sila", (90, 50, 30, 255), "fist", (230, 180, 120, 255)),
    ("kouzla/ohen", (80, 30, 20, 255), "flame", (230, 80, 30, 255)),
    ("kouzla/dest", (40, 60, 80, 255), "cloud", (150, 160, 180, 255)),
    ("kouzla/premena", (70, 60, 40, 255), "claw", (220, 210, 190, 255)),
    ("kouzla/navrat", (60, 60, 60, 255), "arrows", (230, 200, 150, 255)),
    ("kouzla/svetlo", (60, 60, 30, 255), "sun", (250, 240, 150, 255)),
    ("kouzla/obraceni", (50, 30, 60, 255), "arrows", (200, 120, 230, 255)),
    ("kouzla/vir", (50, 60, 70, 255), "ring", (200, 200, 210, 255)),
    ("predmety/kabat", (70, 60, 50, 255), "coat", (150, 110, 70, 255)),
    ("predmety/mec", (50, 50, 60, 255), "sword", (210, 210, 220, 255)),
    ("predmety/obourucak", (50, 50, 60, 255), "greatsword", (220, 220, 235, 255)),
    ("predmety/stit", (50, 50, 60, 255), "shield", (60, 90, 170, 255)),
    ("predmety/kozich", (70, 60, 50, 255), "coat", (120, 100, 80, 255)),
    ("predmety/sekera", (50, 50, 60, 255), "axe", (200, 200, 210, 255)),
    ("predmety/pavesa", (50, 50, 60, 255), "shield", (160, 50, 40, 255)),
    ("predmety/bradatice", (50, 50, 60, 255), "greataxe", (200, 200, 210, 255)),
    ("perky/sila", (90, 40, 30, 255), "fist", (230, 160, 110, 255)),
    ("perky/sila2", (110, 40, 30, 255), "fist", (250, 190, 120, 255)),
    ("perky/kuze", (50, 60, 40, 255), "shield", (170, 160, 120, 255)),
    ("perky/kuze2", (50, 70, 40, 255), "shield", (200, 190, 140, 255)),
    ("perky/moudrost", (30, 40, 90, 255), "book", (120, 150, 230, 255)),
    ("perky/moudrost2", (30, 40, 110, 255), "book", (160, 190, 250, 255)),
    ("perky/vudce", (90, 70, 20, 255), "star", GOLD),
    ("vyzkum/kovani", (70, 50, 40, 255), "hammer", (190, 190, 200, 255)),
    ("vyzkum/kovani2", (90, 50, 40, 255), "hammer", (230, 210, 120, 255)),
    ("vyzkum/zbroj", (60, 60, 70, 255), "shield", (190, 190, 200, 255)),
    ("vyzkum/kopinici", (40, 50, 80, 255), "spear", (210, 210, 220, 255)),
    ("vyzkum/berserkri", (80, 40, 30, 255), "axe", (230, 120, 60, 255)),
    ("vyzkum/obourucak", (60, 50, 70, 255), "greatsword", (230, 210, 120, 255)),
    ("vyzkum/bradatice", (60, 50, 70, 255), "greataxe", (230, 210, 120, 255)),
    ("vyzkum/svetlo", (60, 60, 30, 255), "sun", (250, 240, 150, 255)),
    ("vyzkum/ohen", (80, 30, 20, 255), "flame", (230, 80, 30, 255)),
    ("obnovy/leceni", (40, 90, 50, 255), "heart", (220, 60, 60, 255)),
    ("obnovy/mana", (30, 40, 90, 255), "drop", (90, 140, 250, 255)),
    ("obnovy/boure", (40, 60, 80, 255), "cloud", (150, 160, 180, 255)),
    ("obnovy/sila", (100, 40, 30, 255), "fist", (240, 190, 90, 255)),
    ("vliv/svetlo", (60, 60, 30, 255), "sun", (250, 240, 150, 255)),
    ("vliv/vudce", (90, 70, 20, 255), "star", (230, 120, 60, 255)),
]


def row_icons(out):
    folder = os.path.join(out, "pictures")
    for name, ground, shape, accent in ROW_ICONS:
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        glyph_icon(ground, shape, accent).save(os.path.join(folder, name + ".bmp.png"))


def portraits(out):
    """The heroes' faces for their papers: 90 x 110, head and shoulders."""
    folder = os.path.join(out, "PICTURES", "portrety")
    os.makedirs(folder, exist_ok=True)
    for name, ground, tunic, hair, mark in (
            ("rytir", (70, 80, 110, 255), (200, 200, 220, 255), (120, 80, 40, 255), "helmet"),
            ("mag", (50, 40, 90, 255), (90, 60, 170, 255), (220, 220, 230, 255), "hat"),
            ("vlkodlak", (80, 60, 40, 255), (110, 90, 70, 255), (60, 50, 40, 255), "fur"),
            ("saman", (40, 80, 70, 255), (60, 130, 120, 255), (40, 30, 20, 255), "feather")):
        c = Canvas(90, 110, ground)
        c.polygon([(10, 110), (80, 110), (70, 78), (20, 78)], tunic)
        c.disc(45, 50, 24, (224, 180, 140, 255))
        c.disc(36, 46, 3, DARK)
        c.disc(54, 46, 3, DARK)
        c.line(38, 62, 52, 62, (150, 80, 70, 255), 2)
        if mark == "helmet":
            c.rect(20, 18, 70, 36, (170, 170, 185, 255))
            c.line(45, 18, 45, 4, (200, 40, 40, 255), 4)
        elif mark == "hat":
            c.polygon([(14, 34), (76, 34), (45, 0)], tunic)
            c.line(35, 70, 45, 96, hair, 6)
            c.line(55, 70, 45, 96, hair, 6)
        elif mark == "fur":
            c.polygon([(18, 34), (30, 10), (38, 30)], hair)
            c.polygon([(52, 30), (60, 10), (72, 34)], hair)
            c.disc(36, 46, 3, (250, 200, 40, 255))
            c.disc(54, 46, 3, (250, 200, 40, 255))
        else:
            c.rect(22, 24, 68, 32, hair)
            c.line(66, 28, 80, 6, (230, 230, 230, 255), 3)
        c.frame(0, 0, 90, 110, shade(ground, 1.5), 2)
        c.save(os.path.join(folder, name + ".bmp.png"))


def papers(out):
    """The backgrounds of the interface's papers and its small pictures."""
    folder = os.path.join(out, "script", "image")
    parchment = (225, 205, 160, 255)
    for name, w, h in (("Informace", 520, 420), ("NavrhJednotky", 760, 540), ("campaign", 800, 600),
                       ("paper", 400, 300), ("IkonForWork", 66, 66), ("IkonForHero", 66, 66), ("time", 120, 40)):
        c = Canvas(w, h, parchment if w > 100 else (90, 80, 70, 255))
        c.frame(0, 0, w, h, (120, 85, 50, 255), 4)
        c.save(os.path.join(folder, name + ".bmp.png"))
    for name, sign in (("add", True), ("sub", False)):
        c = Canvas(24, 24, (90, 80, 70, 255))
        c.rect(5, 10, 19, 14, (235, 230, 220, 255))
        if sign:
            c.rect(10, 5, 14, 19, (235, 230, 220, 255))
        c.save(os.path.join(folder, name + ".bmp.png"))
    # Three stacked frames of the panels' buttons: pressed, over, normal (button4, the menus' skin,
    # is draw.py's).
    for n in range(1, 4):
        c = Canvas(120, 120)
        for i, f in enumerate((0.7, 1.2, 1.0)):
            c.rect(0, 40 * i, 120, 40 * i + 40, shade((120, 85, 50, 255), f))
            c.frame(0, 40 * i, 120, 40 * i + 40, (200, 170, 110, 255), 2)
        c.save(os.path.join(folder, f"button{n}.png"))
    c = Canvas(64, 64 * 33)
    for i in range(33):
        c.ellipse_ring(4, 64 * i + 4, 60, 64 * i + 60, (120, 200, 255, 255 - 6 * i), 3)
    c.save(os.path.join(folder, "aktivni-kouzlo.png"))
    for name in ("delici_cara", "delici_cara2"):
        c = Canvas(300, 4, (200, 170, 110, 255))
        c.save(os.path.join(folder, name + ".png"))
    for name in ("progres-up", "progres-down", "hromadna-vyroba"):
        c = Canvas(32, 32, (120, 85, 50, 255))
        c.frame(0, 0, 32, 32, (200, 170, 110, 255), 2)
        c.save(os.path.join(folder, name + ".png"))
    # The frame laid over the unit information paper's portrait: it stands at (41, 35) and leaves
    # the portrait's 90 x 100 at (62, 56) open.
    c = Canvas(132, 142)
    c.frame(0, 0, 132, 142, (120, 85, 50, 255), 21)
    c.frame(0, 0, 132, 142, (200, 170, 110, 255), 3)
    c.frame(18, 18, 114, 124, (70, 50, 30, 255), 3)
    c.save(os.path.join(folder, "mask-xicht.png"))
    # The frame over the perk and the spell trees' picture: it stands at (265, 45) and leaves the
    # perk's 79 x 88 at (287, 67) open (the spell tree draws it at 130 x 116 around its picture).
    c = Canvas(123, 132)
    c.frame(0, 0, 123, 132, (120, 85, 50, 255), 22)
    c.frame(0, 0, 123, 132, (200, 170, 110, 255), 3)
    c.frame(19, 19, 104, 113, (70, 50, 30, 255), 3)
    c.save(os.path.join(folder, "mask-perk.png"))
    # The unit designer's frames: the design picture's (at (425, 53) around its 200 x 270 at
    # (438, 63)), an item place's (the 45 x 48 button at (17, 16) in it) and the cover over an
    # item's picture (open in the middle, so the picture shows through).
    c = Canvas(226, 296)
    c.frame(0, 0, 226, 296, (120, 85, 50, 255), 13)
    c.frame(0, 0, 226, 296, (200, 170, 110, 255), 3)
    c.save(os.path.join(folder, "mask-navrh.png"))
    c = Canvas(79, 80)
    c.frame(0, 0, 79, 80, (120, 85, 50, 255), 16)
    c.frame(14, 13, 65, 67, (200, 170, 110, 255), 3)
    c.save(os.path.join(folder, "mask-zbrane.png"))
    c = Canvas(45, 48)
    c.frame(0, 0, 45, 48, (70, 50, 30, 255), 2)
    c.save(os.path.join(folder, "mask-zbraneB.png"))
    # The progress bars: a frame whose inner rectangle (46, 8)-(264, 30) the fill covers.
    progress = os.path.join(out, "script", "progress")
    for name in ("progress-zkusenost", "progress-vycvik", "progress-mana"):
        c = Canvas(310, 38, (120, 85, 50, 255))
        c.frame(0, 0, 310, 38, (200, 170, 110, 255), 3)
        c.rect(46, 8, 264, 30, (30, 24, 18, 255))
        c.save(os.path.join(progress, name + ".png"))
    for name, colour in (("zelena", (40, 180, 40, 255)), ("oranzova", (230, 140, 30, 255)),
                         ("fialova", (150, 60, 180, 255)), ("modra", (50, 90, 210, 255))):
        Canvas(218, 22, colour).save(os.path.join(progress, name + ".png"))


# The designs of each race: its folder, its armour, weapon, two-handed weapon and shield by their
# design codes (the items' `TEXT`), and the colours they are drawn in.
DESIGN_RACES = [("clovek", "kabat", "mec", "obourucak", "stit", (150, 110, 70, 255), (60, 90, 170, 255)),
                ("barbar", "kozich", "sekera", "bradatice", "pavesa", (120, 100, 80, 255), (160, 50, 40, 255))]


def designs(out):
    """The unit designer's pictures of a soldier as equipped: "<race>" bare, then "+" and the code
    of the armour, the weapon and the shield that it wears, in that order; a two-handed weapon
    takes no shield. A combination with no picture is refused by the designer, and those of the
    heroes' equipment (armour, weapon and shield; armour and two-handed weapon) have none, so that
    no design stands for a hero."""
    for race, armour, weapon, great, shield, coat, mark in DESIGN_RACES:
        folder = os.path.join(out, "pictures", race, "navrh")
        os.makedirs(folder, exist_ok=True)
        for a in ("", armour):
            for w in ("", weapon, great):
                for s in ("", shield):
                    if (w == great and s) or (a and w == weapon and s) or (a and w == great):
                        continue
                    c = Canvas(200, 270, (0, 0, 0, 255))
                    c.disc(100, 50, 22, (224, 180, 140, 255))
                    c.polygon([(70, 80), (130, 80), (140, 190), (60, 190)], coat if a else (200, 190, 170, 255))
                    c.rect(72, 190, 92, 260, (90, 70, 50, 255))
                    c.rect(108, 190, 128, 260, (90, 70, 50, 255))
                    if a:
                        c.frame(66, 80, 134, 190, shade(coat, 0.7), 4)
                    if w == weapon:
                        c.line(150, 200, 170, 60, (210, 210, 220, 255), 5)
                        c.line(140, 170, 162, 174, (120, 90, 50, 255), 4)
                    elif w == great:
                        c.line(160, 230, 176, 20, (220, 220, 235, 255), 8)
                        c.line(146, 200, 176, 204, (120, 90, 50, 255), 5)
                    if s:
                        c.disc(50, 140, 30, mark)
                        c.ellipse_ring(20, 110, 80, 170, (220, 200, 120, 255), 3)
                    name = race + "".join("+" + part for part in (a, w, s) if part)
                    c.save(os.path.join(folder, name + ".bmp.png"))


def draw_interface(out):
    bars(out)
    order_icons(out)
    unit_icons(out)
    row_icons(out)
    portraits(out)
    papers(out)
    designs(out)
