#!/usr/bin/env python3
"""Builds the default content from its sources with the project's tools and packs it.

  build.py --tools DIR --out DIR [--reuse DIR]

DIR of --tools holds moktable, texconv, mokmap and mokdat; oggenc (vorbis-tools) encodes the music. The tree the program reads is made under
OUT/tree and packed into OUT/mok.dat; content/README.md lists each file's source and tool.

The drawn pictures and the synthesised sounds depend only on their scripts, the tables' sources
and the programs that run them (Python, oggenc), not on the tools: --reuse names the OUT folder of
another build, whose drawings and sounds are copied when they were made from the same of these,
and made here otherwise (the sanitizer build takes them so from the release build)."""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Each table's source and the name the program opens.
TABLES = {
    "devices.csv": "data/devices.dbf",
    "names.csv": "DATA/names.dbf",
    "zvuky.csv": "DATA/zvuky.dbf",
    "objects.csv": "DATA/objects.dbf",
    "anims.csv": "DATA/anims.dbf",
    "efects.csv": "DATA/efects.dbf",
    "reports.csv": "DATA/reports.dbf",
    "exper.csv": "data/exper.dbf",
    "AIDPCOEF.csv": "DATA/AIDPCOEF.dbf",
    "AITCOEF.csv": "DATA/AITCOEF.dbf",
    "races.csv": "DATA/races.dbf",
    "building.csv": "DATA/building.dbf",
    "person.csv": "DATA/person.dbf",
    "hero.csv": "DATA/hero.dbf",
    "items.csv": "DATA/items.dbf",
    "spell.csv": "DATA/spell.dbf",
    "upgrade.csv": "DATA/upgrade.dbf",
    "perks.csv": "DATA/perks.dbf",
    "Vliv.csv": "DATA/Vliv.dbf",
    "Restore.csv": "DATA/Restore.dbf",
    "ksichtis.csv": "DATA/ksichtis.dbf",
}

# The glyph pages: page, layout, cell, scale, colour (texture fonts only).
RACES = {"clovek": "F0D890", "barbar": "F09070", "trpaslik": "E8B070", "elf": "A8F0A0"}
FONTS = [
    ("f12x22.bmp", "f12x22-bmp.txt", "12x22", "2", None),
    ("f08x14s.bmp", "f08x14s.txt", "8x14", "1", None),
    ("f07x13.bmp", "f07x13.txt", "7x13", "1", None),
    ("f38x38.bmp", "f38x38.txt", "38x38", "5x3", None),
    ("f07x13.dds", "f07x13.txt", "7x13", "1", None),
    ("f08x14.dds", "f08x14.txt", "8x14", "1", None),
    ("f10x18.dds", "f10x18.txt", "10x18", "1.6", None),
    ("f38x38.dds", "f38x38.txt", "38x38", "5x3", None),
    ("F53x47.dds", "f53x47.txt", "51x45", "8x4", None),
    ("Numbers.dds", "Numbers.txt", "12x18", "2x1.6", None),
    ("Numbers-small.dds", "Numbers-small.txt", "5x9", "1", None),
]
for race, colour in RACES.items():
    # Only the first race has a layout of its own for the 12 x 22 font; the others share one.
    FONTS.append((f"f12x22-{race}.dds", "f12x22-clovek.txt" if race == "clovek" else "f12x22.txt", "12x22", "2",
                  colour))
    FONTS.append((f"f20x23-{race}.dds", "f20x23.txt", "20x23", "3x2", colour))

# Pictures written as BMP (surfaces and cursors): those of these folders and every picture drawn
# as NAME.bmp.png; every other picture becomes a 4444 texture.
BMP_FOLDERS = ("PICTURES/CURSORS/", "SCRIPT/image/uvod-screen1280", "script/Progress/", "SCRIPT/image/menu")


def run(command, cwd=None):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=cwd)
    if result.returncode != 0:
        sys.exit(f"build.py: {' '.join(command)} failed:\n{result.stdout}")


# What the drawings and sounds are made from: every file of these folders, this script, and the
# programs that run them.
GENERATED_SOURCES = ("pictures", "sounds", "tables")
GENERATED_PARTS = ("drawn", "rows.json", "sounds", "soundtree")
DIGEST = "generated.digest"


def generated_digest():
    digest = hashlib.sha256()
    digest.update(sys.version.encode())
    try:
        oggenc = subprocess.run(["oggenc", "--version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        digest.update(oggenc.stdout)
    except OSError:
        # No oggenc: the sounds' script says so when it needs it.
        digest.update(b"no oggenc")
    files = [os.path.abspath(__file__)]
    for source in GENERATED_SOURCES:
        for folder, dirs, names in os.walk(os.path.join(HERE, source)):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
            files += [os.path.join(folder, n) for n in sorted(names)]
    for path in files:
        digest.update(os.path.relpath(path, HERE).encode() + b"\0")
        with open(path, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()


def read_digest(folder):
    try:
        with open(os.path.join(folder, DIGEST)) as f:
            return f.read().strip()
    except OSError:
        return None


def remove_generated(out):
    for part in GENERATED_PARTS:
        path = os.path.join(out, part)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)


def reuse_generated(reuse, out, digest):
    """Copies the drawings and sounds of the build in REUSE when its digest is DIGEST; says
    whether it did. The digest is read again after the copy, so that a build made there
    meanwhile is not taken in part."""
    if not reuse or os.path.abspath(reuse) == os.path.abspath(out) or read_digest(reuse) != digest:
        return False
    try:
        for part in GENERATED_PARTS:
            source, target = os.path.join(reuse, part), os.path.join(out, part)
            if os.path.isdir(source):
                shutil.copytree(source, target)
            else:
                shutil.copyfile(source, target)
    except (OSError, shutil.Error):
        # The other build is being made again: its files went away under the copy.
        return False
    return read_digest(reuse) == digest


def merged_table(source, rows, out):
    """The table's source with the drawn rows added, ordered by their ID, written to OUT."""
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    columns = [c.split(":")[0] for c in lines[0].split(",")]
    for row in rows:
        unknown = set(row) - set(columns)
        if unknown:
            sys.exit(f"build.py: {source} has no column {sorted(unknown)}")
    body = [(int(line.split(",")[0]), line) for line in lines[1:] if line]
    body += [(row["ID"], ",".join(str(row.get(c, "")) for c in columns)) for row in rows]
    ids = [i for i, _ in body]
    if len(ids) != len(set(ids)):
        sys.exit(f"build.py: {source}: a drawn row has the ID of another row")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join([lines[0]] + [line for _, line in sorted(body)]) + "\n")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--reuse", help="the OUT folder of another build whose drawings and sounds to take")
    args = parser.parse_args()
    moktable = os.path.join(args.tools, "moktable")
    texconv = os.path.join(args.tools, "texconv")
    mokdat = os.path.join(args.tools, "mokdat")
    mokmap = os.path.join(args.tools, "mokmap")
    tree = os.path.join(args.out, "tree")
    drawn = os.path.join(args.out, "drawn")
    sounds = os.path.join(args.out, "sounds")
    sound_tree = os.path.join(args.out, "soundtree")
    rows_file = os.path.join(args.out, "rows.json")
    # The digest goes first and comes back last: a folder left half made is not reused.
    os.makedirs(args.out, exist_ok=True)
    if os.path.exists(os.path.join(args.out, DIGEST)):
        os.remove(os.path.join(args.out, DIGEST))
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    remove_generated(args.out)
    digest = generated_digest()

    def target(name):
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    # The pictures first: the world's pictures come with the object and animation rows that
    # name them, which join the rows of those tables' sources. The sounds, the music and the
    # intro's sound tracks go into a tree of their own, copied into the tree; the sound table and
    # the person rows with their speech come back as tables of their own.
    if not reuse_generated(args.reuse, args.out, digest):
        remove_generated(args.out)
        os.makedirs(drawn)
        run([sys.executable, os.path.join(HERE, "pictures", "draw.py"), drawn])
        os.replace(os.path.join(drawn, "rows.json"), rows_file)
        run([sys.executable, os.path.join(HERE, "sounds", "sounds.py"), sound_tree, sounds,
             os.path.join(HERE, "tables")])
    with open(rows_file) as f:
        drawn_rows = json.load(f)
    shutil.copytree(sound_tree, tree, dirs_exist_ok=True)
    tables = os.path.join(args.out, "tables")
    shutil.rmtree(tables, ignore_errors=True)
    os.makedirs(tables)
    for source, name in TABLES.items():
        path = os.path.join(HERE, "tables", source)
        if os.path.exists(os.path.join(sounds, source)):
            path = os.path.join(sounds, source)
        if source in drawn_rows:
            path = merged_table(path, drawn_rows[source], os.path.join(tables, source))
        run([moktable, "build", "--codepage", "1250", path, target(name)])

    # The language texts: UTF-8 here, the game's code page in the pack, one "key=text" a line.
    with open(os.path.join(HERE, "text", "cesky.txt"), encoding="utf-8") as f:
        texts = f.read()
    with open(target("DATA/!cesky.txt"), "wb") as f:
        f.write(texts.replace("\n", "\r\n").encode("cp1250"))
    # The terrain data block: read and kept by the world, used by nothing; zeros.
    with open(target("DATA/teren.dat"), "wb") as f:
        f.write(bytes(65536))

    # Two drawings of one picture would leave the last one in the tree unseen.
    names = {}
    for folder, _, files in os.walk(drawn):
        for file in files:
            name = os.path.relpath(os.path.join(folder, file), drawn).lower().split(".")[0]
            if name in names:
                sys.exit(f"build.py: {file} is drawn twice")
            names[name] = file
    # The pictures' conversions go to texconv as one list, a line each with its arguments
    # separated by tabs: one run of the tool for all of them.
    conversions = []
    for folder, _, files in os.walk(drawn):
        for file in files:
            picture = os.path.join(folder, file)
            if file.endswith(".avi"):
                shutil.copyfile(picture, target(os.path.relpath(picture, drawn)))
                continue
            name = os.path.relpath(picture, drawn)[:-4]
            bmp = any(name.startswith(prefix) for prefix in BMP_FOLDERS)
            if name.endswith(".bmp"):
                conversions.append([picture, target(name)])
            elif bmp:
                conversions.append([picture, target(name + ".bmp")])
            else:
                conversions.append([picture, target(name + ".dds"), "--format", "4444"])
    for arguments in conversions:
        if any("\t" in a or "\n" in a for a in arguments):
            sys.exit(f"build.py: {arguments[0]}: a tab or a line end in a picture's name")
    conversion_list = os.path.join(args.out, "pictures.list")
    with open(conversion_list, "w", encoding="utf-8") as f:
        f.write("".join("\t".join(arguments) + "\n" for arguments in conversions))
    run([texconv, "--list", conversion_list])

    font = os.path.join(HERE, "fonts", "mokfont.txt")
    for page, layout, cell, scale, colour in FONTS:
        command = [texconv, "font", font, target("PICTURES/FONTS/" + page), target("PICTURES/FONTS/" + layout),
                   "--cell", cell, "--scale", scale]
        if colour:
            command += ["--color", colour]
        run(command)

    # The scripts' sources only: compiled scripts and logs a run may leave beside them stay out.
    shutil.copytree(os.path.join(HERE, "scripts", "SCRIPT"), os.path.join(tree, "SCRIPT"), dirs_exist_ok=True,
                    ignore=lambda folder, names: [n for n in names
                                                  if not n.endswith(".scr")
                                                  and not os.path.isdir(os.path.join(folder, n))])

    # The maps, from their descriptions, by mokmap in the finished tree: it makes their units from
    # the tree's rules and writes each map's navigation file beside it.
    # The large maps' descriptions are written by maps/makemaps.py into the build's own folder.
    os.makedirs(os.path.join(tree, "SCRIPT", "maps"), exist_ok=True)
    written = os.path.join(args.out, "maps")
    os.makedirs(written, exist_ok=True)
    run([sys.executable, os.path.join(HERE, "maps", "makemaps.py"), written])
    descriptions = [os.path.join(HERE, "maps", n) for n in os.listdir(os.path.join(HERE, "maps"))]
    descriptions += [os.path.join(written, n) for n in os.listdir(written)]
    for description in sorted(descriptions, key=os.path.basename):
        if description.endswith(".txt"):
            run([mokmap, "build", description, "SCRIPT/maps/" + os.path.basename(description)[:-4]], cwd=tree)

    pack = os.path.join(args.out, "mok.dat")
    run([mokdat, "pack", pack, "-C", tree] + sorted(os.listdir(tree)))
    with open(os.path.join(args.out, DIGEST), "w") as f:
        f.write(digest + "\n")


if __name__ == "__main__":
    main()
