"""The campaign paper's episode tiles: script/image/kampan0.dds, the frame of a tile (a dark
window where the episode hero's face plays, at (35, 35), 136 x 146, and a band for the label at
y 182), and script/image/kampan1.dds, the same frame lit while the mouse is over the tile.
draw.py calls draw_campaign."""
import os

from draw import Canvas, shade

WIDTH, HEIGHT = 206, 230
WOOD = (120, 85, 50, 255)
GOLD = (230, 190, 90, 255)


def tile(lit):
    c = Canvas(WIDTH, HEIGHT, shade(WOOD, 1.25 if lit else 1.0))
    c.frame(0, 0, WIDTH, HEIGHT, GOLD if lit else shade(WOOD, 0.6), 4)
    # The face window and its rim.
    c.rect(31, 31, 175, 185, shade(WOOD, 0.5))
    c.rect(35, 35, 171, 181, (20, 20, 24, 255))
    # The label band.
    c.rect(12, 186, WIDTH - 12, 214, shade(WOOD, 0.45 if not lit else 0.7))
    if lit:
        c.frame(10, 184, WIDTH - 10, 216, GOLD, 2)
    return c


def draw_campaign(out):
    folder = os.path.join(out, "script", "image")
    os.makedirs(folder, exist_ok=True)
    tile(False).save(os.path.join(folder, "kampan0.png"))
    tile(True).save(os.path.join(folder, "kampan1.png"))
